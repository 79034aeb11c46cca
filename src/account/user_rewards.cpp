// The reward side of the user model: the per-user lists and their loaders,
// the points, withdrawal and agent operations, and the check-in counters.
#include "account/user_model.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/helpers.h"
#include "platform/task_failure.h"
#include "platform/traced_exception.h"
#include "store/reward_requests.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// A list entry under `key` that must be a list of maps; missing or null is
// empty.
QList<QJsonObject> mapsUnder(const QJsonObject &data, const QString &key)
{
    // One bad entry fails the whole list instead of being skipped. The loaders build their new
    // lists from this before they assign a member, so the throw leaves the old data in place.
    const QJsonValue value = data.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw TracedException(key + QStringLiteral(" is not a list"));
    QList<QJsonObject> maps;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            throw TracedException(key + QStringLiteral(" holds an entry that is not a map"));
        maps.append(entry.toObject());
    }
    return maps;
}

// "agent" absent or null: no record; a map: the record; anything else fails.
std::optional<AgentInfo> strictAgentOf(const QJsonObject &data)
{
    // Used for the replies to agent operations, where a wrong shape must fail the request.
    // loadAgentStatus is more lenient and reads anything but a map as no agent.
    const QJsonValue agent = data.value(QStringLiteral("agent"));
    if (agent.isUndefined() || agent.isNull())
        return std::nullopt;
    if (!agent.isObject())
        throw TracedException(QStringLiteral("agent is not a map"));
    return AgentInfo::fromJson(agent.toObject());
}

void logRefreshFailure(std::exception_ptr error)
{
    debugLog(QStringLiteral("user refresh after a reward failed: ") + TracedException::textOf(error));
}

} // namespace

void UserModel::setAgentInfo(std::optional<AgentInfo> info)
{
    // An e-mail in the record wins; the user's own fills in only when the record has none and the
    // user has a non-empty one.
    if (info && info->email.isEmpty() && m_user && m_user->email && !m_user->email->isEmpty())
        info = info->copyWith(*m_user->email);
    m_agentInfo = std::move(info);
    if (AnalyticsService *service = analytics()) {
        service->setDefaultParameters(
            { { QStringLiteral("agent_status"), m_agentInfo ? QVariant(m_agentInfo->status) : QVariant() } });
    }
}

// Shared course of the reward loaders: throttle by key, mark the key in flight, send with the
// current token, apply the reply, notify. After the wait the model may be gone or the session
// another one, so both are checked before the reply or the error is used. load.apply holds a bare
// this and may run only after the first check.
QCoro::Task<> UserModel::runRewardLoad(RewardLoad load)
{
    ApiService *api = m_api;
    ShouldFetchOptions check;
    check.respectServerTime = false;
    // A zero interval asks again whenever nothing is in flight.
    if (load.interval && load.interval->count() > 0)
        check.interval = load.interval;
    if (!api->shouldFetch(load.key, check))
        co_return;
    QPointer<UserModel> self(this);
    // The service may go with its graph while the request waits.
    const QPointer<ApiService> service(api);
    // Taken before the request goes out. If it is asked at generation 3 and another user signs in
    // meanwhile, the counter reads 4 and neither the data nor the error reaches the new user.
    const quint64 generation = m_sessionGeneration;
    api->inFlight()[load.key] = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> request = load.request(*api, currentToken());
        const QJsonObject data = co_await std::move(request);
        // Members are out of reach once the model went, so the mark comes down through the local
        // pointer, and only if the service still lives; otherwise the key would stay marked in
        // flight and hold back later loads.
        if (!self) {
            if (service)
                api->inFlight()[load.key] = false;
            co_return;
        }
        // For a user who has gone: the flag now belongs to the new user.
        if (generation != m_sessionGeneration)
            co_return;
        // apply comes before markFetched, so a reply it rejects by throwing is not recorded as
        // fetched and takes the failure path below.
        load.apply(data);
        api->markFetched(load.key);
        api->inFlight()[load.key] = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (service)
            api->inFlight()[load.key] = false;
        co_return;
    }
    if (generation != m_sessionGeneration)
        co_return;
    api->inFlight()[load.key] = false;
    handleError(failure);
}

