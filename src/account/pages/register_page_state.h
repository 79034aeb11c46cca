#pragma once

#include "account/pages/register_code_resend.h"
#include "core/user.h"
#include "shell/controls/phone_field_state.h"
#include "shell/controls/phone_number.h"
#include "shell/routes/route_args.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AdPlacementShower;
class AccessModel;
class AnalyticsService;
class Router;
class UserModel;

// The method the page starts with: "email" for password setting, else the
// given one, else by what was handed over.
QString registerInitialMethod(const RegisterArgs &args);
// The method after the configuration refresh.
QString registerSettledMethod(const QString &method, const QString &type, bool phoneOn, bool usernameOn,
    const QString &usernameArgument);

// The second step of sign-up and password setting: the code, the password,
// the referral and consent of a sign-up, and the submission that signs the
// user in. The code resend (its count-down and dialogs) is an object the page
// owns.
class RegisterPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString method READ method NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool passwordVisible READ passwordVisible WRITE setPasswordVisible NOTIFY changed)
    Q_PROPERTY(bool captchaLoading READ captchaLoading NOTIFY changed)
    Q_PROPERTY(QString captchaImage READ captchaImage NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString emailText READ emailText NOTIFY changed)
    Q_PROPERTY(QString usernameText READ usernameText NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString referral READ referral WRITE setReferral NOTIFY changed)
    Q_PROPERTY(bool newsletter READ newsletter WRITE setNewsletter NOTIFY changed)
    Q_PROPERTY(PhoneFieldState *phoneField READ phoneField CONSTANT)
    Q_PROPERTY(QString logoPath READ logoPath CONSTANT)
    // The page's texts; all of them notify when the translations change.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString contactLabel READ contactLabel NOTIFY changed)
    Q_PROPERTY(QString contactHint READ contactHint NOTIFY changed)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY changed)

public:
    struct Timing
    {
        std::chrono::milliseconds tick { 1000 };
        std::chrono::milliseconds captchaDelay { 1000 };
    };
    static Timing &timing();

    static constexpr int kCountdown = RegisterCodeResend::kCountdown;
    static constexpr int kUsernameCountdown = RegisterCodeResend::kUsernameCountdown;

    RegisterPageState(Router *router, RegisterArgs args, QObject *parent = nullptr);
    ~RegisterPageState() override;

    // Default: the root view's.
    void setModels(UserModel *user, AccessModel *access);
    void setAnalytics(AnalyticsService *analytics) { m_analytics = analytics; }

    QString type() const { return m_args.type; }
    QString method() const { return m_method; }
    bool busy() const { return m_busy; }
    bool passwordVisible() const { return m_passwordVisible; }
    void setPasswordVisible(bool visible);
    bool captchaLoading() const;
    // The stored picture code of the user name as a data URL; "" none.
    QString captchaImage() const;
    int countdown() const;
    QString emailText() const { return m_emailText; }
    QString usernameText() const { return m_usernameText; }
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString referral() const { return m_referral; }
    void setReferral(const QString &referral);
    bool newsletter() const { return m_newsletter; }
    void setNewsletter(bool on);
    Q_INVOKABLE void toggleNewsletter() { setNewsletter(!m_newsletter); }
    PhoneFieldState *phoneField() const { return m_phoneField; }
    const PhoneNumber &phoneNumber() const { return m_phoneNumber; }
    std::optional<QString> channel() const { return m_channel; }
    QString logoPath() const;
    bool setUpDone() const { return m_setUpDone; }

    std::optional<QString> contactValue() const;

    Q_INVOKABLE void submit();
    QCoro::Task<> submitFlow();
    Q_INVOKABLE void resendCode();
    QCoro::Task<> resendFlow();
    void startCountdown();
    // The configuration-refresh set-up (runs once).
    void setUp();
    // Enter with a character, or Select: submit. Never consumed.
    Q_INVOKABLE void buttonKey(int key, const QString &text);

    Q_INVOKABLE QString text(const QString &key) const;
    Q_INVOKABLE QString textFirst(const QStringList &keys, const QString &fallback = QString()) const;
    QString title() const;
    QString contactLabel() const;
    QString contactHint() const;
    QString resendLabel() const;
    QVariantMap texts() const;

Q_SIGNALS:
    void changed();
    void setUpFinished();
    // The failure dialog's message (tests).
    void failed(const QString &message);
    void resendFailed(const QString &message);
    void finished();

private:
    UserModel *userModel() const;
    void startBusy();
    void stopBusy();
    QCoro::Task<> afterSignIn(std::optional<User> user);
    QCoro::Task<> onSignedIn(std::optional<User> user);
    void showFailure(std::exception_ptr error);
    void leave();

    QPointer<Router> m_router;
    RegisterArgs m_args;
    AdPlacementShower &m_ads;
    QPointer<UserModel> m_userModel;
    QPointer<AccessModel> m_accessModel;
    AnalyticsService *m_analytics = nullptr;
    PhoneFieldState *m_phoneField = nullptr;
    PhoneNumber m_phoneNumber;
    QString m_method;
    bool m_busy = false;
    bool m_passwordVisible = false;
    RegisterCodeResend *m_resend = nullptr;
    std::optional<QString> m_channel;
    QString m_usernameText;
    QString m_emailText;
    QString m_code;
    QString m_password;
    QString m_referral;
    bool m_newsletter = true;
    bool m_setUpDone = false;
};
