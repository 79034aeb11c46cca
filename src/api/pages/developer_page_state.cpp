/*
 * Backs a diagnostics panel: it builds its row lists on demand from process-wide values and runs
 * the server switch, the app id switch and the fallback page test as coroutines. A server change
 * probes the typed host, or runs discovery when the field is blank, and a usable answer starts
 * reloadRun, which applies the app id, fetches the remote config and reloads the server data. Rows
 * are not cached, so changed() is what makes the view read them again, and a repeating timer emits
 * it while probes are pending. The panel can be destroyed during a wait, so code that resumes
 * checks a guarded pointer before touching it.
 */
#include "api/pages/developer_page_state.h"

#include "account/access_model.h"
#include "account/account_input.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/fallback_pages.h"
#include "api/pages/needle_hosts_dialog_state.h"
#include "api/remote_config.h"
#include "api/request_signer.h"
#include "api/server_discovery.h"
#include "api/translation_fetch.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/default_app_id.h"
#include "shell/network/host_found_reload.h"
#include "shell/routes/open_route.h"
#include "shell/routes/pop_route_predicate.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QVariantMap row(const QString &label, const QString &value)
{
    return { { QStringLiteral("label"), label }, { QStringLiteral("value"), value } };
}

// QVariant::toString() gives an empty string for a map or a list, so these are written as compact
// JSON, for example {"a":1}.
QString variantText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVariantMap>()
        || value.metaType() == QMetaType::fromType<QVariantList>())
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

// Starts the popup without waiting for it to close, so it can be called from plain functions and
// callbacks.
void showDialog(PopupDialogState *state)
{
    QString view = QStringLiteral("PopupDialog");
    spawnGuarded(DialogHost::instance().show(std::move(view), state));
}

// The keychain is named after the app id; the secrets follow the id in use.
QCoro::Task<> switchSecureStorage()
{
    // Registration takes no id, so callers must have set the app id before they come here.
    SecureStorage::registerForAppId();
    co_await ServiceRegistry::instance().waitFor<SecureStorage>();
}

PrefsStore *prefsStore()
{
    return ServiceRegistry::instance().find<PrefsStore>();
}

// False when the settings file could not be written.
QCoro::Task<bool> setOrRemoveSetting(QString key, std::optional<QString> value)
{
    PrefsStore *prefs = prefsStore();
    // With no store there is nothing to write. That counts as success, so a reload does not fail
    // because of it.
    if (!prefs)
        co_return true;
    // No value removes the key instead of storing an empty string.
    QCoro::Task<bool> write = value ? prefs->setString(key, *value) : prefs->remove(key);
    co_return co_await std::move(write);
}

// Waits for the root to be mounted before opening the dialog, by default with 60 polls of 500 ms,
// about 30 seconds. If it is not mounted by then, no dialog opens. The panel's shown flag plays no
// part here, because the reload may end after the panel has closed.
QCoro::Task<> showSuccessLater()
{
    const DeveloperPageState::Timing &timing = DeveloperPageState::timing();
    const bool mounted = co_await waitForRootMounted(timing.contextPolls, timing.contextPoll);
    if (!mounted)
        co_return;
    auto *state = new PopupDialogState;
    state->setHeaderView(QStringLiteral("SuccessDialogIcon"));
    state->setTitle(translated(QStringLiteral("brain_change_success_title")));
    state->setMessage(translated(QStringLiteral("brain_change_success_msg")));
    QString view = QStringLiteral("PopupDialog");
    co_await DialogHost::instance().show(std::move(view), state);
}