QCoro::Task<> UserModel::loadCoupons()
{
    RewardLoad load;
    load.key = QStringLiteral("user_coupons");
    load.request = [](ApiService &api, QString token) { return requestCoupons(api, std::move(token)); };
    load.apply = [this](const QJsonObject &data) {
        // Both lists are complete before either member changes; a malformed used_coupons therefore
        // cannot leave new unused coupons beside old used ones.
        QList<Coupon> unused;
        for (const QJsonObject &map : mapsUnder(data, QStringLiteral("unused_coupons")))
            unused.append(Coupon::fromJson(map));
        QList<Coupon> used;
        for (const QJsonObject &map : mapsUnder(data, QStringLiteral("used_coupons")))
            used.append(Coupon::fromJson(map));
        m_unusedCoupons = std::move(unused);
        m_usedCoupons = std::move(used);
    };
    QCoro::Task<> run = runRewardLoad(std::move(load));
    co_await std::move(run);
}

bool UserModel::replaceStoreCredit(const StoreCredit &credit)
{
    // indexOf relies on StoreCredit's equality, which has to match by number, or a changed credit
    // would not find its old entry. The new record takes the same position; the unused-first order
    // made by loadStoreCredits is not renewed here.
    const qsizetype at = m_storeCredits.indexOf(credit);
    if (at < 0)
        return false;
    m_storeCredits[at] = credit;
    notifyListeners();
    return true;
}

QCoro::Task<> UserModel::loadStoreCredits(
    std::optional<std::chrono::milliseconds> interval, std::function<void()> onLoaded)
{
    RewardLoad load;
    load.key = QStringLiteral("store_credits");
    load.interval = interval;
    load.request = [](ApiService &api, QString token) { return requestStoreCredits(api, std::move(token)); };
    load.apply = [this, onLoaded](const QJsonObject &data) {
        QList<StoreCredit> credits;
        for (const QJsonObject &map : mapsUnder(data, QStringLiteral("credits")))
            credits.append(StoreCredit::fromJson(map));
        // Unused credits move to the front and each group keeps the server's order: used A, unused
        // B, used C, unused D becomes B, D, A, C.
        std::stable_partition(
            credits.begin(), credits.end(), [](const StoreCredit &credit) { return credit.isUnused(); });
        m_storeCredits = std::move(credits);
        // Runs with the new list in place, but before changed() is emitted and while the key is
        // still marked in flight.
        if (onLoaded)
            onLoaded();
    };
    QCoro::Task<> run = runRewardLoad(std::move(load));
    co_await std::move(run);
}

QCoro::Task<> UserModel::loadAgentStatus(std::chrono::milliseconds cacheAge, AgentCallback onLoaded)
{
    RewardLoad load;
    load.key = QStringLiteral("agent_status");
    load.interval = cacheAge;
    load.request = [](ApiService &api, QString token) { return requestAgentStatus(api, std::move(token)); };
    load.apply = [this, onLoaded](const QJsonObject &data) {
        const QJsonValue agent = data.value(QStringLiteral("agent"));
        // Anything but a map clears the record. The callback is handed m_agentInfo, not the parsed
        // value, so it sees the e-mail that setAgentInfo may have filled in.
        setAgentInfo(agent.isObject() ? std::optional(AgentInfo::fromJson(agent.toObject())) : std::nullopt);
        if (onLoaded)
            onLoaded(m_agentInfo);
    };
    QCoro::Task<> run = runRewardLoad(std::move(load));
    co_await std::move(run);
}

QCoro::Task<> UserModel::loadWithdrawalOptions(std::chrono::milliseconds cacheAge)
{
    RewardLoad load;
    load.key = QStringLiteral("withdrawal_options");
    load.interval = cacheAge;
    load.request
        = [](ApiService &api, QString token) { return requestWithdrawalOptions(api, std::move(token)); };
    load.apply = [this](const QJsonObject &data) {
        QList<WithdrawalOption> options;
        for (const QJsonObject &map : mapsUnder(data, QStringLiteral("options")))
            options.append(WithdrawalOption::fromJson(map));
        m_withdrawalOptions = std::move(options);
    };
    QCoro::Task<> run = runRewardLoad(std::move(load));
    co_await std::move(run);
}

