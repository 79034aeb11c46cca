/*
 * Collects an email address, phone number or user name, sends a verification code to it and opens
 * the register page with what was entered. The constructor picks a method from the route arguments
 * and the configuration at hand; setUp picks again after the configuration fetch and lists the
 * methods on offer. submitFlow either moves straight on or goes through sendCode, depending on the
 * record of earlier sends and on the edited flag. m_method and m_usePhone have to agree, because
 * contactValue reads the first and goToRegister the second.
 */
#include "account/pages/verify_code_page_state.h"

#include "account/pages/field_keys.h"
#include "account/pages/page_texts.h"
#include "account/pages/phone_contact.h"

#include "account/account_input.h"
#include "account/user_model.h"
#include "account/verification_code.h"
#include "api/config_consts.h"
#include "api/config_switch.h"
#include "api/remote_config.h"
#include "core/dialog_presenter.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/traced_exception.h"
#include "shell/controls/phone_field_state.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/theme/themed_assets.h"

namespace {
constexpr auto kConfigInterval = std::chrono::seconds(60);

} // namespace

// The first matching rule wins. With user name sign-up off, the result is "email" even if a user
// name is present. With it on, "bob" as user name beats a filled email; with both empty, a default
// of "username" gives "username" and any other default "email". A phone default matters only
// through usePhone, which the caller works out.
QString codeMethodRule(const CodeMethodInputs &in)
{
    if (in.usePhone)
        return QStringLiteral("phone");
    if (!in.usernameSignUpOn)
        return QStringLiteral("email");
    if (!in.usernameText.isEmpty())
        return QStringLiteral("username");
    if (!in.emailText.isEmpty())
        return QStringLiteral("email");
    if (in.defaultRegisterMethod == QLatin1String("username"))
        return QStringLiteral("username");
    return QStringLiteral("email");
}

VerifyCodePageState::VerifyCodePageState(Router *router, CodeArgs args, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_args(std::move(args))
{
    // Leaves two possible types, so the tests for "register" and "pass_set" below cover every
    // case.
    if (m_args.type != QLatin1String("pass_set"))
        m_args.type = QStringLiteral("register");
    if (m_args.prev.isEmpty())
        m_args.prev = QStringLiteral("code");
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &VerifyCodePageState::changed);
    m_phoneCountries = configuredPhoneCountries();
    m_phoneNumber = initialPhoneNumber(m_args.phone, m_phoneCountries);
    m_phoneField = new PhoneFieldState(m_phoneNumber, m_phoneCountries, true, this);
    // A reported number counts as an edit, which makes the next submit send a code again.
    connect(m_phoneField, &PhoneFieldState::reported, this, [this](const PhoneNumber &number) {
        m_phoneNumber = number;
        markEdited();
    });
    // The trailing underscore is needed because register is a reserved word in C++.
    const bool register_ = m_args.type == QLatin1String("register");
    const bool nameIsEmail = isValidEmail(m_args.name);
    // The single name argument goes to one of two fields. For a sign-up, "bob" becomes the user
    // name and an email address the email text. For password setting it goes to the email text
    // whatever its form.
    m_usernameText = register_ && !nameIsEmail ? m_args.name : QString();
    m_emailText = !register_ || nameIsEmail ? m_args.name : QString();
    // Phone is chosen only when no name was handed over, and then if it is the configured default
    // or a number came with the route.
    m_usePhone = phoneSignUpOn() && m_emailText.isEmpty() && m_usernameText.isEmpty()
        && (configValue(QStringLiteral("default_register_method")) == QLatin1String("phone")
            || m_phoneNumber.phoneNumber.has_value());
    m_method = codeMethodRule({ m_usePhone, usernameSignUpOn(), m_usernameText, m_emailText,
        configValue(QStringLiteral("default_register_method")) });

    QPointer<VerifyCodePageState> self(this);
    // The guarded pointer is passed as a parameter, so it is copied into the coroutine frame and
    // outlives the temporary lambda.
    spawnGuarded([](QPointer<VerifyCodePageState> self) -> QCoro::Task<> {
        RemoteConfig::FetchOptions options;
        options.interval = kConfigInterval;
        QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
        co_await std::move(fetch);
        if (self)
            self->setUp();
    }(self));
}

