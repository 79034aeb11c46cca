#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class CodeCountdown;
class UserModel;

// The register page's code resend: the count-down before the next send, the
// picture code shown as loading while a send runs, and the send with its
// success and failure dialogs.
class RegisterCodeResend final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCountdown = 60;
    static constexpr int kUsernameCountdown = 2;

    // What one send is for.
    struct Request
    {
        QString type; // "register" or "pass_set"
        QString method; // "email", "phone" or "username"
        std::optional<QString> contact;
    };

    explicit RegisterCodeResend(QObject *parent = nullptr);

    CodeCountdown &countdown() const { return *m_countdown; }
    bool captchaLoading() const { return m_captchaLoading; }
    // The picture code's first showing is over.
    void captchaShown();
    // The count-down of a method: short for a user name.
    void startCountdown(const QString &method, std::chrono::milliseconds tick);
    QCoro::Task<> send(UserModel &model, Request request, std::chrono::milliseconds tick);

Q_SIGNALS:
    void changed();
    // The failure dialog's message.
    void failed(const QString &message);

private:
    CodeCountdown *m_countdown = nullptr;
    bool m_captchaLoading = true;
};
