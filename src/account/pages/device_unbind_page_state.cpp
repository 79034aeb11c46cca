/*
 * Backs the list of an account's devices and the removal of one of them. The list model holds
 * plain maps and works out the shown texts on request; the page state fills it, first from the
 * route arguments and later from a user refresh. A removal then splits on whether a login callback
 * was passed: with one, the token id goes to that callback; without one, it goes through the user
 * model once no user request is in flight. Both ways wait in coroutines, so afterwards the code
 * checks that the page still exists and finds the row again by id.
 */
#include "account/pages/device_unbind_page_state.h"

#include "account/user_model.h"
#include "api/api_service.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/root_models.h"

std::chrono::milliseconds DeviceUnbindPageState::markPollInterval { 100 };

namespace {
const QString kUserStatus = QStringLiteral("user_status");

// Missing and null values both come out as a null string; callers that need to tell them from an
// empty text ask has() first.
QString field(const QVariantMap &device, const char *key)
{
    const QVariant value = device.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

bool has(const QVariantMap &device, const char *key)
{
    const QVariant value = device.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull();
}

QVariantList devicesOf(const QJsonArray &tokens)
{
    QVariantList out;
    for (const QJsonValue &entry : tokens) {
        if (entry.isObject())
            out << entry.toObject().toVariantMap();
    }
    return out;
}

// The callback and id are taken by value and so live in the coroutine frame. The login can then go
// on if the page, which owns the original callback, is destroyed during the wait.
QCoro::Task<> awaitLogin(RoutePendingTextCallback login, QString tid)
{
    QCoro::Task<> attempt = login(tid);
    co_await std::move(attempt);
}
} // namespace

int DeviceUnbindList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString DeviceUnbindList::lastUsedText(const QVariantMap &device)
{
    const std::optional<QDateTime> parsed = has(device, "last_used")
        ? parseServerTime(std::optional<QString>(field(device, "last_used")))
        : std::nullopt;
    const QDateTime floor(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    // A parsed time before 2000 counts as unknown: one in 1970 picks the unavailable text,
    // although the formatted time is still passed in.
    const bool known = parsed && parsed->isValid() && *parsed >= floor;
    const QString shown = parsed && parsed->isValid()
        ? parsed->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        : QString();
    return translated(
        known ? QStringLiteral("device_last_used") : QStringLiteral("device_last_used_unavailable"),
        { { QStringLiteral("last_used"), shown } });
}

QVariant DeviceUnbindList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap &device = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return field(device, "id");
    case NameRole:
        return has(device, "device_name") ? field(device, "device_name")
                                          : translated(QStringLiteral("unknown_device"));
    case ModelRole:
        return field(device, "device_model");
    case PlatformRole:
        return has(device, "platform")
            ? translated(field(device, "platform")) + QLatin1Char(' ') + field(device, "device_os_version")
            : QString();
    case LastUsedRole:
        return lastUsedText(device);
    case CurrentRole:
        // Without the presence check, a row lacking this field would match an empty device id.
        return has(device, "device") && field(device, "device") == AppValues::deviceId();
    case LoadingRole:
        return device.value(QStringLiteral("loading")).toBool();
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceUnbindList::roleNames() const
{
    return { { IdRole, "tokenId" }, { NameRole, "deviceName" }, { ModelRole, "deviceModel" },
        { PlatformRole, "platformLine" }, { LastUsedRole, "lastUsed" }, { CurrentRole, "current" },
        { LoadingRole, "loading" } };
}

void DeviceUnbindList::reset(const QVariantList &devices)
{
    // The maps are replaced whole, so a loading flag set by setLoading is gone unless the new map
    // carries one.
    beginResetModel();
    m_rows.clear();
    for (const QVariant &device : devices)
        m_rows << device.toMap();
    endResetModel();
}

void DeviceUnbindList::setLoading(int row, bool loading)
{
    // Accepts the -1 that rowOf returns for a row that vanished during a wait; removeRow does the
    // same.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].insert(QStringLiteral("loading"), loading);
    Q_EMIT dataChanged(index(row), index(row), { LoadingRole });
}

int DeviceUnbindList::rowOf(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (field(m_rows.at(i), "id") == id)
            return i;
    }
    return -1;
}

void DeviceUnbindList::removeRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

// The first dependenciesChanged waits for the event loop, which leaves the creator time to call
// setUserModel. A model set after that turn is used, but its changes are not listened to.
DeviceUnbindPageState::DeviceUnbindPageState(Router *router, UnbindArgs args, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_args(std::move(args))
    , m_devices(this)
{
    m_devices.reset(m_args.tokens.value_or(QVariantList {}));
    m_markPoll.setParent(this);
    connect(&m_markPoll, &QTimer::timeout, this, &DeviceUnbindPageState::sampleMark);
    m_markPoll.start(markPollInterval);
    sampleMark();
    // The first look once the page is in place.
    QTimer::singleShot(0, this, [this] {
        if (UserModel *user = userModel())
            connect(user, &UserModel::changed, this, &DeviceUnbindPageState::dependenciesChanged,
                Qt::UniqueConnection);
        dependenciesChanged();
    });
}

void DeviceUnbindPageState::setUserModel(UserModel *user)
{
    m_userModel = user;
}

void DeviceUnbindPageState::setAnalytics(AnalyticsService *analytics)
{
    m_analytics = analytics;
}

UserModel *DeviceUnbindPageState::userModel() const
{
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

QString DeviceUnbindPageState::text(const QString &key) const
{
    return translated(key);
}

// The in-flight mark is polled and turned into a signal when it flips. No user model, no API or no
// entry in the map all read as not running.
void DeviceUnbindPageState::sampleMark()
{
    UserModel *user = userModel();
    ApiService *api = user ? user->api() : nullptr;
    const bool running = api && api->inFlight().value(kUserStatus, false);
    if (running == m_requestRunning)
        return;
    m_requestRunning = running;
    Q_EMIT requestRunningChanged();
}

// Arms one refresh per change from signed out to signed in. A page opened while signed in counts
// too, since m_wasSignedIn starts false. The pending flag stays set while shouldFetch refuses, so
// a later user change tries again.
void DeviceUnbindPageState::dependenciesChanged()
{
    if (limitFlow())
        return;
    UserModel *user = userModel();
    const bool signedIn = user && user->isSignedIn();
    m_refreshPending = m_refreshPending || (!m_wasSignedIn && signedIn);
    m_wasSignedIn = signedIn;
    if (!signedIn) {
        QPointer<Router> context = m_router;
        // Opens the dialog on a later event loop turn, outside the signal handler that may have
        // led here; the timer is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [context] { spawnGuarded(showAccountRequiredDialog(context, true)); });
        return;
    }
    ApiService *api = user->api();
    ShouldFetchOptions ask;
    ask.respectServerTime = false;
    if (!m_refreshPending || m_refreshRunning || !api || !api->shouldFetch(kUserStatus, ask))
        return;
    // Set before the request starts, so a user change raised while it runs stops at the check
    // above instead of starting a second one.
    m_refreshRunning = true;
    QPointer<DeviceUnbindPageState> self(this);
    UserModel::RefreshOptions options;
    options.devices = true;
    options.onDone = [self](const std::optional<User> &refreshed) {
        if (self && refreshed && self->m_router && self->m_router->isMounted())
            self->m_devices.reset(devicesOf(refreshed->tokens));
    };
    options.onError = [self](std::exception_ptr error) {
        if (self)
            spawnGuarded(self->showUnbindMessage(error, true));
    };
    // The lambda captures nothing and takes its state as parameters, because those are copied into
    // the coroutine frame; captures would be gone with the temporary lambda once the coroutine
    // suspends.
    spawnGuarded([](QPointer<DeviceUnbindPageState> self, QPointer<UserModel> user,
                     UserModel::RefreshOptions options) -> QCoro::Task<> {
        if (!user)
            co_return;
        QCoro::Task<> refresh = user->refreshUser(std::move(options));
        co_await std::move(refresh);
        if (!self)
            co_return;
        // Reached whichever callback ran, so a refresh that reported an error is not repeated
        // until the user signs out and in again.
        self->m_refreshPending = false;
        self->m_refreshRunning = false;
        self->sampleMark();
    }(self, user, std::move(options)));
    sampleMark();
}

void DeviceUnbindPageState::unbind(int row)
{
    spawnGuarded(unbindFlow(row));
}

void DeviceUnbindPageState::logUnbind()
{
    AnalyticsService *analytics
        = m_analytics ? m_analytics : ServiceRegistry::instance().find<AnalyticsService>();
    if (analytics)
        analytics->logEvent(QStringLiteral("device_unbind"),
            { { QStringLiteral("type"),
                limitFlow() ? QStringLiteral("max reached") : QStringLiteral("user action") } });
}

QCoro::Task<> DeviceUnbindPageState::unbindFlow(int row)
{
    if (row < 0 || row >= m_devices.count())
        co_return;
    const QVariantMap &device = m_devices.at(row);
    if (device.value(QStringLiteral("loading")).toBool())
        co_return;
    // Copied before the wait, because the row number may be stale afterwards: if a reset moves the
    // device from row 2 to row 1, rowOf(id) still finds it.
    const QString id = field(device, "id");
    const ResumeGuard self(this);
    logUnbind();
    if (limitFlow()) {
        m_devices.setLoading(row, true);
        QCoro::Task<> attempt = awaitLogin(*m_args.login, id);
        co_await std::move(attempt);
        if (!self)
            co_return;
        if (self && m_router && m_router->isMounted())
            m_devices.setLoading(m_devices.rowOf(id), false);
        co_return;
    }
    UserModel *user = userModel();
    // The polled flag can be about one interval old, 100 ms by default, so it is read afresh
    // before deciding.
    sampleMark();
    // A removal is never sent while another user request holds the mark.
    if (!user || m_requestRunning)
        co_return;
    m_devices.setLoading(row, true);
    std::optional<std::exception_ptr> failure;
    bool done = false;
    UserModel::RemoveTokenOptions options;
    // Both callbacks write to locals of this coroutine by reference, so they must not run after
    // the awaited removal has finished.
    options.onDone = [&done](const User &) { done = true; };
    options.onError = [&failure](std::exception_ptr error) { failure = error; };
    QPointer<UserModel> users(user);
    QCoro::Task<> removal = user->removeDeviceToken(id, std::move(options));
    co_await std::move(removal);
    if (!self)
        co_return;
    sampleMark();
    const bool mounted = m_router && m_router->isMounted();
    if (done) {
        if (!mounted)
            co_return;
        m_devices.removeRow(m_devices.rowOf(id));
        if (users && users->user()) {
            User current = *users->user();
            // Counted after removeRow, so with three rows and one removed the user gets 2. The
            // user is copied, changed, set and then announced.
            current.deviceCount = m_devices.count();
            users->setUser(current);
            users->notifyListeners();
        }
        co_return;
    }
    if (mounted)
        m_devices.setLoading(m_devices.rowOf(id), false);
    if (failure && mounted) {
        QCoro::Task<> shown = showUnbindMessage(*failure);
        co_await std::move(shown);
        if (!self)
            co_return;
    }
}

// With leave set, the title is empty, the message is the exception's text (empty for a null
// error), and the page is popped afterwards. Otherwise the dialog gets the unbind title and keeps
// the message errorDialog gave it.
QCoro::Task<> DeviceUnbindPageState::showUnbindMessage(std::exception_ptr error, bool leave)
{
    if (!m_router || !m_router->isMounted())
        co_return;
    const ResumeGuard self(this);
    PopupDialogState *state
        = errorDialog(leave ? QString() : translated(QStringLiteral("unbind_error_title")));
    if (leave)
        state->setMessage(error ? TracedException::textOf(error) : QString());
    Q_EMIT messageShown(state->property("title").toString(), state->message());
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    co_await std::move(shown);
    if (!self)
        co_return;
    // Checked again because the router or the route stack may have changed while the dialog was
    // open.
    if (leave && self && m_router && m_router->isMounted() && m_router->canPop())
        m_router->pop();
}
