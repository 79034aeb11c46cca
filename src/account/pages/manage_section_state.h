#pragma once

#include "core/user.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <optional>

class CodeCountdown;
class UserModel;

// What the three account-management sections share: the card with its
// "update" / "cancel" toggle, the busy state of the section's buttons, the
// resend count-down and its label, the failure and success dialogs, and the
// follow-up after a contact change.
class ManageSectionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A section of the account management page")
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool sendLoading READ sendLoading NOTIFY changed)
    Q_PROPERTY(bool confirmLoading READ confirmLoading NOTIFY changed)
    Q_PROPERTY(bool passwordVisible READ passwordVisible WRITE setPasswordVisible NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString currentValue READ currentValue NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    // The section's texts; they notify when the translations change.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    // The field that takes the focus next: "first", "password", "code".
    Q_PROPERTY(QString focusTarget READ focusTarget NOTIFY focusRequested)

public:
    struct Timing
    {
        std::chrono::milliseconds tick { 1000 };
    };
    static Timing &timing();
    static constexpr int kCountdown = 60;

    explicit ManageSectionState(QObject *parent = nullptr);

    // Default: the root view's.
    void setUserModel(UserModel *model);

    bool editing() const { return m_editing; }
    bool busy() const { return m_busy; }
    bool sendLoading() const { return m_sendLoading; }
    bool confirmLoading() const { return m_confirmLoading; }
    bool passwordVisible() const { return m_passwordVisible; }
    void setPasswordVisible(bool visible);
    bool codeSent() const { return m_codeSent; }
    int countdown() const;
    QString resendLabel() const;
    virtual QString title() const = 0;
    virtual QString currentValue() const = 0;
    virtual QString description() const = 0;
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString focusTarget() const { return m_focusTarget; }

    Q_INVOKABLE void toggleEditing();
    Q_INVOKABLE virtual void resetSection();
    void startCountdown();
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void confirmChange();
    virtual QCoro::Task<> sendCodeFlow() { co_return; }
    virtual QCoro::Task<> confirmFlow() = 0;
    // Enter or keypad Enter with a character runs the action ("send" or
    // "confirm"); the event is never taken.
    Q_INVOKABLE void buttonKey(int key, const QString &text, const QString &action);
    Q_INVOKABLE QString text(const QString &key) const;
    QVariantMap texts() const;
    Q_INVOKABLE QString textFirst(const QStringList &keys, const QString &fallback = QString()) const;

Q_SIGNALS:
    void changed();
    void focusRequested();
    // The failure dialog's message (tests).
    void failed(const QString &message);
    void succeeded();

protected:
    UserModel *userModel() const;
    void startLoading(bool confirm);
    void stopLoading(bool confirm);
    void showSectionFailure(
        std::exception_ptr error, const QStringList &titleKeys, bool contactSection = false);
    void showSuccess(const QString &titleKey, const QString &messageKey);
    // After an e-mail or phone change: reset, the dialog, the user's name
    // remembered for the sign-in page.
    void afterContactChange(
        const std::optional<User> &user, const QString &titleKey, const QString &messageKey);
    void requestFocus(const QString &target);
    void setCodeSent(bool sent);
    // The reset of the shared fields.
    void resetShared();
    // The code request and the confirmation of an e-mail or phone change,
    // with that kind's contact and texts.
    QCoro::Task<> sendContactCodeFlow(QString kind, std::optional<QString> contact, QStringList failureKeys,
        std::optional<QString> confirm = std::nullopt);
    QCoro::Task<> confirmContactFlow(QString kind, std::optional<QString> contact, QString successTitleKey,
        QString successMessageKey, QStringList failureKeys);

private:
    QPointer<UserModel> m_userModel;
    QMetaObject::Connection m_userConnection;
    bool m_editing = false;
    bool m_busy = false;
    bool m_sendLoading = false;
    bool m_confirmLoading = false;
    bool m_passwordVisible = false;
    bool m_codeSent = false;
    CodeCountdown *m_countdown = nullptr;
    QString m_code;
    QString m_password;
    QString m_focusTarget;
};
