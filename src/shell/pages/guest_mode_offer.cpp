/*
 * Runs the guest trial offer for one home page, from the choice of dialog to the end of the trial
 * request. offerGuestMode decides between the guest sheet, the guest-status dialog and the
 * account-required dialog, and the answer "guest" leads into startGuestTrial, which ends in
 * afterTrialStarted, trialFailed or showTrialOff. The stored "guest" setting remembers a used
 * trial between offers, while m_guestOverlay marks a request in progress. The page owns this
 * object and may go during an await, so the coroutines check their guard after resuming, before
 * they touch members again.
 */
#include "shell/pages/guest_mode_offer.h"

#include "account/guest_mode.h"
#include "account/user_model.h"
#include "api/config_consts.h"
#include "api/config_switch.h"
#include "api/remote_config.h"
#include "connection/node_model.h"
#include "content/ad_placement_shower.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/pages/home_connect_flow.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/theme/app_theme.h"

namespace {
const QString kGuestSetting = QStringLiteral("guest");

// The remote text when it is set and not empty, else the translation.
QString remoteOrTranslated(const char *key)
{
    const QString remote = configValue(QString::fromLatin1(key));
    return remote.isEmpty() ? translated(QString::fromLatin1(key)) : remote;
}

PrefsStore *prefs()
{
    // May be null when no store is registered, so callers test the pointer; a trial then simply
    // leaves no "guest" mark.
    return ServiceRegistry::instance().find<PrefsStore>();
}

void logEvent(const QString &name, const QVariantMap &parameters)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, parameters);
}

// The guest-status and guest-failed dialogs share the account-required
// dialog's shape: a sign-in action over the full-width sign-up button.
AccountRequiredState *accountChoiceDialog(const QString &title, const QString &message)
{
    auto *state = new AccountRequiredState;
    state->setCloseButton(true);
    state->setTitle(title);
    state->setMessage(message);
    state->setFullWidthDismiss(true);
    state->setDismissLabel(
        LocaleModel::instance().translateFirst({ QStringLiteral("no_account_signup_button") }));
    state->setActionLabel(translated(QStringLiteral("login_existing_account")));
    return state;
}
} // namespace

GuestSheetState::GuestSheetState(QObject *parent)
    : PopupDialogState(parent)
{
    // The texts are looked up once, when the sheet state is made, and keyed by their translation
    // key. The property is CONSTANT, so a sheet that is already open does not follow a later
    // language change.
    for (const char *key : { "guest_trial", "guest_trial_desc", "connect_or_label", "login_existing_account",
             "login_existing_account_desc", "have_no_account", "login_register" })
        m_texts.insert(QString::fromLatin1(key), translated(QString::fromLatin1(key)));
}

// Parenting to the page does two jobs: the offer is deleted with it, and of() can find it again
// among the page's children.
GuestModeOffer::GuestModeOffer(HomePageState &page)
    : QObject(&page)
    , m_page(&page)
    , m_ads(ServiceRegistry::instance().get<AdPlacementShower>())
{ }

GuestModeOffer &GuestModeOffer::of(HomePageState &page)
{
    // The page's direct children serve as the registry, so no separate pointer has to be kept. On
    // a miss the constructor parents the new offer to the page, and the next call finds that one.
    if (auto *offer = page.findChild<GuestModeOffer *>(QString(), Qt::FindDirectChildrenOnly))
        return *offer;
    return *new GuestModeOffer(page);
}

bool GuestModeOffer::pageLive() const
{
    Router *router = context();
    return router && router->isMounted();
}

Router *GuestModeOffer::context() const
{
    // Null once the page is gone, which pageLive() then reports as not live.
    return m_page ? m_page->router() : nullptr;
}