// One reload; it outlives the panel, which it only touches through `panel`.
QCoro::Task<> reloadRun(QPointer<DeveloperPageState> panel, QString fieldText)
{
    // The old id is kept for the rollback, and the flags below record how far the switch got, so
    // that only steps that were begun are undone.
    const QString rememberedId = AppValues::appId();
    bool appIdChanged = false;
    bool storageSwitched = false;
    bool failed = false;
    try {
        QString newId = fieldText.trimmed();
        // A field that is blank or holds only spaces means the default id, which is then also
        // written into the field.
        if (newId.isEmpty()) {
            newId = kDefaultAppId;
            if (panel)
                panel->setAppIdText(newId);
        }
        // With an unchanged id the theme, the keychain and the saved setting are left alone, but
        // the rest of the reload still runs.
        if (newId != AppValues::appId()) {
            AppValues::setAppId(newId);
            resetBrandTheme();
            appIdChanged = true;
        }
        // The disconnect is started but not awaited, so the reload does not wait for the tunnel to
        // go down.
        if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
            spawnGuarded(vpn->disconnect());

        ApiService &api = ApiService::instance();
        api.clearFetchTimes();
        const RemoteConfig::FetchResult config = co_await RemoteConfig::fetchRemoteConfig();
        // The fetch reports its failure as a value. Rethrowing it leads to the same catch as any
        // thrown error, and so to the rollback.
        if (config.failed())
            std::rethrow_exception(config.error);
        // The keychain and the saved id change only after the config was fetched under the new id,
        // so a failed fetch leaves both as they were.
        if (appIdChanged) {
            // Set before the wait, so that a throw in the middle of the switch still makes the
            // rollback switch back.
            storageSwitched = true;
            QCoro::Task<> storage = switchSecureStorage();
            co_await std::move(storage);
            const QString id = AppValues::appId();
            // The default id is saved as no entry at all; any other id is stored as it is.
            QCoro::Task<bool> app = setOrRemoveSetting(
                QStringLiteral("app"), id == kDefaultAppId ? std::nullopt : std::optional<QString>(id));
            // Unsaved, the next launch would come back under the old id.
            if (!co_await std::move(app))
                throw TracedException(QStringLiteral("the app id setting could not be saved"));
        }

        HostFoundReload reload;
        // Every failure of the user refresh is the reload's, a refused session included.
        reload.user.signOutOnAnyFailure = true;
        reload.user.refreshCheckIn = true;
        reload.clearModeTips = true;
        QCoro::Task<> data = reloadServerData(std::move(reload));
        co_await std::move(data);

        // Without a current router the navigation is skipped and the reload still counts as a
        // success.
        if (Router *router = rootNavigatorKey().currentRouter()) {
            OpenRouteOptions home;
            home.go = true;
            openRoute(QStringLiteral("home"), router, home);
            router->popUntil(popRoutePredicate);
        }
        // Spawned, not awaited: the wait for the root can be long and would keep the panel busy,
        // and a failure to show the dialog must not roll back a finished reload.
        spawnGuarded(showSuccessLater());
    } catch (...) {
        debugLog(TracedException::textOf(std::current_exception()));
        // Only a flag is set here, since C++ does not allow co_await inside a catch handler and
        // the rollback has to wait for the keychain.
        failed = true;
    }
    if (failed) {
        if (appIdChanged) {
            // The id goes back first, because the keychain switch below follows the id in use.
            AppValues::setAppId(rememberedId);
            resetBrandTheme();
            // The secrets stay in the keychain of the id that is in use again.
            if (storageSwitched) {
                QCoro::Task<> storage = switchSecureStorage();
                co_await std::move(storage);
            }
        }
        if (panel)
            panel->showBrainFailure(QStringLiteral("brain_app_invalid"));
    }
    if (panel)
        panel->endBusy();
}

} // namespace

// One instance shared by the whole process and handed out by reference, so a changed value applies
// wherever it is read next.
DeveloperPageState::Timing &DeveloperPageState::timing()
{
    static Timing t;
    return t;
}

DeveloperPageState::DeveloperPageState(QObject *parent)
    : QObject(parent)
    , m_serverText(currentApiHost())
    , m_appIdText(AppValues::appId())
{
    m_vpn = ServiceRegistry::instance().find<VpnModel>();
    m_prefs = prefsStore();
    m_repaintTimer.setSingleShot(false);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] {
        // The last tick emits once more after stopping, so the view draws the finished probes and
        // sees repaintRunning as false.
        if (!anyProbePending()) {
            m_repaintTimer.stop();
            Q_EMIT changed();
            return;
        }
        // While the panel is hidden the timer keeps ticking without drawing, so repainting goes on
        // by itself once it is shown again.
        if (m_shown)
            repaint();
    });
    if (m_vpn) {
        QPointer<DeveloperPageState> self(this);
        QPointer<VpnModel> vpn = m_vpn;
        // The lambda captures nothing and takes its pointers as parameters. Parameters are copied
        // into the coroutine frame, while captures would live in the lambda object, which is gone
        // after this statement although the coroutine may still be waiting.
        spawnGuarded([](QPointer<DeveloperPageState> self, QPointer<VpnModel> vpn) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> request = vpn->getTunnelVersion();
            const std::optional<QString> version = co_await std::move(request);
            // The panel may be gone when the answer comes, and without a version the "Core" row
            // stays at "N/A".
            if (self && version) {
                self->m_tunnelVersion = *version;
                Q_EMIT self->changed();
            }
        }(self, vpn));
    }
    // Started without looking for pending probes: if there are none, the first tick stops it
    // again, after 3 seconds by default.
    startProbeRepaintTimer();
}