QCoro::Task<> UserModel::refreshAfterReward()
{
    UserRefreshOptions options;
    // useErrorMessage keeps its default of true, which is what still takes a refused session to
    // the session-end path; other failures end in the debug log.
    options.onError = logRefreshFailure;
    QCoro::Task<> refresh = refreshUser(options);
    co_await std::move(refresh);
}

QCoro::Task<> UserModel::runRewardRequest(QCoro::Task<QJsonObject> request, RewardRequestOptions options,
    DataCallback onSuccess, ErrorCallback onError, std::function<void()> onDone)
{
    UserErrorOptions handling;
    // Copied, not moved, because onDone is needed twice: handleError runs it when the request
    // fails, applyRewardReply when it succeeds.
    handling.onComplete = onDone;
    handling.onError = std::move(onError);
    QCoro::Task<> run
        = applyRewardReply(std::move(request), std::move(options), std::move(onSuccess), std::move(onDone));
    co_await handlingFailure(std::move(run), std::move(handling));
}

// Success half of runRewardRequest, in a fixed order: take the reply in, refresh the user, onDone,
// onSuccess, changed(). A throw from the request or from options.apply leaves before any callback
// here and reaches handleError through handlingFailure.
QCoro::Task<> UserModel::applyRewardReply(QCoro::Task<QJsonObject> request, RewardRequestOptions options,
    DataCallback onSuccess, std::function<void()> onDone)
{
    QPointer<UserModel> self(this);
    const QJsonObject data = co_await std::move(request);
    if (!self)
        co_return;
    if (options.apply)
        options.apply(data);
    if (options.refreshUser) {
        // Awaited before the callbacks so that they run after the refresh has ended. The model can
        // go while it waits, hence the second check of self.
        QCoro::Task<> refresh = refreshAfterReward();
        co_await std::move(refresh);
        if (!self)
            co_return;
    }
    if (onDone)
        onDone();
    if (onSuccess)
        onSuccess(data);
    if (options.notify)
        Q_EMIT changed();
}

QCoro::Task<> UserModel::handlingFailure(QCoro::Task<> request, ErrorOptions handling)
{
    QPointer<UserModel> self(this);
    // outcomeOf turns an exception of the task into a value, so the failure can be looked at after
    // the model check. When the model went, the failure is dropped and no callback runs.
    const TaskOutcome ended = co_await outcomeOf(std::move(request));
    if (!self || !ended.failure)
        co_return;
    handleError(ended.failure, std::move(handling));
}

QCoro::Task<> UserModel::redeemPoints(
    QString pid, QString method, DataCallback onSuccess, ErrorCallback onError, std::function<void()> onDone)
{
    // A gift card changes no balance on this account until it is used.
    RewardRequestOptions options;
    options.refreshUser = method != QLatin1String("store_credit");
    // With method "store_credit" no refresh runs, so the change signal has to be asked for here.
    options.notify = true;
    QCoro::Task<> run = runRewardRequest(requestPointsRedeem(*m_api, currentToken(), pid, method), options,
        std::move(onSuccess), std::move(onError), std::move(onDone));
    co_await std::move(run);
}

QCoro::Task<> UserModel::withdrawUsdt(
    QString optionId, DataCallback onSuccess, ErrorCallback onError, std::function<void()> onDone)
{
    QCoro::Task<> run = runRewardRequest(requestUsdtWithdrawal(*m_api, currentToken(), optionId), {},
        std::move(onSuccess), std::move(onError), std::move(onDone));
    co_await std::move(run);
}

QCoro::Task<> UserModel::finishAgentReply(QCoro::Task<QJsonObject> request, AgentCallback onSuccess,
    ErrorCallback onError, std::function<void()> onDone)
{
    RewardRequestOptions options;
    // The reply carries the agent record itself, so the user is not fetched again; notify is then
    // needed because setAgentInfo emits no signal.
    options.refreshUser = false;
    options.notify = true;
    // The record is in place before onDone, so every callback sees it.
    options.apply = [this](const QJsonObject &data) { setAgentInfo(strictAgentOf(data)); };
    // The reply is ignored because options.apply has already stored it. Without an agent in it the
    // record is cleared and onSuccess gets nullopt; with one of the wrong shape this never runs
    // and the old record stays.
    DataCallback success = [this, onSuccess = std::move(onSuccess)](const QJsonObject &) {
        if (onSuccess)
            onSuccess(m_agentInfo);
    };
    QCoro::Task<> run = runRewardRequest(
        std::move(request), std::move(options), std::move(success), std::move(onError), std::move(onDone));
    co_await std::move(run);
}