void GuestModeOffer::followAccountChoice(const QVariant &result, Router *contextIn)
{
    // A missing or unmounted router falls back to the root route's context, so an answer given
    // after the page has left still opens its route.
    Router *context = contextIn && contextIn->isMounted() ? contextIn : rootRouteContext();
    // The type test has to come first, because QVariant turns a string such as "login" into true
    // as well and would open sign-up instead of sign-in. A real true opens "code", the string
    // "login" opens "login", and an empty or other answer opens nothing.
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        openRoute(QStringLiteral("code"), context);
    else if (result.toString() == QLatin1String("login") || result.toString() == QLatin1String("code"))
        openRoute(result.toString(), context);
}

QString GuestModeOffer::failureMessage(const QString &reason)
{
    // The texts are compared whole and case-sensitively. "record not found" gives the trial-off
    // message and "over limit guest" the limit message, while a reason in neither list is returned
    // untranslated for display.
    static const QStringList off { QStringLiteral("not connect redis"), QStringLiteral("not found pid"),
        QStringLiteral("record not found") };
    static const QStringList limit { QStringLiteral("invalid client ip"), QStringLiteral("invalid request"),
        QStringLiteral("over limit guest") };
    if (off.contains(reason))
        return translated(QStringLiteral("guest_mode_off_msg"));
    if (limit.contains(reason))
        return translated(QStringLiteral("guest_mode_limit_reached"));
    return reason;
}

QCoro::Task<> GuestModeOffer::offerGuestMode(bool fromConnect)
{
    const ResumeGuard self(this);
    // A switch that is already off skips the fetch, so the overlay and the network wait are only
    // spent when the sheet might be shown.
    bool enabled = configSwitchOn(QStringLiteral("guest_mode_status"));
    if (enabled) {
        // The switch may have been turned off since the last fetch.
        auto *overlay = new LoadingOverlay(this);
        spawnGuarded(overlay->show());
        QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig();
        try {
            co_await std::move(fetch);
            if (!self)
                co_return;
        } catch (...) {
            // The configuration held so far decides.
        }
        overlay->dismiss();
        // Asked again here because a fetch that throws jumps past the check inside the try block.
        if (!self)
            co_return;
        // Read a second time so that the fetched value counts: on before the fetch and off after
        // it means no sheet.
        enabled = configSwitchOn(QStringLiteral("guest_mode_status"));
    }
    const bool repeat = configSwitchOn(QStringLiteral("guest_mode_repeat_status"));
    PrefsStore *store = prefs();
    const bool used = store && store->getBool(kGuestSetting).value_or(false);
    // The page may have left the screen during the fetch; no dialog is opened for it then.
    if (!pageLive())
        co_return;
    // With the trial enabled, a first-time visitor sees the sheet. A visitor with the "guest" mark
    // sees it only while the repeat switch is on: used = true and repeat = false falls through to
    // the dialogs below.
    if (enabled && (!used || repeat)) {
        QCoro::Task<QVariant> sheet = showGuestSheet();
        const QVariant result = co_await std::move(sheet);
        if (!self)
            co_return;
        // An answer other than "guest", "login" or "code", such as an empty one from a closed
        // sheet, ends the offer without a further dialog.
        if (result.toString() == QLatin1String("guest")) {
            QCoro::Task<> trial = startGuestTrial(fromConnect);
            co_await std::move(trial);
            if (!self)
                co_return;
        } else if (result.toString() == QLatin1String("login")
            || result.toString() == QLatin1String("code")) {
            followAccountChoice(result, context());
        }
        co_return;
    }
    UserModel *user = rootModels().user;
    // The status dialog is for someone who already has a user record without being signed in, and
    // who did not come from the connect control. If one of these conditions fails, the
    // account-required dialog is shown instead.
    if (!repeat && !fromConnect && user && user->user() && !user->isSignedIn()) {
        QCoro::Task<> status = showGuestStatusDialog();
        co_await std::move(status);
        co_return;
    }
    Q_EMIT dialogShown(QStringLiteral("required"), QString());
    QCoro::Task<> required = showAccountRequiredDialog(context());
    co_await std::move(required);
}