DeveloperPageState::~DeveloperPageState()
{
    m_repaintTimer.stop();
}

// The text fields have a signal of their own, so typing does not make the view rebuild the row
// lists, which listen to changed(). An equal text emits nothing, which keeps a two-way binding
// from looping.
void DeveloperPageState::setServerText(const QString &text)
{
    if (m_serverText == text)
        return;
    m_serverText = text;
    Q_EMIT fieldsChanged();
}

void DeveloperPageState::setAppIdText(const QString &text)
{
    if (m_appIdText == text)
        return;
    m_appIdText = text;
    Q_EMIT fieldsChanged();
}

void DeveloperPageState::setNeedleUrlText(const QString &text)
{
    if (m_needleUrlText == text)
        return;
    m_needleUrlText = text;
    Q_EMIT fieldsChanged();
}

// The flag decides whether dialogs may open and whether the timer repaints. The signal also brings
// the rows up to date after a time in which they were not redrawn.
void DeveloperPageState::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT changed();
}

void DeveloperPageState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

// Public because reloadRun is a free function and cannot reach the private setBusy().
void DeveloperPageState::endBusy()
{
    setBusy(false);
}

void DeveloperPageState::setNeedleBusy(bool busy)
{
    if (m_needleBusy == busy)
        return;
    m_needleBusy = busy;
    Q_EMIT changed();
}

QString DeveloperPageState::serverHint() const
{
    // constFirst() needs a list that is not empty, hence the test.
    return activeHosts().isEmpty() ? QString() : activeHosts().constFirst();
}

QString DeveloperPageState::text(const QString &key, const QString &fallback) const
{
    // An empty fallback is passed on as no fallback, not as an empty default text.
    return translated(key, fallback.isEmpty() ? std::nullopt : std::optional<QString>(fallback));
}

QVariantList DeveloperPageState::infoRows() const
{
    const QString guid = AppValues::deviceContext().systemGuid;
    return {
        row(QStringLiteral("Core"), m_tunnelVersion.isEmpty() ? QStringLiteral("N/A") : m_tunnelVersion),
        row(QStringLiteral("Bundle ID"), AppValues::bundleId()),
        row(QStringLiteral("Build Number"), AppValues::buildNumber()),
        row(QStringLiteral("Default App"), kDefaultAppId),
        row(QStringLiteral("App"), AppValues::appId()),
        row(QStringLiteral("Channel"), AppValues::installChannel()),
        row(QStringLiteral("Source"), AppValues::installSource()),
        row(QStringLiteral("Device"), AppValues::deviceId()),
        row(QStringLiteral("Native Device UUID"), guid),
        row(QStringLiteral("Native Device UUID md5"), md5Hex(guid)),
    };
}

QVariantList DeveloperPageState::networkRows() const
{
    // One time is used for all rows, so their ages are measured from the same moment.
    const QDateTime now = Clock::now();
    const VpnModel *vpn = m_vpn;
    // The detected country does not come from the VPN model, so it is the one row left without it.
    if (!vpn) {
        return { row(QStringLiteral("Detected Country"), NodeModel::detectedCountry()) };
    }
    return {
        row(QStringLiteral("IP"), vpn->freshIp()),
        row(QStringLiteral("IP Source"), sourceText(vpn->ipSource, vpn->ipDetectedAt, now)),
        row(QStringLiteral("ISP"), vpn->freshIsp()),
        row(QStringLiteral("ISP Keyword"), vpn->freshIspKeyword()),
        row(QStringLiteral("ISP Source"), sourceText(vpn->ispSource, vpn->ispAt, now)),
        row(QStringLiteral("Detected Country"), NodeModel::detectedCountry()),
        row(QStringLiteral("Country Source"), sourceText(vpn->countrySource, vpn->countryAt, now)),
    };
}

QVariantList DeveloperPageState::clipboardRows() const
{
    // QMap iterates in key order, so the rows keep their places from one repaint to the next.
    QVariantList rows;
    const QMap<QString, QString> params = AppValues::installLinkParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        rows << row(it.key(), it.value());
    return rows;
}

