/*
 * Drives the login form from remembered credentials to leaving the page. Construction starts a
 * prefill from secure storage; a submit checks the device limit, stores the credentials, and
 * either opens the device page with a callback into signIn or calls signIn itself. A successful
 * sign-in goes on to afterSignIn, which loads the access model and the remote config before it
 * pops the routes. m_busy blocks a second submit until endBusy clears it, and after waits the code
 * checks that the page still exists.
 */
#include "account/pages/login_page_state.h"

#include "account/access_model.h"
#include "account/account_input.h"
#include "account/pages/field_keys.h"
#include "account/sign_in.h"
#include "account/user_model.h"
#include "api/remote_config.h"
#include "connection/node_model.h"
#include "content/ad_placement_shower.h"
#include "core/analytics_service.h"
#include "core/dialog_presenter.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"

#include <QCoroFuture>

namespace {
const QString kUsernameKey = QStringLiteral("username");
const QString kPasswordKey = QStringLiteral("password");
constexpr auto kConfigInterval = std::chrono::seconds(60);

QCoro::Task<> nothingToDo()
{
    co_return;
}
} // namespace

LoginPageState::LoginPageState(Router *router, LoginArgs args, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_args(std::move(args))
    , m_ads(ServiceRegistry::instance().get<AdPlacementShower>())
{
    // afterSignIn pops back to the route named here, so an empty name is replaced by "login".
    if (m_args.prev.isEmpty())
        m_args.prev = QStringLiteral("login");
    spawnGuarded(prefill());
    RemoteConfig::FetchOptions config;
    config.interval = kConfigInterval;
    spawnGuarded([](RemoteConfig::FetchOptions options) -> QCoro::Task<> {
        QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
        co_await std::move(fetch);
    }(config));
}

void LoginPageState::setModels(UserModel *user, AccessModel *access)
{
    m_userModel = user;
    m_accessModel = access;
}

void LoginPageState::setPrefs(PrefsStore *prefs)
{
    m_prefs = prefs;
}

void LoginPageState::setAnalytics(AnalyticsService *analytics)
{
    m_analytics = analytics;
}

UserModel *LoginPageState::userModel() const
{
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

void LoginPageState::setAccount(const QString &account)
{
    if (account == m_account)
        return;
    m_account = account;
    Q_EMIT changed();
}

void LoginPageState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    // A remembered password is never edited in part.
    if (m_prefilledPassword && password != m_rememberedPassword) {
        // With "abcd" remembered, deleting one character sends "abc" here: the field is emptied
        // and the flag dropped, and the next edit is stored as it comes.
        m_prefilledPassword = false;
        m_password.clear();
        Q_EMIT changed();
        return;
    }
    m_password = password;
    Q_EMIT changed();
}

void LoginPageState::setPasswordVisible(bool visible)
{
    // Turns a request to show into one to hide, so a remembered password stays masked until it is
    // replaced.
    if (m_prefilledPassword)
        visible = false;
    if (visible == m_passwordVisible)
        return;
    m_passwordVisible = visible;
    Q_EMIT changed();
}

bool LoginPageState::showBackButton() const
{
    return !RemoteConfig::regionMasking();
}

bool LoginPageState::mayGoBack() const
{
    if (showBackButton())
        return true;
    // Even with the back button hidden, a signed-in user may leave if there is a route to go back
    // to.
    UserModel *model = userModel();
    return model && model->isSignedIn() && m_router && m_router->canPop();
}

QString LoginPageState::logoPath() const
{
    // The view resolves the template itself once the asset is found, and again
    // for each brand or language; a path fixed here would keep whatever the
    // cache held when the page opened (the default icon on a first opening).
    return QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
}

QString LoginPageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

QString LoginPageState::textFirst(const QStringList &keys) const
{
    return LocaleModel::instance().translateFirst(keys);
}

void LoginPageState::requestFocus(const QString &target)
{
    m_focusTarget = target;
    Q_EMIT focusRequested();
}

// A given argument wins over the route's value, which wins over the stored one. A present but
// empty string counts as given: openUsernameRecovery passes an empty password, so the field is
// cleared and, with a name filled in, gets the focus, even with a password in storage.
QCoro::Task<> LoginPageState::prefill(std::optional<QString> account, std::optional<QString> password)
{
    const ResumeGuard self(this);
    try {
        QCoro::Task<std::optional<QString>> nameRead = secureRead(kUsernameKey);
        QCoro::Task<std::optional<QString>> passwordRead = secureRead(kPasswordKey);
        const std::optional<QString> storedName = co_await std::move(nameRead);
        if (!self)
            co_return;
        const std::optional<QString> storedPassword = co_await std::move(passwordRead);
        if (!self)
            co_return;
        m_rememberedPassword = m_args.password.value_or(storedPassword.value_or(QString()));
        m_account = account.value_or(m_args.name.value_or(storedName.value_or(QString())));
        m_password = password.value_or(m_rememberedPassword);
        m_prefilledPassword = !m_rememberedPassword.isEmpty() && m_password == m_rememberedPassword;
        if (m_prefilledPassword)
            m_passwordVisible = false;
        Q_EMIT changed();
        if (m_account.isEmpty())
            requestFocus(QStringLiteral("account"));
        else if (!m_password.isEmpty())
            requestFocus(QStringLiteral("button"));
        else
            requestFocus(QStringLiteral("password"));
    } catch (...) {
        // The fields stay as they were.
    }
}

// The first printable key replaces a remembered password whole: typing x leaves just x, and true
// means the key is used up. Backspace is not printable, so it returns false and the edit it makes
// is left to setPassword, which empties the field.
bool LoginPageState::passwordKey(int key, const QString &text)
{
    if (!m_prefilledPassword || text.isEmpty() || isEnterKey(key) || key == Qt::Key_Tab
        || !text.at(0).isPrint())
        return false;
    m_prefilledPassword = false;
    m_password = text;
    Q_EMIT changed();
    return true;
}

bool LoginPageState::buttonKey(int key, const QString &text)
{
    const bool submits = submitsField(key, text, true);
    if (submits)
        submit();
    return submits;
}

void LoginPageState::submit()
{
    spawnGuarded(submitFlow());
}

void LoginPageState::endBusy()
{
    if (!m_busy)
        return;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> LoginPageState::submitFlow()
{
    if (m_busy)
        co_return;
    UserModel *model = userModel();
    if (!model)
        co_return;
    const ResumeGuard self(this);
    m_busy = true;
    Q_EMIT changed();
    // Copied before the waits, so what is checked and stored is what the form held at submit. The
    // account is trimmed, the password is kept as typed.
    const QString account = m_account.trimmed();
    const QString password = m_password;
    // No value, an empty list and a filled list mean different things below: the check ended
    // without an answer, the sign-in can go ahead, or a device must be unbound first.
    std::optional<QVariantList> devices;
    std::exception_ptr failure;
    std::function<void(const QVariantList &)> onDevices
        = [&devices](const QVariantList &list) { devices = list; };
    SignInErrorCallback onError = [&failure](std::exception_ptr error) { failure = error; };
    QCoro::Task<> check = checkDeviceLimit(*model, account, password, onDevices, onError);
    co_await std::move(check);
    if (!self)
        co_return;
    if (failure) {
        endBusy();
        showFailure(failure);
        co_return;
    }
    if (!devices) // a refused session took its own path
    {
        endBusy();
        co_return;
    }
    // Read before the write below replaces it; afterwards a switch to another account could no
    // longer be seen.
    QCoro::Task<std::optional<QString>> storedRead = secureRead(kUsernameKey);
    const std::optional<QString> storedName = co_await std::move(storedRead);
    if (!self)
        co_return;
    if (storedName.value_or(QString()) != account) {
        PrefsStore *prefs = m_prefs ? m_prefs.data() : ServiceRegistry::instance().find<PrefsStore>();
        if (prefs)
            spawnGuarded(prefs->setInt(QStringLiteral("homeNoticePopupCount"), 0));
    }
    const QString remembered = isPhoneNumber(account) ? normalizePhoneNumber(account) : account;
    // The credentials are stored once the device check has answered, before the sign-in itself;
    // neither write is waited for.
    spawnGuarded(secureWrite(kUsernameKey, remembered));
    spawnGuarded(secureWrite(kPasswordKey, password));
    if (!devices->isEmpty()) {
        endBusy();
        QPointer<LoginPageState> page(this);
        // This page may be gone when the device page calls back. A missing id becomes an empty
        // string, so signIn gets a value here and shows its overlay.
        const RoutePendingTextCallback login = [page](const std::optional<QString> &tid) -> QCoro::Task<> {
            return page ? page->signIn(tid.value_or(QString())) : nothingToDo();
        };
        OpenRouteOptions options;
        options.params = QVariantMap { { QStringLiteral("tokens"), *devices },
            { QStringLiteral("login"), QVariant::fromValue(login) } };
        openRoute(QStringLiteral("unbind"), m_router, options);
        co_return;
    }
    QCoro::Task<> attempt = signIn();
    co_await std::move(attempt);
}

// Reads the fields as they are now, so a call from the device page uses the form's current
// contents. An id marks such a call and shows the overlay; a direct submit is already marked busy.
QCoro::Task<> LoginPageState::signIn(std::optional<QString> tid)
{
    UserModel *model = userModel();
    if (!model)
        co_return;
    const ResumeGuard self(this);
    auto *overlay = new LoadingOverlay(this);
    if (tid)
        spawnGuarded(overlay->show());
    // Three endings are told apart: user set is success, ended means a reported error, and neither
    // means it stopped without one, in which case no failure is shown.
    std::optional<User> user;
    std::exception_ptr failure;
    bool ended = false;
    std::function<void(const User &)> onDone = [&user](const User &signedIn) { user = signedIn; };
    SignInErrorCallback onError = [&failure, &ended](std::exception_ptr error) {
        failure = error;
        ended = true;
    };
    // The leading :: is needed because the member signIn hides the free function of that name.
    QCoro::Task<> attempt = ::signIn(*model, m_account.trimmed(), m_password, tid, onDone, onError);
    co_await std::move(attempt);
    if (!self)
        co_return;
    if (!user) {
        overlay->dismiss();
        if (self) {
            endBusy();
            if (ended)
                showFailure(failure);
        }
        co_return;
    }
    // The overlay is kept through the follow-up loads. If the page is destroyed meanwhile, the
    // overlay goes with it as its child.
    QCoro::Task<> after = afterSignIn(*user);
    co_await std::move(after);
    if (!self)
        co_return;
    overlay->dismiss();
}

QCoro::Task<> LoginPageState::afterSignIn(User user)
{
    const ResumeGuard self(this);
    RemoteConfig::FetchOptions config;
    config.interval = kConfigInterval;
    // Started here and awaited further down, so it can run alongside the access load rather than
    // after it.
    QCoro::Task<RemoteConfig::FetchResult> configLoad = RemoteConfig::fetchRemoteConfig(config);
    AccessModel *access = m_accessModel ? m_accessModel.data() : rootModels().access.data();
    const QString method = isValidEmail(user.name)
        ? QStringLiteral("email")
        : (isPhoneNumber(user.name) ? QStringLiteral("phone") : QStringLiteral("unknown"));
    AnalyticsService *analytics
        = m_analytics ? m_analytics : ServiceRegistry::instance().find<AnalyticsService>();
    if (analytics)
        analytics->logEvent(QStringLiteral("login"), { { QStringLiteral("method"), method } });
    if (access) {
        QCoro::Task<> load = access->load(user.token);
        co_await std::move(load);
        if (!self)
            co_return;
    }
    co_await std::move(configLoad);
    if (!self)
        co_return;
    endBusy();
    m_ads.showAd(QStringLiteral("login"));
    if (!self->m_router || !m_router->isMounted())
        co_return;
    if (NodeModel *nodes = rootModels().nodes.data())
        spawnGuarded(nodes->loadNodes());
    Q_EMIT signedIn();
    const QString prev = m_args.prev;
    // Goes back to the prev route and then past it. With home, login and unbind open and prev
    // "login", the first call closes unbind and the pop closes login, leaving home. The predicate
    // has its own copy of the name, so it does not depend on the page while routes are closing.
    m_router->popUntil([prev](const RouterEntry &entry) { return entry.name() == prev; });
    if (m_router->canPop())
        m_router->pop();
}

void LoginPageState::showFailure(std::exception_ptr error)
{
    const QString message = error ? TracedException::textOf(error) : QString();
    // Emitted even when no dialog can be shown, so listeners still learn of the failure. A null
    // error gives an empty message.
    Q_EMIT failed(message);
    DialogPresenter *presenter = DialogPresenter::current();
    if (!presenter || !presenter->canPresent())
        return;
    DialogPresenter::Message dialog;
    dialog.header = QStringLiteral("error");
    dialog.title = text(QStringLiteral("login_failed"));
    dialog.titleColor = QColor(Qt::red);
    dialog.message = message;
    spawnGuarded(presenter->showMessage(dialog));
}

void LoginPageState::openUsernameRecovery()
{
    QPointer<LoginPageState> page(this);
    const RouteTextCallback fill = [page](const QString &name) {
        if (page)
            spawnGuarded(page->prefill(name, QString()));
    };
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("setRecoveredCred"), QVariant::fromValue(fill) } };
    openRoute(QStringLiteral("recoverUsername"), m_router, options);
}