QCoro::Task<QVariant> GuestModeOffer::showGuestSheet()
{
    const ResumeGuard self(this);
    auto *state = new GuestSheetState;
    Q_EMIT dialogShown(QStringLiteral("sheet"), QString());
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("GuestSheet"), state);
    co_return co_await std::move(shown);
}

QCoro::Task<> GuestModeOffer::showGuestStatusDialog()
{
    const ResumeGuard self(this);
    // Held weakly because the dialog can stay open longer than the router lives;
    // followAccountChoice then gets null and uses the root context.
    QPointer<Router> page(context());
    AccountRequiredState *state = accountChoiceDialog(
        translated(QStringLiteral("guest_status_title")), translated(QStringLiteral("guest_status_msg")));
    Q_EMIT dialogShown(QStringLiteral("status"), state->message());
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("GuestChoiceDialog"), state);
    const QVariant result = co_await std::move(shown);
    if (!self)
        co_return;
    followAccountChoice(result, page);
}

QCoro::Task<> GuestModeOffer::startGuestTrial(bool fromConnect)
{
    const ResumeGuard self(this);
    m_ads.showAd(QStringLiteral("guest"));
    // The overlay doubles as the lock of the request: while it is set, a second call stops here
    // and sends nothing. Each way out of a running request therefore has to clear it, or later
    // trials would be refused.
    if (!pageLive() || m_guestOverlay)
        co_return;
    // Checked again although offerGuestMode did so, since the sheet may have been open for a while
    // and this method can also be called directly.
    if (!configSwitchOn(QStringLiteral("guest_mode_status"))) {
        QCoro::Task<> off = showTrialOff();
        co_await std::move(off);
        co_return;
    }
    UserModel *user = rootModels().user;
    if (!user)
        co_return;
    m_guestOverlay = new LoadingOverlay(this);
    spawnGuarded(m_guestOverlay->show());
    std::exception_ptr failure;
    bool failed = false;
    bool started = false;
    // The callbacks only record the outcome in this coroutine's locals, which stay alive in its
    // frame while it is suspended on the session. The follow-up runs after the await, where the
    // guard can be checked first.
    QCoro::Task<> session = startGuestSession(
        *user,
        [&failure, &failed](std::exception_ptr error) {
            failure = error;
            failed = true;
        },
        [&started] { started = true; });
    co_await std::move(session);
    if (!self)
        co_return;
    if (started) {
        QCoro::Task<> after = afterTrialStarted(fromConnect);
        co_await std::move(after);
        if (!self)
            co_return;
    } else if (failed) {
        QCoro::Task<> failedPath = trialFailed(failure);
        co_await std::move(failedPath);
        if (!self)
            co_return;
    } else if (m_guestOverlay) {
        // Neither callback ran, so there is no result to show, but the overlay must still be
        // cleared to let the next trial start.
        m_guestOverlay->dismiss();
        m_guestOverlay = nullptr;
    }
}

QCoro::Task<> GuestModeOffer::pickFreeRegion()
{
    const ResumeGuard self(this);
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (!nodes)
        co_return;
    QCoro::Task<> load = nodes->loadNodes();
    co_await std::move(load);
    if (!self)
        co_return;
    // The load takes time, so the state is read afresh: a location chosen meanwhile, or a region
    // test under way, takes precedence over the automatic pick.
    if (!nodes || nodes->selection || nodes->regionTestRunning)
        co_return;
    const RegionGroups free = nodes->nodesByType.value(QStringLiteral("free"));
    if (free.isEmpty())
        co_return;
    // The emptiness check above is what allows first() here, as it needs at least one region.
    const QString region = free.regions().first();
    const QList<NodePtr> *members = free.find(region);
    QCoro::Task<> choice
        = nodes->selectRegion(QStringLiteral("free"), region, members ? *members : QList<NodePtr> {}, true);
    co_await std::move(choice);
}

