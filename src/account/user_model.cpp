/*
 * Keeps the signed-in user in memory, in secure storage and in step with the server. The
 * constructor starts a read of the stored user, and later states come from status and token-delete
 * replies; every change of the held user goes through setUser, which updates analytics, logs, the
 * tunnel helper and the per-user lists. A session counter rises when the uid changes, and request
 * coroutines carry the value they started with, so a late reply cannot alter the next session.
 * Status and token-delete requests share one in-flight mark, lowered on success by the applying
 * coroutine and on failure by holdingUserStatus. A refused token leads from handleError through a
 * dialog to logout.
 */
#include "account/user_model.h"

#include "account/access_model.h"
#include "account/root_screen.h"
#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/dialog_presenter.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/shared_completion.h"
#include "platform/task_failure.h"
#include "platform/traced_exception.h"
#include "store/store_model.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QTimer>

namespace {
// Key of both the in-flight mark and the fetch mark of the user state. Refreshes and token
// deletions share it because both replies carry a user.
const QString kUserStatus = QStringLiteral("user_status");
// Appended to the status key for a second fetch mark, set when a refresh also asked for devices,
// so a plain refresh does not count as a fresh device list.
const QString kDeviceSuffix = QStringLiteral("_device");

QString reasonOf(const User &user)
{
    return jsonText(user.data.value(QStringLiteral("reason")));
}

// A reply the client cannot read at all: never a reason to end the session.
[[noreturn]] void throwUnreadableReply()
{
    throw TracedException(translated(QStringLiteral("unexpected_error")));
}

// The device's token id: data "token"."id" as text, "" when missing.
QString tokenIdOf(const std::optional<User> &user)
{
    if (!user)
        return {};
    const QJsonValue token = user->data.value(QStringLiteral("token"));
    if (!token.isObject())
        return {};
    return optionalJsonText(token.toObject().value(QStringLiteral("id"))).value_or(QString());
}

// The reply's "data" map; an error reply raises its ApiException.
QJsonObject replyData(const QJsonObject &reply)
{
    // Tested before "data", because an error reply without a data map would otherwise end as the
    // general unreadable-reply error and lose its own details.
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isObject())
        throwUnreadableReply();
    // A missing or null "user" passes, since requestUserStatus reads that as having no uid; a text
    // or a list in its place is rejected as unreadable.
    const QJsonValue user = data.toObject().value(QStringLiteral("user"));
    if (!user.isUndefined() && !user.isNull() && !user.isObject())
        throwUnreadableReply();
    return data.toObject();
}

// A stored record that was written by this program: a map whose "data" is a
// map (or absent: an administrator's kept roles) and whose token is a text.
bool isReadableStoredUser(const QJsonValue &value)
{
    // Runs ahead of User::fromJson in loadStoredUser, so a record of another shape is ignored
    // there and leaves the held user untouched.
    if (!value.isObject())
        return false;
    const QJsonObject json = value.toObject();
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        return false;
    const QJsonValue token = json.value(QStringLiteral("token"));
    return token.isUndefined() || token.isNull() || token.isString();
}

// A missing text becomes an invalid QVariant, which stays distinct from a text that is present but
// empty.
QVariant textOrNone(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}
} // namespace

UserModel::UserModel(QObject *parent)
    : UserModel(ServiceRegistry::instance().find<ApiService>(),
        ServiceRegistry::instance().find<PrefsStore>(), ServiceRegistry::instance().find<VpnModel>(), parent)
{ }

