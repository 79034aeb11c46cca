#pragma once

#include "core/user.h"
#include "shell/routes/route_args.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <exception>

class AdPlacementShower;
class Router;
class AccessModel;
class AnalyticsService;
class PrefsStore;
class UserModel;

// The sign-in page: the fields, the busy state of its one attempt, the
// remembered password that is replaced whole, and the links away.
class LoginPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool passwordVisible READ passwordVisible WRITE setPasswordVisible NOTIFY changed)
    Q_PROPERTY(bool prefilledPassword READ prefilledPassword NOTIFY changed)
    // Which field takes the focus after a fill: "account", "password", "button".
    Q_PROPERTY(QString focusTarget READ focusTarget NOTIFY focusRequested)
    Q_PROPERTY(bool showBackButton READ showBackButton CONSTANT)
    // The logo's asset template.
    Q_PROPERTY(QString logoPath READ logoPath CONSTANT)

public:
    LoginPageState(Router *router, LoginArgs args, QObject *parent = nullptr);

    // The model the page signs in with; default the root view's.
    void setModels(UserModel *user, AccessModel *access);

    // Default: the registered settings store.
    void setPrefs(PrefsStore *prefs);
    // Default: the registered analytics service.
    void setAnalytics(AnalyticsService *analytics);

    QString account() const { return m_account; }
    void setAccount(const QString &account);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool busy() const { return m_busy; }
    bool passwordVisible() const { return m_passwordVisible; }
    void setPasswordVisible(bool visible);
    bool prefilledPassword() const { return m_prefilledPassword; }
    QString focusTarget() const { return m_focusTarget; }
    bool showBackButton() const;
    QString logoPath() const;
    QString prev() const { return m_args.prev; }

    // Fills the fields from the given values, the arguments, else the
    // remembered ones.
    QCoro::Task<> prefill(
        std::optional<QString> account = std::nullopt, std::optional<QString> password = std::nullopt);
    Q_INVOKABLE void submit();
    // The awaitable submit (tests); ignored while busy.
    QCoro::Task<> submitFlow();
    // One attempt; tid from the unbind page, which also shows the overlay.
    QCoro::Task<> signIn(std::optional<QString> tid = std::nullopt);
    // A key in the password field: true when it replaced the remembered password.
    Q_INVOKABLE bool passwordKey(int key, const QString &text);
    // A key on the login button: true when it submits.
    Q_INVOKABLE bool buttonKey(int key, const QString &text);
    Q_INVOKABLE void openUsernameRecovery();
    Q_INVOKABLE void openPasswordRecovery();
    Q_INVOKABLE void openSignUp();
    // The back gesture while the back button is hidden.
    Q_INVOKABLE bool mayGoBack() const;

    // Texts of the view.
    Q_INVOKABLE QString text(const QString &key) const;
    Q_INVOKABLE QString textFirst(const QStringList &keys) const;

Q_SIGNALS:
    void changed();
    void focusRequested();
    // After a failure, with the message the failed dialog shows (tests).
    void failed(const QString &message);
    void signedIn();

private:
    UserModel *userModel() const;
    void endBusy();
    void showFailure(std::exception_ptr error);
    QCoro::Task<> afterSignIn(User user);
    void requestFocus(const QString &target);

    QPointer<Router> m_router;
    LoginArgs m_args;
    AdPlacementShower &m_ads;
    QPointer<UserModel> m_userModel;
    QPointer<AccessModel> m_accessModel;
    QPointer<PrefsStore> m_prefs;
    AnalyticsService *m_analytics = nullptr;
    QString m_account;
    QString m_password;
    QString m_rememberedPassword;
    QString m_focusTarget;
    bool m_busy = false;
    bool m_passwordVisible = false;
    bool m_prefilledPassword = false;
};
