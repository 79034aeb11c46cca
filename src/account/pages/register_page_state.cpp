/*
 * Drives the page that takes a verification code and a password, and either creates an account or
 * sets a new password before signing the user in. The constructor fills the fields from the route
 * arguments and starts background reads of the install link and the remote configuration, after
 * which setUp settles the method. submitFlow makes the account call; onSignedIn and afterSignIn
 * carry out the success path, showFailure the failing one, and leave unwinds the router. The
 * coroutines may resume after the page is gone, so they test a guard or guarded pointer before
 * touching members again.
 */
#include "account/pages/register_page_state.h"

#include "account/pages/code_countdown.h"
#include "account/pages/field_keys.h"
#include "account/pages/page_texts.h"
#include "account/pages/phone_contact.h"
#include "account/pages/register_code_resend.h"

#include "account/access_model.h"
#include "account/account_input.h"
#include "account/sign_up.h"
#include "account/user_model.h"
#include "account/verification_code.h"
#include "api/config_consts.h"
#include "api/config_switch.h"
#include "api/remote_config.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "content/ad_placement_shower.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/dialog_presenter.h"
#include "core/helpers.h"
#include "core/install_link.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/controls/phone_field_state.h"
#include "shell/routes/root_models.h"
#include "shell/theme/themed_assets.h"

#include <QCoroTimer>

namespace {
// Shared by the fetch at page opening and the one after sign-in, so both ask with the same
// interval.
constexpr auto kConfigInterval = std::chrono::seconds(60);

} // namespace

RegisterPageState::Timing &RegisterPageState::timing()
{
    // One mutable instance serves every page, and callers get a reference to it. A changed tick
    // applies to count-downs started later, while a changed captchaDelay applies to pages built
    // later, because the constructor reads it once.
    static Timing values;
    return values;
}

// The tests run in order of precedence. For a sign-up with accType "phone" and username "bob" the
// result is "phone"; without accType and phone number it is "username"; with none of them it is
// "email". accType is returned unchecked, and registerSettledMethod later drops a phone or user
// name method that is switched off.
QString registerInitialMethod(const RegisterArgs &args)
{
    if (args.type == QLatin1String("pass_set"))
        return QStringLiteral("email");
    if (args.accType)
        return *args.accType;
    if (args.phone)
        return QStringLiteral("phone");
    if (!args.username.isEmpty())
        return QStringLiteral("username");
    return QStringLiteral("email");
}

// Takes back a method that the switches do not allow. A sign-up starting with "phone" while phone
// is off and user names are on becomes "username" if the argument is "bob", and "email" if it is
// empty. For "pass_set" signUp is false, so both "phone" and "username" end as "email".
QString registerSettledMethod(const QString &method, const QString &type, bool phoneOn, bool usernameOn,
    const QString &usernameArgument)
{
    const bool signUp = type == QLatin1String("register");
    const bool phoneChosen = signUp && phoneOn && method == QLatin1String("phone");
    const bool usernameAllowed = signUp && usernameOn;
    QString settled = method;
    // The user name fallback needs a name that was handed over, since otherwise the page would
    // settle on a method with nothing to submit.
    if (settled == QLatin1String("phone") && !phoneChosen)
        settled = usernameAllowed && !usernameArgument.isEmpty() ? QStringLiteral("username")
                                                                 : QStringLiteral("email");
    if (settled == QLatin1String("username") && !usernameAllowed)
        settled = QStringLiteral("email");
    return settled;
}