VerifyCodePageState::~VerifyCodePageState() = default;

void VerifyCodePageState::setUserModel(UserModel *model)
{
    m_userModel = model;
}

UserModel *VerifyCodePageState::userModel() const
{
    // The injected model wins while it lives; otherwise the root model is used, which can be null,
    // so callers test the result.
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

// Reads the switch at each call, so the answer may change once the configuration fetch is over.
// Password setting gets false whatever the switch says, as do the two functions below.
bool VerifyCodePageState::phoneSignUpOn() const
{
    return m_args.type == QLatin1String("register")
        && configSwitchOn(QStringLiteral("phone_register_status"));
}

bool VerifyCodePageState::usernameSignUpOn() const
{
    return m_args.type == QLatin1String("register")
        && configSwitchOn(QStringLiteral("username_register_status"));
}

bool VerifyCodePageState::suggestionsOn() const
{
    return m_args.type == QLatin1String("register")
        && configSwitchOn(QStringLiteral("username_suggestion_status"));
}

void VerifyCodePageState::setUp()
{
    const bool phoneOn = phoneSignUpOn();
    // The refreshed configuration can take the phone method away but does not turn it on for a
    // page that opened without it.
    m_usePhone = phoneOn && m_usePhone;
    const bool usernameOn = usernameSignUpOn();
    m_method = codeMethodRule({ m_usePhone, usernameOn, m_usernameText, m_emailText,
        configValue(QStringLiteral("default_register_method")) });
    // If user names turn out to be off, "bob" moves to the empty email field, so the entered name
    // stays in view under the method now used.
    if (!m_usernameText.isEmpty() && m_method == QLatin1String("email") && m_emailText.isEmpty())
        m_emailText = m_usernameText;
    const QString phoneText = m_phoneField->text();
    // Password setting keeps its contact in the email text, so a phone text is carried over. It
    // must happen before the country check, which may clear the field.
    if (m_args.type == QLatin1String("pass_set") && m_emailText.isEmpty() && !phoneText.isEmpty())
        m_emailText = phoneText;
    m_phoneCountries = configuredPhoneCountries();
    // A country that is not on offer, or a missing one, is replaced by the first in the list and
    // the number is dropped. An empty list leaves the number as it is.
    if (!m_phoneCountries.isEmpty()
        && !m_phoneCountries.contains(m_phoneNumber.isoCode.value_or(QString()))) {
        m_phoneNumber
            = PhoneNumber { std::nullopt, dialCodeOf(m_phoneCountries.first()), m_phoneCountries.first() };
        m_phoneField->setCurrent(m_phoneNumber);
        m_phoneField->setText(QString());
    }
    // Unlike the steps above, the list is appended to, so a second run of setUp would enter each
    // method twice without this test.
    if (!m_setUpDone) {
        m_methods << QStringLiteral("email");
        if (phoneOn)
            m_methods << QStringLiteral("phone");
        if (usernameOn)
            m_methods << QStringLiteral("username");
    }
    m_setUpDone = true;
    Q_EMIT changed();
    Q_EMIT setUpFinished();
}

// Keeps the order of m_methods and leaves out the current one, so the result changes with each
// change of method.
QStringList VerifyCodePageState::otherMethods() const
{
    QStringList others;
    for (const QString &m : m_methods)
        if (m != m_method)
            others << m;
    return others;
}

// The flag stops submitFlow from skipping the send; a successful send clears it.
void VerifyCodePageState::markEdited()
{
    m_inputEdited = true;
    Q_EMIT changed();
}

void VerifyCodePageState::setEmailText(const QString &text)
{
    // Writing back the same text must not count as an edit, since that would make the next submit
    // send another code.
    if (text == m_emailText)
        return;
    m_emailText = text;
    markEdited();
}

void VerifyCodePageState::setUsernameText(const QString &text)
{
    if (text == m_usernameText)
        return;
    m_usernameText = text;
    markEdited();
}

void VerifyCodePageState::selectSuggestion(const QString &name, bool custom)
{
    // No selection means the user types a name of their own, which contactValue and goToRegister
    // then take from the text field.
    m_selected = custom ? std::nullopt : std::optional(name);
    markEdited();
}

// For a user name, a selected suggestion wins over the typed text. The phone branch can give no
// value, and sentTo and sendCode handle that case.
std::optional<QString> VerifyCodePageState::contactValue() const
{
    if (m_method == QLatin1String("phone"))
        return phoneContactOf(m_phoneNumber);
    if (m_method == QLatin1String("username"))
        return m_selected ? *m_selected : m_usernameText.trimmed();
    return m_emailText.trimmed();
}

// Has three answers: true after a successful send, false after a failed one, and no value if none
// is recorded. A missing contact cannot be a key of the map, so its state has a member of its own.
std::optional<bool> VerifyCodePageState::sentTo(const std::optional<QString> &contact) const
{
    if (!contact)
        return m_sentToNone;
    const auto it = m_sentContacts.constFind(*contact);
    return it == m_sentContacts.constEnd() ? std::nullopt : std::optional(*it);
}

QString VerifyCodePageState::sendLabel() const
{
    // A failed send and an untried contact both give the sending label. A user name shows the
    // next-step label even before anything is sent.
    const bool next = sentTo(contactValue()).value_or(false) || m_method == QLatin1String("username");
    return text(next ? QStringLiteral("next_step") : QStringLiteral("code_send"));
}

QString VerifyCodePageState::logoPath() const
{
    return themedAssetPath(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"));
}

QString VerifyCodePageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

QString VerifyCodePageState::textFirst(const QStringList &keys, const QString &fallback) const
{
    return translatedFirstForView(keys, fallback);
}

QVariantMap VerifyCodePageState::texts() const
{
    QVariantMap out = translationsOf(
        { "create_username_option", "valid_username_req_title", "connect_or_label", "has_account", "login" });
    out.insert(QStringLiteral("phoneHint"),
        textFirst({ QStringLiteral("placeholder_phone_") + m_args.type, QStringLiteral("placeholder_phone") },
            QString(QLatin1String(""))));
    out.insert(QStringLiteral("usernameHint"),
        textFirst(
            { QStringLiteral("placeholder_username_") + m_args.type, QStringLiteral("placeholder_username") },
            QString(QLatin1String(""))));
    return out;
}

// Holds a label for each listed method, the current one included, keyed by the method's name.
QVariantMap VerifyCodePageState::methodLabels() const
{
    QVariantMap out;
    for (const QString &method : methods())
        out.insert(method, methodButtonLabel(method));
    return out;
}

QString VerifyCodePageState::title() const
{
    const QString &t = m_args.type;
    // Tries four keys from specific to general. For "email" and "register" they are
    // "code_email_register_title", "code_register_title", "email_register_title" and
    // "register_title".
    return textFirst(
        { QStringLiteral("code_%1_%2_title").arg(m_method, t), QStringLiteral("code_%1_title").arg(t),
            QStringLiteral("%1_%2_title").arg(m_method, t), QStringLiteral("%1_title").arg(t) });
}

QString VerifyCodePageState::prompt() const
{
    const QString &t = m_args.type;
    // Order sets priority, so the type's own keys come first and the bare method name is the last
    // resort. For user names the third key depends on whether suggestions have been loaded.
    QStringList keys { QStringLiteral("code_user_account_") + t, QStringLiteral("user_account_") + t };
    if (t == QLatin1String("pass_set"))
        keys << m_method + QStringLiteral("_or_phone");
    if (m_method == QLatin1String("username"))
        keys << (m_suggestionsLoaded ? QStringLiteral("username_title")
                                     : QStringLiteral("create_username_option"));
    if (m_usePhone)
        keys << QStringLiteral("phone_number");
    keys << m_method;
    return textFirst(keys);
}

QString VerifyCodePageState::emailHint() const
{
    return emailFieldHint(m_args.type);
}

QString VerifyCodePageState::methodButtonLabel(const QString &method) const
{
    return textFirst({ QStringLiteral("code_%1_%2_button").arg(method, m_args.type),
        QStringLiteral("%1_%2_button").arg(method, m_args.type) });
}

// The name tells which button started the work. stopBusy does not reset it, so it has meaning only
// while m_busy is true.
void VerifyCodePageState::startBusy(const QString &button)
{
    m_busy = true;
    m_busyButton = button;
    Q_EMIT changed();
}

void VerifyCodePageState::stopBusy()
{
    m_busy = false;
    Q_EMIT changed();
}

void VerifyCodePageState::buttonKey(int key, const QString &text)
{
    if (submitsField(key, text, false))
        submit();
}

void VerifyCodePageState::submit()
{
    spawnGuarded(submitFlow());
}

QCoro::Task<> VerifyCodePageState::submitFlow()
{
    const ResumeGuard self(this);
    // Both conditions are needed. After a send to A, changing the field to B and back to A leaves
    // A marked as sent but the input edited, so a new code goes out. Switching the method without
    // an edit leads to a contact with its own record.
    if (sentTo(contactValue()).value_or(false) && !m_inputEdited) {
        goToRegister();
        co_return;
    }
    if (m_busy)
        co_return;
    QCoro::Task<> send = sendCode();
    co_await std::move(send);
}

QCoro::Task<> VerifyCodePageState::sendCode()
{
    UserModel *model = userModel();
    if (!model)
        co_return;
    const ResumeGuard self(this);
    startBusy(QStringLiteral("send"));
    // Taken once before the wait, so the outcome is recorded for the contact the code was sent to,
    // even if the fields change meanwhile.
    const std::optional<QString> key = contactValue();
    QCoro::Task<CodeSendOutcome> sent = sendCodeOfPage(*model, key, m_args.type, m_method, false);
    const CodeSendOutcome outcome = co_await std::move(sent);
    if (!self)
        co_return;
    // Records the outcome where sentTo looks for it. It uses members, so it may be called only
    // after the guard test above.
    auto mark = [this, &key](bool sent) {
        if (key)
            m_sentContacts.insert(*key, sent);
        else
            m_sentToNone = sent;
    };
    if (outcome.reply) {
        stopBusy();
        mark(true);
        m_inputEdited = false;
        Q_EMIT changed();
        const QString message = successMessage(*outcome.reply);
        DialogPresenter *presenter = DialogPresenter::current();
        // An empty message or a presenter that cannot show it skips the dialog, and the flow goes
        // on to the register page.
        if (!message.isEmpty() && presenter && presenter->canPresent()) {
            const QString &t = m_args.type;
            DialogPresenter::Message dialog;
            dialog.title = textFirst({ QStringLiteral("code_%1_%2_code_send_success").arg(m_method, t),
                                         QStringLiteral("%1_%2_code_send_success").arg(m_method, t),
                                         QStringLiteral("%1_code_send_success").arg(t),
                                         QStringLiteral("%1_code_send_success").arg(m_method),
                                         QStringLiteral("code_send_success") },
                QString(QLatin1String("")));
            dialog.message = message;
            QCoro::Task<QVariant> shown = presenter->showMessage(dialog);
            co_await std::move(shown);
            if (!self)
                co_return;
        }
        // Reached after the awaited dialog is done, so the register page does not open underneath
        // it.
        goToRegister();
        co_return;
    }
    if (!outcome.failed)
        co_return;
    stopBusy();
    const QString message = outcome.failure ? TracedException::textOf(outcome.failure) : QString();
    // This one message leads on to the register page without a failure dialog. The contact is not
    // marked as sent, so submitting again after coming back makes another attempt.
    if (message == QLatin1String("over limit")) {
        goToRegister();
        co_return;
    }
    Q_EMIT failed(message);
    showCodeSendFailure(m_args.type, m_method, message);
    // Marked false, so sentTo reports the failed try and a new submit sends again even if nothing
    // was edited.
    mark(false);
    Q_EMIT changed();
}

QString VerifyCodePageState::successMessage(const QJsonObject &reply) const
{
    // Values taken from the reply are handed to the translation as extras. The keys run from
    // method and type together down to one general key.
    const QVariantMap extras = codeSentExtras(reply, m_method);
    const QString &t = m_args.type;
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("code_%1_%2_code_send_success_msg").arg(m_method, t),
            QStringLiteral("%1_%2_code_send_success_msg").arg(m_method, t),
            QStringLiteral("%1_code_send_success_msg").arg(t),
            QStringLiteral("%1_code_send_success_msg").arg(m_method),
            QStringLiteral("code_send_success_msg") },
        QString(), extras);
}