QVariantList DeveloperPageState::deviceRows() const
{
    QVariantList rows;
    const QVariantMap info = AppValues::deviceContext().deviceInfoData;
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        rows << row(it.key(), variantText(it.value()));
    return rows;
}

QVariantList DeveloperPageState::probeRows() const
{
    QVariantList rows;
    const ProbeResults &results = probeResults();
    for (const QString &host : results.hosts()) {
        const std::optional<ProbeRecord> record = results.value(host);
        // A host without a record has nothing to show and gets no row.
        if (!record)
            continue;
        // Status 0 means that the probe is still running, so its duration is left blank. A
        // finished one that took 120 gives "120ms".
        rows << QVariantMap { { QStringLiteral("host"), host },
            { QStringLiteral("start"), record->start.toLocalTime().toString(kTimeFormat) },
            { QStringLiteral("duration"),
                record->status != 0 ? QString::number(record->duration) + QStringLiteral("ms") : QString() },
            { QStringLiteral("status"), record->status } };
    }
    return rows;
}

QVariantList DeveloperPageState::hostRows(const QStringList &hosts, bool needle) const
{
    QVariantList rows;
    for (const QString &host : hosts) {
        const std::optional<ProbeRecord> record = probeResults().value(host);
        // A row spins for either of two reasons: its probe is pending, or its URL is in a running
        // fallback page test. A host with no record spins only in the second case.
        const bool spinning = (record && record->status == 0) || m_urlsUnderTest.contains(host);
        rows << QVariantMap { { QStringLiteral("text"), host }, { QStringLiteral("spinning"), spinning },
            { QStringLiteral("needle"), needle } };
    }
    return rows;
}

QVariantList DeveloperPageState::activeHostRows() const
{
    return hostRows(activeHosts(), false);
}

QVariantList DeveloperPageState::activeNeedleRows() const
{
    return hostRows(activeNeedleUrls(), true);
}

QVariantList DeveloperPageState::defaultHostRows() const
{
    return hostRows(defaultHubHosts(), false);
}

QVariantList DeveloperPageState::defaultNeedleRows() const
{
    return hostRows(defaultNeedleUrls(), true);
}

QVariantList DeveloperPageState::channelSections() const
{
    QVariantList sections;
    const QHash<QString, QStringList> hubs = channelDefaultHubs();
    // QHash has no fixed order; sorting the keys keeps the sections from changing places between
    // repaints.
    QStringList keys = hubs.keys();
    keys.sort();
    for (const QString &key : keys)
        sections << QVariantMap { { QStringLiteral("name"), key },
            { QStringLiteral("hosts"), hostRows(hubs.value(key), false) } };
    return sections;
}

QString DeveloperPageState::channelLine() const
{
    const QString channel = AppValues::installChannel();
    // The placeholder is filled in after the lookup: a translation "Channel: {{channel}}" with
    // channel "beta" gives "Channel: beta". The fallback text already contains the channel.
    return translated(QStringLiteral("app_channel"), QStringLiteral("Channel ==> ") + channel)
        .replace(QStringLiteral("{{channel}}"), channel);
}

QString DeveloperPageState::sourceText(
    const QString &source, const std::optional<QDateTime> &at, const QDateTime &now)
{
    if (!at || !at->isValid())
        return source;
    // A time that lies after `now` counts as age 0, so a clock that was set back gives no negative
    // age. The age is then cut down to its largest whole unit: 59 gives "59s", 7199 gives "1h"
    // (7199 / 3600 = 1) and 86400 gives "1d".
    const qint64 seconds = std::max<qint64>(0, at->secsTo(now));
    QString age;
    if (seconds >= 86400)
        age = QString::number(seconds / 86400) + QStringLiteral("d");
    else if (seconds >= 3600)
        age = QString::number(seconds / 3600) + QStringLiteral("h");
    else if (seconds >= 60)
        age = QString::number(seconds / 60) + QStringLiteral("m");
    else
        age = QString::number(seconds) + QStringLiteral("s");
    return source + QStringLiteral(" · ") + at->toLocalTime().toString(kTimeFormat) + QStringLiteral(" (")
        + age + QStringLiteral(" ago)");
}

