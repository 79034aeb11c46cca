/*
 * Decides whether a newer release should be offered, shows the offer and follows up on the answer.
 * A check sets a running mark in RemoteConfig, waits for a root route, may refresh the
 * configuration and lets offerFor compare versions. An offer goes out through DialogHost, and
 * showUpdateResult sends an accepted one to the browser for a store build or to the in-app
 * download otherwise. A forced offer leads back into a new check, so the two coroutines call each
 * other. The mark is shared state: a check that finds it set returns at once.
 */
#include "content/pages/update_check.h"

#include "api/config_consts.h"
#include "api/remote_config.h"
#include "api/request_signer.h"
#include "content/link_opener.h"
#include "content/pages/update_dialog_body_state.h"
#include "content/version_compare.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/open_route.h"

#include <QCoroTimer>
#include <QHash>

namespace {
const QString kUpdating = QStringLiteral("isUpdating");

struct Process
{
    // Empty until the first isStoreBuild call, then fixed until resetForTests.
    std::optional<bool> storeBuild;
};

Process &process()
{
    static Process p;
    return p;
}

// A missing, null or empty entry gives the fallback, so an empty "version" reads as "0" in
// offerFor.
QString infoText(const QString &key, const QString &fallback = {})
{
    const QVariant value = RemoteConfig::updateInfo().value(key);
    const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
    return text.isEmpty() ? fallback : text;
}

// A route context can exist without being mounted; dialogs need both, so this is asked again after
// waits.
bool contextMounted()
{
    Router *router = rootRouteContext();
    return router && router->isMounted();
}

void logEvent(const QString &name)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name);
}

// Takes the address by value: the task is spawned, not awaited, and its frame must hold its own
// copy.
QCoro::Task<> openInBrowser(QString url)
{
    LinkOptions options;
    options.type = QStringLiteral("launch_url_update");
    QCoro::Task<bool> opened = openLink(url, std::move(options));
    co_await std::move(opened);
}

// Clears the running mark however a check ends, unless told to keep it.
struct UpdatingMark
{
    bool keep = false;
    ~UpdatingMark()
    {
        if (!keep)
            RemoteConfig::setUpdating(false);
    }
};
} // namespace

UpdateCheck::Timing &UpdateCheck::timing()
{
    static Timing t;
    return t;
}

// Both the bundle id and the install channel must match one entry: "com.korvinet.macos" with
// "macappstore" is a store build, with "korvinet" it is not. An unlisted id gives false.
bool UpdateCheck::isStoreBuild()
{
    if (!process().storeBuild) {
        static const QHash<QString, QString> stores {
            { QStringLiteral("net.korvjs.appstore"), QStringLiteral("appstore") },
            { QStringLiteral("com.korvinet.app"), QStringLiteral("googleplay") },
            { QStringLiteral("com.korvinet.store"), QStringLiteral("googleplay") },
            { QStringLiteral("com.korvinet.macos"), QStringLiteral("macappstore") },
            { QStringLiteral("com.tesmo.appstore"), QStringLiteral("tesmo_appstore") },
            { QStringLiteral("com.tesmo.app"), QStringLiteral("googleplay") },
        };
        const auto store = stores.constFind(AppValues::bundleId());
        process().storeBuild = store != stores.constEnd() && *store == AppValues::installChannel();
    }
    return *process().storeBuild;
}

void UpdateCheck::resetForTests()
{
    process() = Process {};
    timing() = Timing {};
    RemoteConfig::setUpdating(false);
}

// For "manifest.plist", "de" and "2.1" the name becomes "manifest_de.plist", followed by the
// separator and "v=2.1"; English keeps the plain name.
QString UpdateCheck::downloadAddress(const QString &url, const QString &language, const QString &version)
{
    QString address = url;
    if (language != QLatin1String("en"))
        address.replace(QStringLiteral("manifest"), QStringLiteral("manifest_") + language);
    return address + querySeparator(address) + QStringLiteral("v=") + version;
}

std::optional<UpdateOffer> UpdateCheck::offerFor(const UpdateCheckOptions &options)
{
    // Ignoring the channel, or being on "korvinet", acts as "force"; other channels follow the
    // configuration, where a value other than "check" or "force" means no offer.
    const QString type = !options.respectChannel || AppValues::installChannel() == QLatin1String("korvinet")
        ? QStringLiteral("force")
        : configValue(QStringLiteral("update_all_channel"));
    const QString released = infoText(QStringLiteral("version"), QStringLiteral("0"));
    // A manual check may be announced a different version; without one it uses the released
    // version.
    const QString version
        = options.manual ? infoText(QStringLiteral("manual_check_version"), released) : released;
    const QString installed = AppValues::appVersion();
    if (!isNewerVersion(version, installed)
        || (type != QLatin1String("check") && type != QLatin1String("force")))
        return std::nullopt;
    UpdateOffer offer;
    offer.version = version;
    offer.text = translated(QStringLiteral("has_update"),
        { { QStringLiteral("new_version"), version },
            { QStringLiteral("message"), infoText(QStringLiteral("message")) } });
    // Type "check" offers but never forces. Under "force", installed 1.0 with force_version 1.1 is
    // forced, while installed 1.1 may still decline.
    offer.forced = isNewerVersion(infoText(QStringLiteral("force_version"), QStringLiteral("0")), installed)
        && type == QLatin1String("force");
    offer.url = downloadAddress(infoText(QStringLiteral("url")), LocaleModel::instance().language(), version);
    return offer;
}