void VerifyCodePageState::chooseMethod(const QString &method)
{
    spawnGuarded(chooseMethodFlow(method));
}

// Takes the method by value, because a reference could dangle once the coroutine is suspended.
QCoro::Task<> VerifyCodePageState::chooseMethodFlow(QString method)
{
    UserModel *model = userModel();
    // Suggestions are fetched on the first choice of user name and kept afterwards. If they are
    // switched off, already loaded or there is no model, the method changes at once below.
    if (method == QLatin1String("username") && !m_suggestionsLoaded && suggestionsOn() && model) {
        const ResumeGuard self(this);
        startBusy(QStringLiteral("username"));
        std::optional<QStringList> names;
        // The error callback does nothing on purpose of the flow: names then stays without a
        // value, which is how a failure is told from an empty list.
        QCoro::Task<> load = fetchUsernameSuggestions(
            *model, [&names](const QStringList &list) { names = list; }, [](std::exception_ptr) {});
        co_await std::move(load);
        if (!self)
            co_return;
        stopBusy();
        // Changed only after the load, so the page stays on the old method while it waits. The
        // phone flag is cleared with it to keep the two in agreement.
        m_method = QStringLiteral("username");
        m_usePhone = false;
        if (names) {
            m_suggestions = *names;
            // Set only on success, so after a failed load the next choice of user name fetches
            // again.
            m_suggestionsLoaded = true;
            // The first suggestion is selected in advance. An empty list selects nothing, and the
            // typed name is used.
            m_selected = names->isEmpty() ? std::nullopt : std::optional(names->first());
        } else {
            m_selected.reset();
        }
        Q_EMIT changed();
        co_return;
    }
    m_method = method;
    m_usePhone = method == QLatin1String("phone");
    Q_EMIT changed();
}