// Looks for {"error": {"message": "text"}}. Any other shape gives nullopt, which callers take as
// nothing to report, while an empty string is still returned as a message.
std::optional<QString> DeveloperPageState::errorMessageOf(const QJsonObject &result)
{
    const QJsonValue error = result.value(QStringLiteral("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

bool DeveloperPageState::anyProbePending()
{
    const ProbeResults &results = probeResults();
    // Goes through all probe records, not just those of rows tested from this panel, so a probe
    // started by discovery keeps the timer running too.
    for (const QString &host : results.hosts()) {
        if (const std::optional<ProbeRecord> record = results.value(host); record && record->status == 0)
            return true;
    }
    return false;
}

void DeveloperPageState::startProbeRepaintTimer()
{
    // The interval is read at each start, so a changed timing() takes effect the next time the
    // timer is started.
    m_repaintTimer.setInterval(timing().repaintInterval);
    m_repaintTimer.start();
    Q_EMIT changed();
}

void DeveloperPageState::repaint()
{
    // A timer that is already running is left alone: starting it again would reset its countdown,
    // and frequent repaints could keep putting off the tick.
    if (!m_repaintTimer.isActive() && anyProbePending())
        startProbeRepaintTimer();
    Q_EMIT changed();
}

void DeveloperPageState::probeRowHost(const QString &host)
{
    repaint();
    QPointer<DeveloperPageState> self(this);
    // The answer may come after the panel is gone or hidden, in which case it is dropped here.
    // Otherwise the rows are redrawn for any outcome, and a dialog named after the host opens only
    // when the result carries an error message.
    spawnGuarded(ServerDiscovery::probeHost(host, [self, host](const ProbeResult &result) {
        if (!self || !self->m_shown)
            return;
        self->repaint();
        if (!result)
            return;
        if (const std::optional<QString> message = errorMessageOf(*result)) {
            PopupDialogState *state = errorDialog(host);
            state->setMessage(*message);
            showDialog(state);
        }
    }));
}

void DeveloperPageState::changeServer()
{
    // Callers in QML cannot await a task, so the work is spawned and this returns without its
    // result.
    spawnGuarded(changeServerTask());
}

QCoro::Task<> DeveloperPageState::changeServerTask()
{
    // A second press during a change does nothing. The flag is set before the first wait, so two
    // runs cannot both get past this test.
    if (m_busy)
        co_return;
    setBusy(true);
    // Members may be touched after a co_await only when this guard still holds, since the panel
    // can be destroyed in the meantime.
    const ResumeGuard self(this);
    const QString host = m_serverText.trimmed();
    // The app id is checked before any probe or discovery, so a bad one leaves the host and the id
    // in use unchanged. This early return has to release the busy flag itself.
    if (hasForbiddenChars(m_appIdText)) {
        setBusy(false);
        if (m_shown) {
            PopupDialogState *state = errorDialog(translated(QStringLiteral("brain_app_invalid")));
            state->setMessage(translated(QStringLiteral("invalid_character")));
            showDialog(state);
        }
        co_return;
    }
    // A typed host is probed on its own; a blank field goes on to discovery further down.
    if (!host.isEmpty()) {
        ProbeAnswer onAnswer = [self, host](const ProbeResult &result) {
            // An answer without "mark" does not switch the server. If it holds an error message,
            // that is shown after the wait below.
            if (!result || !result->contains(QStringLiteral("mark")))
                return;
            if (host != currentApiHost()) {
                setCurrentHost(host);
                // Saved from currentApiHost() after the switch, so the setting matches the host in
                // use.
                spawnGuarded(setOrRemoveSetting(QStringLiteral("host"), currentApiHost()));
            }
            setAppContextReady(true);
            updateHostInList();
            // If the panel is gone, the id in use is passed instead of the field's text, and the
            // reload then makes no app id switch.
            spawnGuarded(reloadRun(self, self ? self->m_appIdText : AppValues::appId()));
            // When the host is still not in the list after the update, a pinned discovery runs;
            // its callback makes the typed host current again and repeats the list update.
            if (!hostInList()) {
                DiscoveryOptions options;
                options.pinned = true;
                spawnGuarded(ServerDiscovery::discoverHosts(
                    [host] {
                        setCurrentHost(host);
                        updateHostInList();
                    },
                    std::move(options)));
            }
        };
        QCoro::Task<ProbeResult> probe = ServerDiscovery::probeHost(host, std::move(onAnswer));
        const ProbeResult result = co_await std::move(probe);
        if (!self)
            co_return;
        if (result) {
            if (const std::optional<QString> message = errorMessageOf(*result))
                showBrainFailure(*message);
        }
        setBusy(false);
        co_return;
    }

    setAppContextReady(false);
    DiscoveryOptions options;
    options.onAllFailed = [self](const QList<QJsonObject> &errors) {
        // The failures of one discovery share a single dialog, and an empty list opens none.
        if (self && !errors.isEmpty())
            self->showBrainFailure(QString(), errors);
    };
    std::function<void()> onFound = [self] {
        // A host found after the busy state has ended no longer belongs to a change in progress
        // and is ignored.
        if (!self || !self->m_busy)
            return;
        self->setServerText(currentApiHost());
        // This host was discovered, not typed, so the saved "host" entry is removed instead of
        // replaced.
        spawnGuarded(setOrRemoveSetting(QStringLiteral("host"), std::nullopt));
        spawnGuarded(reloadRun(self, self->m_appIdText));
    };
    QCoro::Task<> discovery = ServerDiscovery::discoverHosts(std::move(onFound), std::move(options));
    co_await std::move(discovery);
    if (!self)
        co_return;
    if (self)
        setBusy(false);
}

QCoro::Task<> DeveloperPageState::reloadAll()
{
    // Not a coroutine itself: it returns the task of reloadRun, which owns a copy of the field's
    // text, so later edits do not affect a reload under way.
    return reloadRun(QPointer<DeveloperPageState>(this), m_appIdText);
}

void DeveloperPageState::showBrainFailure(const QString &message, const QList<QJsonObject> &errors)
{
    if (!m_shown)
        return;
    PopupDialogState *state = errorDialog(translated(QStringLiteral("brain_change_failed_title")));
    // With a list of errors the message argument is unused and each failure becomes a paragraph.
    // Without one, the message goes through translated(), so a key such as "brain_app_invalid" can
    // be passed.
    if (errors.isEmpty()) {
        state->setMessage(translated(message));
    } else {
        QStringList paragraphs;
        for (const QJsonObject &failure : errors)
            paragraphs << failure.value(QStringLiteral("error"))
                              .toObject()
                              .value(QStringLiteral("message"))
                              .toString();
        state->setExtraParagraphs(paragraphs);
    }
    showDialog(state);
}

void DeveloperPageState::testNeedle(const QString &url)
{
    // An empty URL, which is also the default argument, becomes nullopt and so selects the form's
    // field.
    spawnGuarded(testNeedleTask(url.isEmpty() ? std::nullopt : std::optional<QString>(url)));
}

QCoro::Task<> DeveloperPageState::testNeedleTask(std::optional<QString> given)
{
    // Only the form's test sets this flag. While it runs it holds back row tests as well, but row
    // tests do not set it, so several of them can run side by side.
    if (m_needleBusy)
        co_return;
    const ResumeGuard self(this);
    const QString url = given ? given->trimmed() : m_needleUrlText.trimmed();
    // Undoes what the block below sets: the row's entry for a given URL, or both busy flags for
    // the form. It keeps its own copy of the URL, so it removes the same entry that was inserted.
    auto done = [self, given, url] {
        if (!self)
            return;
        if (given) {
            self->m_urlsUnderTest.remove(url);
            Q_EMIT self->changed();
        } else {
            self->setNeedleBusy(false);
            self->setBusy(false);
        }
    };
    if (given) {
        m_urlsUnderTest.insert(url);
        Q_EMIT changed();
    } else {
        // The form's test also takes the flag of the server change, so changeServerTask() returns
        // at once while the test runs.
        setBusy(true);
        setNeedleBusy(true);
    }
    // A blank URL ends here without a page being read, and the busy state is cleared before the
    // dialog opens.
    if (url.isEmpty()) {
        done();
        if (m_shown) {
            PopupDialogState *state = errorDialog(
                translated(QStringLiteral("needle_url_invalid_title"), QStringLiteral("Needle Test Failed")));
            state->setMessage(
                translated(QStringLiteral("needle_url_invalid_msg"), QStringLiteral("Url is required")));
            showDialog(state);
        }
        co_return;
    }
    // The read is given needleTimeout, 60 seconds by default.
    QCoro::Task<QStringList> read = FallbackPages::tryReadNeedlePage(url, timing().needleTimeout);
    const QStringList hosts = co_await std::move(read);
    if (!self)
        co_return;
    // The dialog opens for an empty host list too, so a page that yielded nothing still gives the
    // user a result.
    if (self && self->m_shown) {
        QString view = QStringLiteral("NeedleHostsDialog");
        spawnGuarded(DialogHost::instance().show(std::move(view), new NeedleHostsDialogState(url, hosts)));
    }
    done();
}