QCoro::Task<> UpdateCheck::checkForUpdate(UpdateCheckOptions options)
{
    if (RemoteConfig::updateInfo().value(kUpdating).toBool())
        co_return;
    RemoteConfig::setUpdating(true);
    // Declared right after the mark is set, so an early return or an exception clears it too.
    UpdatingMark mark;
    const Timing wait = timing();
    // With the default timing this waits up to 60 times 500 ms, 30 seconds in total; if no route
    // appears, the mounted test further down ends the check.
    for (int i = 0; i < wait.contextPolls && !rootRouteContext(); ++i)
        co_await QCoro::sleepFor(wait.contextPoll);
    auto *overlay = new LoadingOverlay;
    // The overlay handle lives as long as this check.
    std::unique_ptr<LoadingOverlay> overlayOwner(overlay);
    if (options.manual && contextMounted())
        spawnGuarded(overlay->show());
    try {
        if (options.refreshConfig) {
            RemoteConfig::FetchOptions fetch;
            fetch.interval = wait.configInterval;
            QCoro::Task<RemoteConfig::FetchResult> refreshed = RemoteConfig::fetchRemoteConfig(fetch);
            co_await std::move(refreshed);
        }
    } catch (...) {
        // The configuration held so far decides.
    }
    // The waits above may have outlasted the route, so it is tested before anything is shown.
    if (!contextMounted()) {
        overlay->dismiss();
        co_return;
    }
    const std::optional<UpdateOffer> offer = offerFor(options);
    if (offer) {
        // Only an automatic check pauses here, and the route can go away meanwhile, hence the
        // second mounted test.
        if (!options.manual)
            co_await QCoro::sleepFor(wait.automaticDelay);
        overlay->dismiss();
        if (!contextMounted()) {
            // Left set on purpose: the end of an account deletion clears it.
            mark.keep = true;
            co_return;
        }
        auto *state = new PopupDialogState;
        state->setHeaderView(QStringLiteral("UpdateDialogIcon"));
        state->setTitle(translated(QStringLiteral("update_title")));
        state->setMessage(offer->text);
        state->setParagraphAlignment(Qt::AlignLeft);
        state->setDismissLabel(translated(QStringLiteral("update_button")));
        QCoro::Task<QVariant> shown
            = DialogHost::instance().show(QStringLiteral("PopupDialog"), state, !offer->forced);
        const QVariant result = co_await std::move(shown);
        // Without this, the destructor would run after the follow-up and could clear the mark of
        // another check started in the meantime.
        mark.keep = true; // the result step clears it first thing
        // A dialog closed without a value gives an invalid QVariant, which toBool turns into
        // false: declined.
        QCoro::Task<> after = showUpdateResult(result.toBool(), *offer, options);
        co_await std::move(after);
        co_return;
    }
    overlay->dismiss();
    // An automatic check that finds nothing ends silently; only a manual one gets an answer.
    if (options.manual) {
        auto *state = new PopupDialogState;
        state->setHeaderView(QStringLiteral("NoUpdateDialogIcon"));
        state->setTitle(translated(QStringLiteral("no_update_title")));
        state->setTitleColor(QColor::fromRgba(0xFFFFC107));
        QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
        co_await std::move(shown);
    }
}

QCoro::Task<> UpdateCheck::showUpdateResult(bool accepted, UpdateOffer offer, UpdateCheckOptions options)
{
    // Must come before the repeated check below, which would otherwise find the mark set and
    // return at once.
    RemoteConfig::setUpdating(false);
    UpdateCheckOptions again = options;
    // The repeated check fetches the configuration again, so a lowered force_version can end the
    // cycle.
    again.refreshConfig = true;
    if (accepted) {
        logEvent(QStringLiteral("in_app_update"));
        if (isStoreBuild()) {
            spawnGuarded(openInBrowser(offer.url));
        } else {
            // Outside a store the package is fetched in the app, in its own dialog.
            auto *state = new UpdateDialogBodyState(translated(QStringLiteral("update_title")), offer.url);
            QCoro::Task<QVariant> dialog
                = DialogHost::instance().show(QStringLiteral("UpdateDialog"), state, !offer.forced);
            co_await std::move(dialog);
        }
    }
    // Accepted or not, a forced offer is checked again, and comes back while this build is still
    // older than force_version. A store build gets here without waiting for the browser; otherwise
    // the download dialog has closed first.
    if (offer.forced) {
        QCoro::Task<> next = checkForUpdate(again);
        co_await std::move(next);
    }
}