// The API service falls back to the global instance, while the settings and the tunnel model may
// stay null; code using those two tests them first.
UserModel::UserModel(ApiService *api, PrefsStore *prefs, VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_api(api ? api : &ApiService::instance())
    , m_prefs(prefs)
    , m_vpn(vpn)
    , m_storedLoad(std::make_unique<SharedCompletion>())
{
    QPointer<UserModel> self(this);
    // The pointer is a parameter and not a capture: a coroutine copies its parameters into its
    // frame, while the captures of this temporary lambda would be gone after the first suspension.
    spawnGuarded([](QPointer<UserModel> model) -> QCoro::Task<> {
        QCoro::Task<std::optional<User>> load = model->loadStoredUser();
        std::optional<User> loaded = co_await std::move(load);
        if (!model)
            co_return;
        // The result is stored before the completion is signalled, because waiters in
        // storedUserLoad read it as soon as they resume.
        model->m_storedResult = std::move(loaded);
        model->m_storedLoad->complete();
    }(self));
}

UserModel::~UserModel() = default;

void UserModel::setAccessModel(AccessModel *model)
{
    m_accessModel = model;
}

void UserModel::setStoreModel(StoreModel *model)
{
    m_storeModel = model;
}

AnalyticsService *UserModel::analytics() const
{
    // A service that is not found is looked up again at the next call, so one registered after
    // this model was built is still picked up.
    if (!m_analytics)
        m_analytics = ServiceRegistry::instance().find<AnalyticsService>();
    return m_analytics;
}

bool UserModel::isNewUser() const
{
    // The setting is read at the first question and then kept in memory, where setNewUser
    // overwrites it. A missing setting, or one of the wrong type, counts as false.
    if (!m_isNewUser) {
        try {
            m_isNewUser = m_prefs ? m_prefs->getBool(QStringLiteral("isNewUser")).value_or(false) : false;
        } catch (const PrefsTypeError &) {
            m_isNewUser = false;
        }
    }
    return *m_isNewUser;
}

bool UserModel::userNeverPurchased() const
{
    if (!m_userNeverPurchased) {
        try {
            m_userNeverPurchased
                = m_prefs ? m_prefs->getBool(QStringLiteral("userNeverPurchased")).value_or(false) : false;
        } catch (const PrefsTypeError &) {
            m_userNeverPurchased = false;
        }
    }
    return *m_userNeverPurchased;
}

// An account whose plan ran out still counts as signed in: with a uid of "42", a name, a token and
// the reason "not flow" this is true although the status is not "ok". A uid of "0" stands for no
// account.
bool UserModel::isSignedIn() const
{
    if (!m_user)
        return false;
    const User &user = *m_user;
    if (!user.uid || user.uid->isEmpty() || *user.uid == QLatin1String("0"))
        return false;
    if (!user.name || user.name->isEmpty() || user.token.isEmpty())
        return false;
    return jsonText(user.data.value(QStringLiteral("status"))) == QLatin1String("ok")
        || outOfPlan(reasonOf(user));
}

// The order of the tests decides: having no session comes first, then the new-user flag, then the
// plan. With type "x" and 500 ms left, timeLeft gives 0, so the kind drops to "free", and then to
// "free_purchased" unless the never-purchased flag is set. An empty type also counts as free.
QString UserModel::userKind() const
{
    if (!isSignedIn())
        return m_user ? QStringLiteral("guest") : QStringLiteral("anonymous");
    if (isNewUser())
        return QStringLiteral("new");
    QString kind;
    if (outOfPlan(reasonOf(*m_user)) || timeLeft() < std::chrono::seconds(1))
        kind = QStringLiteral("free");
    else
        kind = m_user->type.isEmpty() ? QStringLiteral("free") : m_user->type;
    if (kind == QLatin1String("free") && !userNeverPurchased())
        kind = QStringLiteral("free_purchased");
    return kind;
}

// Anything under one second is cut to zero, past end times included: 999 ms gives 0 and 1000 ms
// gives 1000. A user without an end time is measured from now to now and so has nothing left.
std::chrono::milliseconds UserModel::timeLeft() const
{
    if (!m_user)
        return std::chrono::milliseconds(0);
    const QDateTime now = Clock::now();
    const QDateTime end = m_user->endTime.value_or(now);
    if (!end.isValid())
        return std::chrono::milliseconds(0);
    const qint64 left = now.msecsTo(end);
    if (left < 1000)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(left);
}

bool UserModel::hasRole(const QString &role) const
{
    return m_user && m_user->roles.contains(role);
}

// The access model must be set before the call, as setUser checks. Enabled entries are searched
// first, so they win when an oid is in both lists.
std::optional<Access> UserModel::lookUpAccess(const QString &oid) const
{
    for (const QList<Access> *list : { &m_accessModel->enabledAccess, &m_accessModel->disabledAccess }) {
        for (const Access &access : *list) {
            if (access.oid == oid)
                return access;
        }
    }
    return std::nullopt;
}

// Fields the new state lacks are filled from the old one before the swap; comparisons and
// notifications follow it. The old uid and kind are therefore taken at the top, since userKind
// reads m_user and would give the new answer afterwards.
void UserModel::setUser(std::optional<User> newUser)
{
    const std::optional<QString> oldUid = m_user ? m_user->uid : std::nullopt;
    const std::optional<QString> newUid = newUser ? newUser->uid : std::nullopt;
    const bool uidChanged = oldUid != newUid;
    const QString oldKind = userKind();
    bool lookedUp = false;

    if (newUser) {
        if (!newUser->deviceCount && m_user)
            newUser->deviceCount = m_user->deviceCount;
        // With an unchanged oid the access found earlier is carried over, which saves the search
        // and leaves lookedUp false, so this alone does not ask for a new check-in status.
        if (m_user && m_user->access && newUser->oid && m_user->access->oid == newUser->oid) {
            newUser->access = m_user->access;
        } else if (newUser->oid && m_accessModel && rootScreen().isShown()) {
            newUser->access = lookUpAccess(*newUser->oid);
            lookedUp = true;
            if (oldKind == QLatin1String("new"))
                setNewUser(false);
        }
        // Count and limit travel as a pair: if a reply brings a count of 3 but no limit, both come
        // from the held user, so that a new count is not shown against an old limit.
        if ((!newUser->checkedInCount || !newUser->checkInLimit) && m_user) {
            newUser->checkedInCount = m_user->checkedInCount;
            newUser->checkInLimit = m_user->checkInLimit;
        }
    }

    m_user = std::move(newUser);
    // Links and texts filled outside the view tree read the user from here.
    setCurrentUser(m_user);
    // Requests compare this counter to tell whether their session is still running. A refresh of
    // the same uid leaves it alone; signing in, signing out or switching accounts raises it,
    // provided the uid differs.
    if (uidChanged)
        ++m_sessionGeneration;
    const QString newKind = userKind();

    AnalyticsService *service = analytics();
    // The second condition covers an analytics service that has not yet been given a uid, for
    // example because it appeared after this user was set.
    if (uidChanged || (service && !service->userProperties().contains(QStringLiteral("uid")))) {
        if (service)
            service->setUserId(m_user && m_user->uid ? *m_user->uid : QString());
        mergeLogAttributes({ { QStringLiteral("name"), textOrNone(m_user ? m_user->name : std::nullopt) },
            { QStringLiteral("uid"), textOrNone(newUid) } });
    }
    if (newKind != oldKind || (service && !service->userProperties().contains(QStringLiteral("user_type"))))
        onUserKindChanged(newKind);
    // The tunnel helper keeps the token of its last session; give it the
    // new one while it is idle (a connect sends it anyway).
    if (uidChanged && m_vpn && m_vpn->helperMode() && !m_vpn->connected())
        spawnGuarded(m_vpn->sendToken());
    if (m_user && (lookedUp || uidChanged))
        refreshCheckInStatus();
    if (uidChanged) {
        clearUserData();
        Q_EMIT inAppMessagesDue();
    }
}

void UserModel::refreshCheckInStatus()
{
    Q_EMIT checkInStatusRefreshAsked();
    spawnGuarded(runCheckInStatusRefresh());
}

void UserModel::clearUserData()
{
    Q_EMIT perUserListsCleared();
    m_unusedCoupons.clear();
    m_usedCoupons.clear();
    m_storeCredits.clear();
    m_withdrawalOptions.clear();
    setAgentInfo(std::nullopt);
    // A load of the last user may still be out; its reply is dropped by the
    // session generation, and the new user's load must not wait for it.
    for (const char *key : { "agent_status", "withdrawal_options", "user_coupons", "store_credits" })
        m_api->inFlight()[QString::fromLatin1(key)] = false;
    // The fetch marks belong to the last user and would make the new user's lists look recently
    // loaded.
    MarkFetchedOptions clear;
    clear.clearAll = true;
    for (const char *key : { "share_history", "agent_status", "withdrawal_options", "user_coupons",
             "store_credits", "in_app_message" })
        m_api->markFetched(QString::fromLatin1(key), clear);
    // The same clearing options are reused with the device suffix, which addresses the mark
    // applyUserRefresh sets for replies with devices.
    clear.suffix = kDeviceSuffix;
    m_api->markFetched(kUserStatus, clear);
}

void UserModel::onUserKindChanged(const QString &kind)
{
    // The node list depends on the kind of user, so its mark is cleared before the signal; a
    // directly connected slot that reloads the list finds it already cleared.
    MarkFetchedOptions clear;
    clear.clearAll = true;
    m_api->markFetched(QStringLiteral("node_list"), clear);
    Q_EMIT userKindChanged(kind);
    if (AnalyticsService *service = analytics())
        service->setUserProperty(QStringLiteral("user_type"), kind);
    mergeLogAttributes({ { QStringLiteral("user_type"), kind } });
}

// False is stored by removing the key, which the readers treat the same way through
// value_or(false).
void UserModel::writeFlagSetting(const QString &key, bool flag)
{
    if (!m_prefs)
        return;
    if (flag)
        spawnGuarded(m_prefs->setBool(key, true));
    else
        spawnGuarded(m_prefs->remove(key));
}

void UserModel::setNewUser(bool flag)
{
    // The kind is worked out on both sides of the assignment, because the flag matters to it only
    // while a user is signed in.
    const QString before = userKind();
    m_isNewUser = flag;
    const QString after = userKind();
    if (after == before)
        return;
    onUserKindChanged(after);
    writeFlagSetting(QStringLiteral("isNewUser"), flag);
}

// This flag tells "free" from "free_purchased": for a signed-in free user who is not new, true
// gives "free" and false gives "free_purchased". A running paid plan keeps its kind either way.
void UserModel::setUserNeverPurchased(bool flag)
{
    const QString before = userKind();
    m_userNeverPurchased = flag;
    const QString after = userKind();
    if (after == before)
        return;
    onUserKindChanged(after);
    writeFlagSetting(QStringLiteral("userNeverPurchased"), flag);
}

QCoro::Task<std::optional<User>> UserModel::loadStoredUser()
{
    QPointer<UserModel> self(this);
    try {
        QCoro::Task<std::optional<QJsonValue>> read = secureReadJson(QStringLiteral("user"));
        const std::optional<QJsonValue> value = co_await std::move(read);
        if (!self)
            co_return std::nullopt;
        if (value && isReadableStoredUser(*value)) {
            User stored = User::fromJson(value->toObject());
            // A record without data is what logout leaves for an administrator. It restores the
            // roles alone and must not become the current user, as there is no session behind it.
            if (stored.data.isEmpty()) {
                m_retainedRoles = stored.roles;
            } else {
                setUser(std::move(stored));
                Q_EMIT changed();
            }
        }
    } catch (...) {
        // A stored user that cannot be read leaves the model as it was.
    }
    if (!self)
        co_return std::nullopt;
    // A copy: this compiler moves from a member named in co_return.
    std::optional<User> current = m_user;
    co_return current;
}

// Waits for the load the constructor started and hands out what that load ended with. Later
// sign-ins do not change the answer, so it is not a way to read the current user.
QCoro::Task<std::optional<User>> UserModel::storedUserLoad()
{
    QPointer<UserModel> self(this);
    co_await *m_storedLoad;
    if (!self)
        co_return std::nullopt;
    std::optional<User> loaded = m_storedResult;
    co_return loaded;
}

bool UserModel::storedUserLoaded() const
{
    return m_storedLoad->isDone();
}

QCoro::Task<> UserModel::refreshUser(RefreshOptions options)
{
    ApiService *api = m_api;
    // The fetch check applies when the caller gives an interval; without one the request goes out
    // whatever the marks say.
    if (options.interval) {
        ShouldFetchOptions check;
        check.respectServerTime = false;
        check.interval = options.interval;
        if (!api->shouldFetch(kUserStatus, check))
            co_return;
    }
    // The callbacks are copied here and the token is read below before the options are moved into
    // the request, so the failure path still has its own copies.
    SessionRequestFailure ending;
    ending.session = m_sessionGeneration;
    ending.handling.onComplete = options.onComplete;
    ending.handling.onError = options.onError;
    ending.handling.useErrorMessage = options.useErrorMessage;
    ending.quietForEndedSession = true;
    // Raised before the request task is made, because a QCoro::Task starts running at the call and
    // not at the co_await.
    api->inFlight()[kUserStatus] = true;
    const QString token = options.token ? *options.token : (m_user ? m_user->token : QString());
    QCoro::Task<> run = applyUserRefresh(std::move(options), ending.session, token);
    co_await holdingUserStatus(std::move(run), std::move(ending));
}

// Handles the successful reply; a failure leaves as an exception for holdingUserStatus. The
// callbacks run as onComplete and then onDone, after the user is set and the save has been
// started.
QCoro::Task<> UserModel::applyUserRefresh(RefreshOptions options, quint64 generation, QString token)
{
    QPointer<UserModel> self(this);
    // The service may go with its graph while the request waits.
    const QPointer<ApiService> api(m_api);
    UserStatusOptions status;
    status.devices = options.devices;
    status.node = options.node;
    status.timeout = options.timeout;
    status.used = options.used;
    QCoro::Task<User> request = requestUserStatus(*api, token, status);
    User result = co_await std::move(request);
    // A request sent in session 3 finds the counter at 4 after a sign-out, so its user is dropped,
    // while onComplete still runs to let the caller finish its waiting state.
    if (!self || generation != m_sessionGeneration) {
        // Asked for a session that has ended: nothing of it is applied.
        if (api)
            api->inFlight()[kUserStatus] = false;
        if (options.onComplete)
            options.onComplete();
        co_return;
    }
    // Both flags are set before setUser, so that the kind it works out and announces for this user
    // is already "new".
    if (options.markNewUser) {
        setNewUser(true);
        setUserNeverPurchased(true);
    }
    setUser(std::move(result));
    // Saves the held user and not the raw reply, because setUser may have filled in fields from
    // the previous state.
    saveUser(*m_user);
    api->markFetched(kUserStatus);
    if (options.devices) {
        MarkFetchedOptions devices;
        devices.suffix = kDeviceSuffix;
        api->markFetched(kUserStatus, devices);
    }
    // Such a user stays signed in but has no time or traffic left, so the tunnel is taken down.
    if (outOfPlan(reasonOf(*m_user)) && m_vpn)
        spawnGuarded(m_vpn->disconnect());
    if (options.onComplete)
        options.onComplete();
    if (options.onDone)
        options.onDone(m_user);
    // Lowered after the callbacks but before the signal, so a directly connected slot of changed()
    // finds no status request marked as running.
    api->inFlight()[kUserStatus] = false;
    Q_EMIT changed();
}

// Awaits the request and turns its exception into a value. Success needs nothing more here, since
// the applying coroutines lower the mark themselves.
QCoro::Task<> UserModel::holdingUserStatus(QCoro::Task<> request, SessionRequestFailure ending)
{
    QPointer<UserModel> self(this);
    const QPointer<ApiService> api(m_api);
    const TaskOutcome ended = co_await outcomeOf(std::move(request));
    if (!ended.failure)
        co_return;
    // The mark comes down even once the model went: a later request can run.
    if (api)
        api->inFlight()[kUserStatus] = false;
    if (!self)
        co_return;
    // A refusal of an ended session says nothing about the current one.
    const bool current = ending.session == m_sessionGeneration;
    // With this off, an "invalid token" answer to an old session is passed on as an ordinary error
    // and cannot sign out the user who came after it.
    ending.handling.useErrorMessage = ending.handling.useErrorMessage && current;
    if (ending.quietForEndedSession)
        ending.handling.notify = current;
    handleError(ended.failure, std::move(ending.handling));
}

QCoro::Task<User> UserModel::requestUserStatus(ApiService &api, QString token, StatusOptions options)
{
    const QString path
        = pickApiPath(QStringLiteral("/light/dispatch/v2?cmd=status"), QStringLiteral("/api/v3/user/get"));
    QJsonObject params { { QStringLiteral("token"), token } };
    if (options.devices)
        params.insert(QStringLiteral("devices"), true);
    if (options.used)
        params.insert(QStringLiteral("used"), true);
    if (options.node)
        params.insert(QStringLiteral("node"), *options.node);
    ApiRequestOptions request;
    request.params = params;
    request.timeout = options.timeout;
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    QJsonObject data = replyData(reply);
    // A status other than "ok" is sorted by uid and reason. No uid, or "0", means the token is not
    // known; uid "42" with "not time" is still returned as a user; uid "42" with another reason
    // fails with that reason as its message, so "invalid user" also ends up as an invalid session.
    if (jsonText(data.value(QStringLiteral("status"))) != QLatin1String("ok")) {
        const QString uid
            = optionalJsonText(data.value(QStringLiteral("user")).toObject().value(QStringLiteral("uid")))
                  .value_or(QString());
        if (uid.isEmpty() || uid == QLatin1String("0"))
            throw TracedException(QStringLiteral("invalid token"));
        const QString reason = jsonText(data.value(QStringLiteral("reason")));
        if (!outOfPlan(reason))
            throw TracedException(reason);
    }
    fillSentToken(data, token);
    co_return User::fromReply(data);
}

// The match is on exact text: the first message is raised in requestUserStatus and the second can
// arrive as a server reason. Rewording the one raised there would stop the sign-out from being
// triggered.
bool UserModel::isInvalidSessionMessage(const QString &message)
{
    return message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
}

bool UserModel::isInvalidSessionError(const std::exception_ptr &error)
{
    return isInvalidSessionMessage(TracedException::textOf(error));
}

// These two reasons limit what the account can use without ending its session, so isSignedIn,
// userKind and requestUserStatus all ask here.
bool UserModel::outOfPlan(const QString &reason)
{
    return reason == QLatin1String("not time") || reason == QLatin1String("not flow");
}

// Changes the reply in place. A non-empty token from the server wins; otherwise the sent one is
// added beside what the map holds: {"id": "7"} with "abc" sent becomes {"id": "7", "token":
// "abc"}. Keeping the id matters because logout needs it for the revoke.
void UserModel::fillSentToken(QJsonObject &data, const QString &sent)
{
    const QJsonValue token = data.value(QStringLiteral("token"));
    QJsonObject map = token.isObject() ? token.toObject() : QJsonObject();
    const QJsonValue held = map.value(QStringLiteral("token"));
    if (held.isString() && !held.toString().isEmpty())
        return;
    map.insert(QStringLiteral("token"), sent);
    data.insert(QStringLiteral("token"), map);
}

// Replaces an error without text as well as returning the fallback message, so the error callback
// receives an exception with that same message.
QString UserModel::messageOfFailure(std::exception_ptr &error)
{
    QString message = TracedException::textOf(error);
    if (message.isEmpty()) {
        message = translated(QStringLiteral("unexpected_error"));
        error = std::make_exception_ptr(TracedException(message));
    }
    return message;
}

// onComplete runs first on each path. An invalid session is then handed over together with the
// error callback, but only when the caller asked for it and the root screen is shown; other errors
// go straight to the callback.
void UserModel::handleError(std::exception_ptr error, ErrorOptions options)
{
    if (options.onComplete)
        options.onComplete();
    const QString message = messageOfFailure(error);
    if (options.useErrorMessage && isInvalidSessionMessage(message) && rootScreen().isShown()) {
        onSessionInvalid(error, options.onError, options.notify);
        return;
    }
    if (options.onError)
        options.onError(error);
    if (options.notify)
        Q_EMIT changed();
}

void UserModel::onSessionInvalid(std::exception_ptr error, ErrorCallback onError, bool notify)
{
    // Without a signed-in user there is no session to end, so the refusal is reported as a plain
    // error. Otherwise the error callback is not called, and logout announces the change.
    if (!isSignedIn()) {
        if (onError)
            onError(error);
        if (notify)
            Q_EMIT changed();
        return;
    }
    // A burst of refusals shows one dialog: the flag is up before the turn.
    if (m_sessionDialogShown)
        return;
    m_sessionDialogShown = true;
    // The zero timer lets the failing call unwind before a dialog opens, and with this model as
    // its context it does not fire once the model is destroyed.
    QTimer::singleShot(0, this, [this] { spawnGuarded(showSessionEnded()); });
}

QCoro::Task<> UserModel::showSessionEnded()
{
    QPointer<UserModel> self(this);
    DialogPresenter *presenter = DialogPresenter::current();
    if (rootScreen().isShown() && presenter && presenter->canPresent()) {
        DialogPresenter::Message message;
        message.header = QStringLiteral("error");
        message.title = translated(QStringLiteral("device_logged_out_title"));
        message.titleColor = QColor::fromRgba(0xFFF44336);
        message.message = translated(QStringLiteral("device_logged_out_msg"));
        QCoro::Task<QVariant> shown = presenter->showMessage(message);
        co_await std::move(shown);
        if (!self)
            co_return;
    }
    // Without a screen to tell it on, the refused session still ends.
    co_await sessionFollowUp();
}

QCoro::Task<> UserModel::sessionFollowUp()
{
    QPointer<UserModel> self(this);
    // The revoke is skipped because the server has already refused this token.
    QCoro::Task<> signOut = logout(true);
    co_await std::move(signOut);
    if (!self)
        co_return;
    co_await QCoro::sleepFor(m_timing.sessionFollowUpDelay);
    if (!self)
        co_return;
    if (rootScreen().isShown())
        rootScreen().returnHome();
    // Lowered last, so the flag covers the dialog, the sign-out and the delay; a refusal after
    // that can start a new round.
    m_sessionDialogShown = false;
}

QCoro::Task<> UserModel::logout(bool skipRevoke, std::function<void()> onDone)
{
    QPointer<UserModel> self(this);
    // The token, its id and an administrator's record are read before setUser clears the user they
    // come from.
    const QString tid = tokenIdOf(m_user);
    const QString token = m_user ? m_user->token : QString();
    QJsonObject kept = isAdmin() ? m_user->toJson() : QJsonObject();

    // Clearing the user first raises the session counter when there was a uid, so status replies
    // still under way are dropped while the rest of the sign-out runs.
    setUser(std::nullopt);
    try {
        // The sign-in form may offer the account name again, never the password of a signed-out user.
        spawnGuarded(secureWrite(QStringLiteral("password"), std::nullopt));
        if (kept.isEmpty()) {
            spawnGuarded(secureWrite(QStringLiteral("user"), std::nullopt));
        } else {
            // The missing data is how loadStoredUser later recognises a record kept for its roles.
            kept.remove(QStringLiteral("data"));
            saveUser(User::fromJson(kept));
        }
        // The disconnect starts here but is awaited near the end, so a slow tunnel does not delay
        // the model resets or the revoke.
        std::optional<QCoro::Task<>> stopping;
        if (m_vpn && m_vpn->connected())
            stopping.emplace(m_vpn->disconnect());
        if (m_accessModel)
            m_accessModel->reset();
        if (m_storeModel)
            m_storeModel->reset();
        if (!skipRevoke && !tid.isEmpty()) {
            if (appContextReady()) {
                // The saved token is passed explicitly, because removeDeviceToken would otherwise
                // take the current user's, which is empty by now or, in the delayed case, may
                // belong to someone who signed in since.
                spawnGuarded(removeDeviceToken(tid, UserRemoveTokenOptions { token, {}, {} }));
            } else {
                // Held in memory only: sent once a server answers in this run.
                m_revokePending = true;
                whenAppContextReady([self, tid, token] {
                    if (!self)
                        return;
                    self->m_revokePending = false;
                    spawnGuarded(self->removeDeviceToken(tid, UserRemoveTokenOptions { token, {}, {} }));
                });
            }
        }
        if (stopping)
            co_await std::move(*stopping);
        if (!self)
            co_return;
        if (onDone)
            onDone();
    } catch (...) {
        // Sign-out goes on whatever storage, the tunnel or the models do.
    }
    // Outside the try block, so listeners hear of the sign-out even when a later step failed; the
    // user was already cleared.
    if (self)
        Q_EMIT changed();
}

QCoro::Task<> UserModel::removeDeviceToken(QString tid, RemoveTokenOptions options)
{
    ApiService *api = m_api;
    ShouldFetchOptions check;
    check.respectServerTime = false;
    if (!api->shouldFetch(kUserStatus, check))
        co_return;
    // The revoke of an ended session cannot end the current one; it still notifies.
    SessionRequestFailure ending;
    ending.session = m_sessionGeneration;
    ending.handling.onError = options.onError;
    // Uses the refresh's mark, so code that waits for a running status request waits for this one
    // too.
    api->inFlight()[kUserStatus] = true;
    const QString token = options.token ? *options.token : (m_user ? m_user->token : QString());
    QCoro::Task<> run = applyTokenDelete(std::move(tid), token, std::move(options.onDone), ending.session);
    co_await holdingUserStatus(std::move(run), std::move(ending));
}

QCoro::Task<> UserModel::applyTokenDelete(
    QString tid, QString token, std::function<void(const User &)> onDone, quint64 generation)
{
    QPointer<UserModel> self(this);
    const QPointer<ApiService> api(m_api);
    QCoro::Task<User> request = requestTokenDelete(*api, token, tid);
    User returned = co_await std::move(request);
    if (!self) {
        if (api)
            api->inFlight()[kUserStatus] = false;
        co_return;
    }
    // After logout raised the counter to 5, the revoke carries 5 but nobody is signed in, so its
    // user is ignored; a sign-in meanwhile makes it 6 and the numbers differ. The reply is applied
    // when a running session removes one of its tokens.
    if (isSignedIn() && generation == m_sessionGeneration) {
        setUser(returned);
        saveUser(*m_user);
    }
    // Receives the user from the reply even when it was not applied to the model.
    if (onDone)
        onDone(returned);
    api->inFlight()[kUserStatus] = false;
    Q_EMIT changed();
}

// Unlike requestUserStatus, this does not judge the status or reason in the reply; an "error"
// entry or an unreadable form is what makes it fail.
QCoro::Task<User> UserModel::requestTokenDelete(ApiService &api, QString token, QString tid)
{
    const QString path = pickApiPath(
        QStringLiteral("/api/app/user/token/delete"), QStringLiteral("/api/v3/user/token/delete"));
    ApiRequestOptions request;
    request.params = QJsonObject { { QStringLiteral("token"), token }, { QStringLiteral("tid"), tid } };
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    QJsonObject data = replyData(reply);
    // The reply may leave the token out; the user keeps the one it sent.
    fillSentToken(data, token);
    co_return User::fromReply(data);
}
