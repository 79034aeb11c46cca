#pragma once

#include "shell/controls/phone_field_state.h"
#include "shell/controls/phone_number.h"
#include "shell/routes/route_args.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Router;
class UserModel;

// The inputs of the contact-method rule.
struct CodeMethodInputs
{
    bool usePhone = false;
    bool usernameSignUpOn = false;
    QString usernameText;
    QString emailText;
    QString defaultRegisterMethod; // remote "default_register_method"
};
// "phone", "email" or "username".
QString codeMethodRule(const CodeMethodInputs &in);

// The first step of sign-up and password setting: the contact a code goes
// to, the methods the remote switches offer, and the way on to "register".
class VerifyCodePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString method READ method NOTIFY changed)
    Q_PROPERTY(QStringList methods READ methods NOTIFY changed)
    Q_PROPERTY(QStringList otherMethods READ otherMethods NOTIFY changed)
    Q_PROPERTY(bool usePhone READ usePhone NOTIFY changed)
    Q_PROPERTY(QString emailText READ emailText WRITE setEmailText NOTIFY changed)
    Q_PROPERTY(QString usernameText READ usernameText WRITE setUsernameText NOTIFY changed)
    Q_PROPERTY(PhoneFieldState *phoneField READ phoneField CONSTANT)
    Q_PROPERTY(QStringList usernameSuggestions READ usernameSuggestions NOTIFY changed)
    Q_PROPERTY(QString selectedSuggestion READ selectedSuggestionText NOTIFY changed)
    Q_PROPERTY(bool customUsername READ customUsername NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Which button shows the busy look: "send", "username" or "method".
    Q_PROPERTY(QString busyButton READ busyButton NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString logoPath READ logoPath CONSTANT)
    // The page's texts; all of them notify when the translations change.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString emailHint READ emailHint NOTIFY changed)
    // Method -> the label of its button.
    Q_PROPERTY(QVariantMap methodLabels READ methodLabels NOTIFY changed)

public:
    VerifyCodePageState(Router *router, CodeArgs args, QObject *parent = nullptr);
    ~VerifyCodePageState() override;

    // Default: the root view's.
    void setUserModel(UserModel *model);

    QString type() const { return m_args.type; }
    QString method() const { return m_method; }
    QStringList methods() const { return m_methods; }
    QStringList otherMethods() const;
    bool usePhone() const { return m_usePhone; }
    QString emailText() const { return m_emailText; }
    void setEmailText(const QString &text);
    QString usernameText() const { return m_usernameText; }
    void setUsernameText(const QString &text);
    PhoneFieldState *phoneField() const { return m_phoneField; }
    const PhoneNumber &phoneNumber() const { return m_phoneNumber; }
    QStringList usernameSuggestions() const { return m_suggestions; }
    std::optional<QString> selectedSuggestion() const { return m_selected; }
    QString selectedSuggestionText() const { return m_selected.value_or(QString()); }
    bool customUsername() const { return !m_selected; }
    bool busy() const { return m_busy; }
    QString busyButton() const { return m_busyButton; }
    QString sendLabel() const;
    QString logoPath() const;
    bool setUpDone() const { return m_setUpDone; }
    bool inputEdited() const { return m_inputEdited; }
    std::optional<bool> sentTo(const std::optional<QString> &contact) const;

    // The contact that is sent and keys the sent list.
    std::optional<QString> contactValue() const;

    Q_INVOKABLE void submit();
    QCoro::Task<> submitFlow();
    QCoro::Task<> sendCode();
    Q_INVOKABLE void chooseMethod(const QString &method);
    QCoro::Task<> chooseMethodFlow(QString method);
    // A row of the user-name choice: a suggestion, or "" with custom true.
    Q_INVOKABLE void selectSuggestion(const QString &name, bool custom);
    void goToRegister();
    // The mode set-up that follows the configuration refresh.
    void setUp();
    // Enter or keypad Enter with a character runs submit; never consumed.
    Q_INVOKABLE void buttonKey(int key, const QString &text);
    Q_INVOKABLE void goToLogin();

    Q_INVOKABLE QString text(const QString &key) const;
    Q_INVOKABLE QString textFirst(const QStringList &keys, const QString &fallback = QString()) const;
    QString title() const;
    QString prompt() const;
    QString emailHint() const;
    QString methodButtonLabel(const QString &method) const;
    QVariantMap texts() const;
    QVariantMap methodLabels() const;

Q_SIGNALS:
    void changed();
    void setUpFinished();
    // The failure dialog's message (tests).
    void failed(const QString &message);

private:
    UserModel *userModel() const;
    void startBusy(const QString &button);
    void stopBusy();
    void markEdited();
    QString successMessage(const QJsonObject &reply) const;
    bool phoneSignUpOn() const;
    bool usernameSignUpOn() const;
    bool suggestionsOn() const;

    QPointer<Router> m_router;
    CodeArgs m_args;
    QPointer<UserModel> m_userModel;
    PhoneFieldState *m_phoneField = nullptr;
    PhoneNumber m_phoneNumber;
    QString m_method;
    QStringList m_methods;
    bool m_usePhone = false;
    QString m_emailText;
    QString m_usernameText;
    QStringList m_suggestions;
    bool m_suggestionsLoaded = false;
    std::optional<QString> m_selected;
    QHash<QString, bool> m_sentContacts;
    std::optional<bool> m_sentToNone;
    bool m_inputEdited = false;
    bool m_busy = false;
    QString m_busyButton = QStringLiteral("send");
    bool m_setUpDone = false;
    QStringList m_phoneCountries;
};