void LoginPageState::openPasswordRecovery()
{
    const QString account = m_account.trimmed();
    const bool contact = isValidEmail(account) || isPhoneNumber(account);
    // The lambda holds the router rather than the page, so the dialog's answer can still open the
    // route after the page is gone.
    QPointer<Router> router = m_router;
    auto open = [router](const QString &name) {
        OpenRouteOptions options;
        options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("pass_set") },
            { QStringLiteral("name"), name }, { QStringLiteral("prev"), QStringLiteral("login") } };
        openRoute(QStringLiteral("code"), router, options);
    };
    // An e-mail address or phone number goes straight to the code route. Other account names get a
    // dialog first, and continuing from it opens the route with an empty name.
    if (contact) {
        open(account);
        return;
    }
    DialogPresenter *presenter = DialogPresenter::current();
    if (!presenter)
        return;
    DialogPresenter::Message dialog;
    dialog.title = text(QStringLiteral("pass_recovery"));
    dialog.titleColor = QColor(Qt::red);
    dialog.message = text(QStringLiteral("pass_recovery_custom_username_msg"));
    dialog.dismissLabel = text(QStringLiteral("continue_btn"));
    dialog.closeIcon = true;
    spawnGuarded([](DialogPresenter *presenter, DialogPresenter::Message dialog,
                     std::function<void(const QString &)> open) -> QCoro::Task<> {
        QCoro::Task<QVariant> shown = presenter->showMessage(dialog);
        const QVariant result = co_await std::move(shown);
        if (result.toBool())
            open(QString());
    }(presenter, dialog, open));
}

void LoginPageState::openSignUp()
{
    // When the code page led here, it is popped back to rather than opened a second time: a stack
    // of code and login becomes just code.
    if (m_args.prev == QLatin1String("code") && m_router && m_router->canPop()) {
        m_router->pop();
        return;
    }
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("register") },
        { QStringLiteral("prev"), QStringLiteral("login") } };
    openRoute(QStringLiteral("code"), m_router, options);
}