// The body reads m_args and not args, because args has been moved from by the time it runs.
RegisterPageState::RegisterPageState(Router *router, RegisterArgs args, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_args(std::move(args))
    , m_ads(ServiceRegistry::instance().get<AdPlacementShower>())
{
    // The text getters look up their translation at each read, so passing the signal on is enough
    // to refresh bound texts.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &RegisterPageState::changed);
    // After this the type is either "pass_set" or "register", which lets later code test for one
    // and treat the rest as the other.
    if (m_args.type != QLatin1String("pass_set"))
        m_args.type = QStringLiteral("register");
    if (m_args.prev.isEmpty())
        m_args.prev = QStringLiteral("register");
    m_method = registerInitialMethod(m_args);
    const QMap<QString, QString> link = AppValues::installLinkParams();
    // m_channel stays without a value when the link has none. That differs from an empty channel
    // and is what makes the read below and submitFlow look again.
    if (link.contains(QStringLiteral("channel")))
        m_channel = link.value(QStringLiteral("channel"));
    m_usernameText = m_args.username;
    m_emailText = m_args.name;
    m_code = m_args.code.value_or(QString());
    // A referral argument that is present but empty wins over the link here. The background read
    // can still fill it for a sign-up, as that step tests for an empty text.
    m_referral = m_args.referral.value_or(link.value(QStringLiteral("u")));
    m_newsletter = m_args.sub.value_or(true);
    // The number must be worked out before the field is built, since it is the field's starting
    // value. From then on the reported signal keeps m_phoneNumber, which contactValue reads, in
    // step with the field.
    m_phoneNumber = initialPhoneNumber(m_args.phone, configuredPhoneCountries());
    m_phoneField = new PhoneFieldState(m_phoneNumber, configuredPhoneCountries(), false, this);
    connect(
        m_phoneField, &PhoneFieldState::reported, this, [this](const PhoneNumber &n) { m_phoneNumber = n; });
    m_resend = new RegisterCodeResend(this);
    // The count-down and picture code properties notify through the page's own changed signal, so
    // the resend object's signal has to be forwarded.
    connect(m_resend, &RegisterCodeResend::changed, this, &RegisterPageState::changed);
    connect(m_resend, &RegisterCodeResend::failed, this, &RegisterPageState::resendFailed);

    QPointer<RegisterPageState> self(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures would live in the temporary lambda and dangle after the first
    // suspension.
    spawnGuarded([](QPointer<RegisterPageState> self) -> QCoro::Task<> {
        QCoro::Task<> read = readInstallLinkParams();
        co_await std::move(read);
        if (!self || self->m_args.type != QLatin1String("register"))
            co_return;
        const QMap<QString, QString> params = AppValues::installLinkParams();
        // Fills only what is still missing, so a channel found by the constructor or by submitFlow
        // in the meantime is kept.
        if (!self->m_channel && params.contains(QStringLiteral("channel")))
            self->m_channel = params.value(QStringLiteral("channel"));
        // Testing the referral now, after the wait, keeps a code the user typed while the link was
        // being read.
        if (params.contains(QStringLiteral("u")) && self->m_referral.isEmpty()) {
            self->m_referral = params.value(QStringLiteral("u"));
            Q_EMIT self->changed();
        }
    }(self));
    spawnGuarded([](QPointer<RegisterPageState> self) -> QCoro::Task<> {
        RemoteConfig::FetchOptions options;
        options.interval = kConfigInterval;
        QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
        // The fetch result is not looked at, so setUp works with whatever configuration values are
        // in place once the fetch returns.
        co_await std::move(fetch);
        if (self)
            self->setUp();
    }(self));
    if (m_args.type == QLatin1String("register")) {
        VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>();
        // The lookup is started for a sign-up when either the country or the IP is still unknown.
        // It is not awaited, so the page opens without it.
        if (vpn && (NodeModel::detectedCountry().isEmpty() || vpn->freshIp().isEmpty()))
            spawnGuarded(vpn->detectPublicIp());
    }
    // m_resend is the timer's context object, so the call is dropped if the page, and with it its
    // child, is destroyed within the delay.
    QTimer::singleShot(timing().captchaDelay, m_resend, &RegisterCodeResend::captchaShown);
}

RegisterPageState::~RegisterPageState() = default;

void RegisterPageState::setModels(UserModel *user, AccessModel *access)
{
    m_userModel = user;
    m_accessModel = access;
}

// Looked up at each call, because the injected model is a guarded pointer that turns null when the
// model dies, and the root model then takes over. The result can be null, so callers test it.
UserModel *RegisterPageState::userModel() const
{
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

void RegisterPageState::setUp()
{
    // A second run could overwrite a method already settled and a phone number already typed, so
    // later calls return here.
    if (m_setUpDone)
        return;
    m_setUpDone = true;
    m_method = registerSettledMethod(m_method, m_args.type,
        configSwitchOn(QStringLiteral("phone_register_status")),
        configSwitchOn(QStringLiteral("username_register_status")), m_args.username);
    // Password setting submits m_emailText, so an empty one takes the phone text or else the user
    // name. This has to come before the country check below, which may clear the phone field.
    if (m_args.type == QLatin1String("pass_set") && m_emailText.isEmpty())
        m_emailText = !m_phoneField->text().isEmpty() ? m_phoneField->text() : m_usernameText;
    const QStringList countries = configuredPhoneCountries();
    // A number whose country is not on offer is replaced by the first country with no number. With
    // countries DE and FR, a US number becomes an empty DE one. A missing country code counts as
    // not on offer, while an empty list leaves the number alone.
    if (!countries.isEmpty() && !countries.contains(m_phoneNumber.isoCode.value_or(QString()))) {
        m_phoneNumber = PhoneNumber { std::nullopt, dialCodeOf(countries.first()), countries.first() };
        // Both the country and the text of the field are reset, so it does not go on showing
        // digits that m_phoneNumber no longer holds.
        m_phoneField->setCurrent(m_phoneNumber);
        m_phoneField->setText(QString());
    }
    Q_EMIT changed();
    Q_EMIT setUpFinished();
}

void RegisterPageState::setPasswordVisible(bool visible)
{
    // Returning on an equal value keeps a two-way binding from setting off needless change
    // signals; the setters below do the same.
    if (visible == m_passwordVisible)
        return;
    m_passwordVisible = visible;
    Q_EMIT changed();
}

void RegisterPageState::setCode(const QString &code)
{
    const QString digits = digitsOf(code);
    // The comparison uses the result of digitsOf, so input that reduces to the stored code emits
    // no signal.
    if (digits == m_code)
        return;
    m_code = digits;
    Q_EMIT changed();
}

void RegisterPageState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void RegisterPageState::setReferral(const QString &referral)
{
    if (referral == m_referral)
        return;
    m_referral = referral;
    Q_EMIT changed();
}

void RegisterPageState::setNewsletter(bool on)
{
    if (on == m_newsletter)
        return;
    m_newsletter = on;
    Q_EMIT changed();
}

QString RegisterPageState::captchaImage() const
{
    // The picture is looked up by the user name handed to the page, not by a contact entered in
    // its fields.
    const QString image = captchaImages().value(m_args.username);
    if (image.isEmpty())
        return {};
    // Only a picture that decodes is shown; anything else is the placeholder.
    const QByteArray bytes
        = QByteArray::fromBase64(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The decoded bytes serve only as a test: with the abort option an invalid character gives an
    // empty array. The URL then reuses the original base64 text.
    if (bytes.isEmpty())
        return {};
    return QStringLiteral("data:image/png;base64,") + image;
}

QString RegisterPageState::logoPath() const
{
    return themedAssetPath(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"));
}

// The email and user name branches yield a trimmed text that may be empty. The phone branch passes
// on what phoneContactOf returns, so callers must be ready for a missing value.
std::optional<QString> RegisterPageState::contactValue() const
{
    if (m_method == QLatin1String("phone"))
        return phoneContactOf(m_phoneNumber);
    if (m_method == QLatin1String("username"))
        return m_usernameText.trimmed();
    return m_emailText.trimmed();
}

QString RegisterPageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

QString RegisterPageState::textFirst(const QStringList &keys, const QString &fallback) const
{
    return translatedFirstForView(keys, fallback);
}

QVariantMap RegisterPageState::texts() const
{
    QVariantMap out = translationsOf({ "password", "placeholder_pass", "password_visiblility_toggle",
        "verification_code", "placeholder_verification_code", "code_not_receive", "placeholder_referral_code",
        "signup_agreement_checkbox" });
    // The translated label contains a placeholder for another translated word, so it is put
    // together here and not in the view.
    out.insert(QStringLiteral("referralLabel"),
        text(QStringLiteral("referral_code_field"))
            .replace(QStringLiteral("{{optional}}"), text(QStringLiteral("optional"))));
    out.insert(QStringLiteral("submit"), text(m_args.type));
    return out;
}

// Goes from the specific key to the general one: for "email" and "register" it tries
// "email_register_title", then "register_title".
QString RegisterPageState::title() const
{
    return textFirst(
        { QStringLiteral("%1_%2_title").arg(m_method, m_args.type), m_args.type + QStringLiteral("_title") });
}

// Keys are collected from specific to general. Password setting by email tries
// "user_account_pass_set", "email_or_phone", "email"; a phone sign-up tries
// "user_account_register", "phone_number", "phone".
QString RegisterPageState::contactLabel() const
{
    QStringList keys { QStringLiteral("user_account_") + m_args.type };
    if (m_args.type == QLatin1String("pass_set"))
        keys << m_method + QStringLiteral("_or_phone");
    if (m_method == QLatin1String("phone"))
        keys << QStringLiteral("phone_number");
    keys << m_method;
    return textFirst(keys);
}

QString RegisterPageState::contactHint() const
{
    const QString &t = m_args.type;
    const QString empty = QString(QLatin1String(""));
    if (m_method == QLatin1String("phone"))
        return textFirst(
            { QStringLiteral("placeholder_phone_") + t, QStringLiteral("placeholder_phone") }, empty);
    if (m_method == QLatin1String("username"))
        return textFirst(
            { QStringLiteral("placeholder_username_") + t, QStringLiteral("placeholder_username") }, empty);
    return emailFieldHint(t);
}

QString RegisterPageState::resendLabel() const
{
    return m_resend->countdown().resendLabel();
}

void RegisterPageState::startCountdown()
{
    m_resend->startCountdown(m_method, timing().tick);
}

int RegisterPageState::countdown() const
{
    return m_resend->countdown().secondsLeft();
}

bool RegisterPageState::captchaLoading() const
{
    return m_resend->captchaLoading();
}

void RegisterPageState::resendCode()
{
    spawnGuarded(resendFlow());
}

QCoro::Task<> RegisterPageState::resendFlow()
{
    UserModel *model = userModel();
    if (!model)
        co_return;
    const ResumeGuard self(this);
    // The request holds its own copies of type, method and contact, so editing the fields while
    // the send runs does not change where the code goes.
    QCoro::Task<> sent = m_resend->send(*model, { m_args.type, m_method, contactValue() }, timing().tick);
    co_await std::move(sent);
    if (!self)
        co_return;
}

void RegisterPageState::buttonKey(int key, const QString &text)
{
    if (submitsField(key, text, true))
        submit();
}

void RegisterPageState::startBusy()
{
    m_busy = true;
    Q_EMIT changed();
}

void RegisterPageState::stopBusy()
{
    m_busy = false;
    Q_EMIT changed();
}

void RegisterPageState::submit()
{
    spawnGuarded(submitFlow());
}

QCoro::Task<> RegisterPageState::submitFlow()
{
    // This test and startBusy run with no suspension between them, so a second press cannot start
    // a second submission.
    if (m_busy)
        co_return;
    UserModel *model = userModel();
    if (!model)
        co_return;
    const ResumeGuard self(this);
    startBusy();
    std::optional<User> user;
    bool done = false;
    std::exception_ptr failure;
    // Kept apart from the exception pointer, so a failure reported with a null pointer still
    // counts as one.
    bool failedOut = false;
    // Both callbacks write to locals of this coroutine, whose frame stays alive while the account
    // call is awaited. They only record the outcome; dialogs and navigation follow after the call
    // has returned.
    SignUpDoneCallback onDone = [&user, &done](const std::optional<User> &signedIn) {
        user = signedIn;
        done = true;
    };
    SignUpErrorCallback onError = [&failure, &failedOut](std::exception_ptr error) {
        failure = error;
        failedOut = true;
    };
    if (m_args.type == QLatin1String("register")) {
        // The constructor's background read may not have finished yet, so a missing channel is
        // read once more before it is sent. It stays without a value if the link has none.
        if (!m_channel) {
            QCoro::Task<> read = readInstallLinkParams();
            co_await std::move(read);
            if (!self)
                co_return;
            const QMap<QString, QString> params = AppValues::installLinkParams();
            if (params.contains(QStringLiteral("channel")))
                m_channel = params.value(QStringLiteral("channel"));
        }
        // Code and referral are trimmed, but the password goes out exactly as typed, since spaces
        // may be part of it.
        QCoro::Task<> flow = signUp(*model, m_method, m_channel, m_code.trimmed(), m_referral.trimmed(),
            m_newsletter, m_password, contactValue(), onDone, onError);
        co_await std::move(flow);
        if (!self)
            co_return;
    } else {
        QCoro::Task<> flow = setPasswordWithCode(
            *model, m_code.trimmed(), m_password, m_emailText.trimmed(), onDone, onError);
        co_await std::move(flow);
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    // The page stays busy here; afterSignIn ends that state once its loads are over.
    if (done) {
        QCoro::Task<> after = onSignedIn(user);
        co_await std::move(after);
        if (!self)
            co_return;
        co_return;
    }
    stopBusy();
    // If neither callback ran, the page just becomes usable again without a dialog.
    if (failedOut)
        showFailure(failure);
}

// Takes the user by value, so the copy in the coroutine frame stays valid through the loads and
// the dialog.
QCoro::Task<> RegisterPageState::onSignedIn(std::optional<User> user)
{
    const ResumeGuard self(this);
    AnalyticsService *analytics
        = m_analytics ? m_analytics : ServiceRegistry::instance().find<AnalyticsService>();
    const bool signUp = m_args.type == QLatin1String("register");
    if (signUp) {
        if (analytics)
            analytics->logEvent(QStringLiteral("sign_up"), { { QStringLiteral("method"), m_method } });
        if (NodeModel *nodes = rootModels().nodes.data())
            spawnGuarded(nodes->clearSelection());
    } else if (analytics) {
        const std::optional<QString> name = user ? std::optional(user->name) : std::nullopt;
        // The event tells the kind of account by the shape of its name, because password setting
        // accepts an email address or a phone number in the same field. A name that passes neither
        // test is logged as unknown.
        const QString method = isValidEmail(name) ? QStringLiteral("email - new pass")
            : isPhoneNumber(name)                 ? QStringLiteral("phone - new pass")
                                                  : QStringLiteral("unknown - new pass");
        analytics->logEvent(QStringLiteral("login"), { { QStringLiteral("method"), method } });
    }
    // Awaited before the dialog, so the configuration text read for a sign-up below comes after
    // the new fetch.
    QCoro::Task<> after = afterSignIn(user);
    co_await std::move(after);
    if (!self)
        co_return;
    DialogPresenter *presenter = DialogPresenter::current();
    // Without a presenter that can show it, the dialog is skipped and the page still finishes and
    // leaves.
    if (presenter && presenter->canPresent()) {
        DialogPresenter::Message dialog;
        dialog.header = QStringLiteral("success");
        if (signUp) {
            dialog.title = text(QStringLiteral("register_success_title"));
            const QString remote = configValue(QStringLiteral("register_success_msg"));
            dialog.message = remote.isEmpty() ? text(QStringLiteral("register_success_msg")) : remote;
            dialog.dismissLabel = text(QStringLiteral("register_success_button"));
        } else {
            dialog.title = text(QStringLiteral("pass_set_succuss_title"));
            dialog.message = text(QStringLiteral("pass_set_succuss_msg"));
            dialog.dismissLabel = text(QStringLiteral("pass_set_succuss_button"));
        }
        QCoro::Task<QVariant> shown = presenter->showMessage(dialog);
        co_await std::move(shown);
        if (!self)
            co_return;
    }
    if (signUp)
        m_ads.showAd(QStringLiteral("signup"));
    // Emitted while the page's route is still in place, since leave may remove it.
    Q_EMIT finished();
    leave();
}

QCoro::Task<> RegisterPageState::afterSignIn(std::optional<User> user)
{
    const ResumeGuard self(this);
    RemoteConfig::FetchOptions config;
    config.interval = kConfigInterval;
    // A QCoro task starts running when it is created, so this fetch overlaps with the access load
    // and is awaited only after it.
    QCoro::Task<RemoteConfig::FetchResult> configLoad = RemoteConfig::fetchRemoteConfig(config);
    AccessModel *access = m_accessModel ? m_accessModel.data() : rootModels().access.data();
    // The name is saved under the same key whatever the method: the national part of a phone
    // number, or the trimmed user name or email. An empty name is written as no value.
    QString name;
    if (m_method == QLatin1String("phone"))
        name = PhoneFieldState::nationalPart(m_phoneNumber);
    else if (m_method == QLatin1String("username"))
        name = m_usernameText.trimmed();
    else
        name = m_emailText.trimmed();
    spawnGuarded(
        secureWrite(QStringLiteral("username"), name.isEmpty() ? std::nullopt : std::optional(name)));
    spawnGuarded(secureWrite(QStringLiteral("password"), m_password));
    if (access) {
        QCoro::Task<> load = access->load(user ? user->token : QString());
        co_await std::move(load);
        if (!self)
            co_return;
    }
    co_await std::move(configLoad);
    if (!self)
        co_return;
    // Busy lasts until both loads are over, so a submit during them returns at once in submitFlow.
    stopBusy();
    if (NodeModel *nodes = rootModels().nodes.data())
        spawnGuarded(nodes->loadNodes());
}

void RegisterPageState::showFailure(std::exception_ptr error)
{
    // A null exception gives an empty message, and the dialog is then shown with the title and
    // that empty text.
    const QString message = error ? TracedException::textOf(error) : QString();
    Q_EMIT failed(message);
    showFailureDialog(text(m_args.type == QLatin1String("register") ? QStringLiteral("register_failed")
                                                                    : QStringLiteral("pass_set_failed")),
        message);
}

void RegisterPageState::leave()
{
    if (!m_router || !m_router->isMounted())
        return;
    const QString prev = m_args.prev;
    // Unwinds to the entry named prev and then pops that one as well: with home, login, code,
    // register and prev "login", the user ends on home. The name is copied so the predicate does
    // not read this page while entries are being popped. canPop keeps the last entry in place.
    m_router->popUntil([prev](const RouterEntry &entry) { return entry.name() == prev; });
    if (m_router->canPop())
        m_router->pop();
}