void VerifyCodePageState::goToRegister()
{
    QString name;
    // With a phone sign-up the name stays empty and the number travels as its own parameter below.
    // Otherwise a phone number typed into the email field is normalized before it is handed over.
    if (!m_usePhone) {
        name = m_emailText.trimmed();
        if (isPhoneNumber(name))
            name = normalizePhoneNumber(name);
    }
    // accType carries the current method, which registerInitialMethod puts before the other
    // arguments for a sign-up. The user name goes along whatever the method is.
    QVariantMap params { { QStringLiteral("type"), m_args.type }, { QStringLiteral("name"), name },
        { QStringLiteral("username"), m_selected ? *m_selected : m_usernameText.trimmed() },
        { QStringLiteral("prev"), m_args.prev }, { QStringLiteral("accType"), m_method },
        { QStringLiteral("captchaImageBase64"), QString() } };
    if (m_usePhone)
        params.insert(QStringLiteral("phone"), QVariant::fromValue(m_phoneNumber));
    OpenRouteOptions options;
    options.params = params;
    openRoute(QStringLiteral("register"), m_router, options);
}

void VerifyCodePageState::goToLogin()
{
    // Coming from the login page, going back to it avoids stacking a second one. In other cases a
    // new login page is opened with this page as its prev.
    if (m_args.prev == QLatin1String("login") && m_router && m_router->canPop()) {
        m_router->pop();
        return;
    }
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("prev"), QStringLiteral("code") } };
    openRoute(QStringLiteral("login"), m_router, options);
}