QCoro::Task<> UserModel::updateAgent(QString email, QString wallet, AgentCallback onSuccess,
    ErrorCallback onError, std::function<void()> onDone)
{
    QCoro::Task<QJsonObject> request = updateAgentInfo(*m_api, currentToken(), email, wallet);
    QCoro::Task<> finish
        = finishAgentReply(std::move(request), std::move(onSuccess), std::move(onError), std::move(onDone));
    co_await std::move(finish);
}

QCoro::Task<> UserModel::applyForAgent(
    AgentCallback onSuccess, ErrorCallback onError, std::function<void()> onDone)
{
    QCoro::Task<QJsonObject> request = requestAgentApplication(*m_api, currentToken());
    QCoro::Task<> finish
        = finishAgentReply(std::move(request), std::move(onSuccess), std::move(onError), std::move(onDone));
    co_await std::move(finish);
}

std::optional<QDateTime> &UserModel::nextCheckInStatusTime()
{
    static std::optional<QDateTime> next;
    return next;
}

// Counters and refetch time are taken in independently: a reply with a bad counter, or one that
// comes without a current user, can still move the time.
void UserModel::applyCheckInStatus(const QJsonObject &data)
{
    const QJsonValue device = data.value(QStringLiteral("current_device_checkin_count"));
    const QJsonValue userCount = data.value(QStringLiteral("current_user_checkin_count"));
    const QJsonValue limit = data.value(QStringLiteral("total_checkin_limit"));
    // Texts that hold numbers are no counters.
    const auto integer = [](const QJsonValue &value) -> std::optional<int> {
        // Qt reports JSON numbers as doubles, so whole numbers pass here; the text "3" does not,
        // and both counters stay as they were.
        if (!value.isDouble())
            return std::nullopt;
        return narrowedInteger<int>(integerOfJson(value));
    };
    const std::optional<int> d = integer(device), u = integer(userCount), l = integer(limit);
    if (d && u && l && m_user) {
        m_user->checkInLimit = *l;
        // The larger count wins: 2 on this device and 3 for the user give 3.
        m_user->checkedInCount = std::max(*d, *u);
    }
    const std::optional<QDateTime> next = parseServerTime(data.value(QStringLiteral("status_refetch_time")));
    if (next && next->isValid() && next->date().year() >= 1)
        nextCheckInStatusTime() = *next;
}

QCoro::Task<> UserModel::runCheckInStatusRefresh()
{
    if (!appContextReady() || !isSignedIn())
        co_return;
    ApiService *api = m_api;
    const QString key = QStringLiteral("checkin_stat");
    ShouldFetchOptions check;
    check.respectServerTime = false;
    check.interval = std::chrono::seconds(1);
    if (!api->shouldFetch(key, check))
        co_return;
    QPointer<UserModel> self(this);
    // The service may go while the fetch waits (a new graph replaces it).
    QPointer<ApiService> service(api);
    api->inFlight()[key] = true;
    try {
        QCoro::Task<QJsonObject> request = requestCheckIn(*api, currentToken(), true);
        const QJsonObject data = co_await std::move(request);
        if (!service)
            co_return;
        // Settled before the self check, since the marks belong to the service and must come down
        // even when the model went. Unlike in runRewardLoad, the reply counts as fetched before it
        // is applied.
        api->markFetched(key);
        api->inFlight()[key] = false;
        if (!self)
            co_return;
        applyCheckInStatus(data);
        Q_EMIT changed();
    } catch (...) {
        // The counters stay as they were; the next refresh may try again.
        if (service)
            api->inFlight()[key] = false;
    }
}

QCoro::Task<> UserModel::checkIn(ErrorCallback onError, std::function<void()> onDone, DataCallback onSuccess)
{
    // The default options refresh the user after success. The reply goes to onSuccess as it came;
    // applyCheckInStatus is not called here. The callbacks come in another order than in the other
    // operations: onError first, onSuccess last.
    QCoro::Task<> run = runRewardRequest(requestCheckIn(*m_api, currentToken(), false), {},
        std::move(onSuccess), std::move(onError), std::move(onDone));
    co_await std::move(run);
}