QCoro::Task<> GuestModeOffer::afterTrialStarted(bool fromConnect)
{
    const ResumeGuard self(this);
    // A QCoro task starts running when it is called, so the node load is already under way while
    // the setting is stored.
    QCoro::Task<> regions = pickFreeRegion();
    if (PrefsStore *store = prefs())
        spawnGuarded(store->setBool(kGuestSetting, true));
    // A trial started from the connect control must wait for the region, because the press that
    // follows needs a selected node and would otherwise end in the no-location dialog. From
    // elsewhere the pick may finish in the background behind the success dialog.
    if (fromConnect) {
        co_await std::move(regions);
        if (!self)
            co_return;
    } else {
        spawnGuarded(std::move(regions));
    }
    if (!self)
        co_return;
    if (m_guestOverlay)
        m_guestOverlay->dismiss();
    m_guestOverlay = nullptr;
    // Logged before the page check, so a started trial is counted even when the page has gone;
    // value is 1 here and 0 in trialFailed.
    logEvent(QStringLiteral("guest_mode"), { { QStringLiteral("value"), 1 } });
    if (!pageLive())
        co_return;
    if (fromConnect) {
        // Goes straight to toggleConnection, so the tap's debounce and may-connect rule do not
        // apply and the connection itself stands in for the success dialog.
        QCoro::Task<> toggle = m_page->connectFlow()->toggleConnection();
        co_await std::move(toggle);
        co_return;
    }
    auto *state = new PopupDialogState;
    state->setHeaderView(QStringLiteral("GuestSuccessIcon"));
    state->setTitle(translated(QStringLiteral("guest_mode_success_title")));
    state->setMessage(remoteOrTranslated("guest_mode_success_msg"));
    Q_EMIT dialogShown(QStringLiteral("success"), state->message());
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    co_await std::move(shown);
}

QCoro::Task<> GuestModeOffer::trialFailed(std::exception_ptr error)
{
    const ResumeGuard self(this);
    // Cleared before the dialog opens, so the overlay does not cover it and a new trial is not
    // blocked while it waits for an answer.
    if (m_guestOverlay)
        m_guestOverlay->dismiss();
    m_guestOverlay = nullptr;
    const QString reason = error ? TracedException::textOf(error) : QString();
    // The server says this visitor's trials are spent, so the trial is marked as used just as
    // after a success. With the repeat switch off, the next offer then skips the sheet; other
    // failures leave it available.
    if (reason == QLatin1String("over limit guest")) {
        if (PrefsStore *store = prefs())
            spawnGuarded(store->setBool(kGuestSetting, true));
    }
    logEvent(
        QStringLiteral("guest_mode"), { { QStringLiteral("value"), 0 }, { QStringLiteral("type"), reason } });
    if (!pageLive())
        co_return;
    QPointer<Router> page(context());
    AccountRequiredState *state
        = accountChoiceDialog(translated(QStringLiteral("guest_mode_failed_title")), failureMessage(reason));
    state->setHeaderView(QStringLiteral("ErrorImage"));
    state->setTitleColor(AppTheme::failureRed());
    Q_EMIT dialogShown(QStringLiteral("failed"), state->message());
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("GuestChoiceDialog"), state);
    const QVariant result = co_await std::move(shown);
    if (!self)
        co_return;
    followAccountChoice(result, page);
}

QCoro::Task<> GuestModeOffer::showTrialOff()
{
    const ResumeGuard self(this);
    PopupDialogState *state = errorDialog(translated(QStringLiteral("guest_mode_off_title")));
    // Remote text wins over the translation here, whereas failureMessage uses the translation
    // alone for the same key.
    state->setMessage(remoteOrTranslated("guest_mode_off_msg"));
    Q_EMIT dialogShown(QStringLiteral("off"), state->message());
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    co_await std::move(shown);
}
