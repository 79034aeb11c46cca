/*
 * Loads the signed-in user's entitlements and handles requests about single orders, all as
 * coroutines. load lets one loadOnce run at a time; loadOnce fetches the list, splits it into
 * enabled and disabled entries, updates the user model and emits changed. The static request
 * functions build a call and raise on a refusal; the members catch that and pass it to
 * handleError, which sends an invalid session to the user model. The model may be deleted while a
 * request is pending, so members hold a QPointer to it across each wait.
 */
#include "account/access_model.h"

#include "account/root_screen.h"
#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"
#include "store/plan_upgrade.h"

#include <QJsonArray>

#include <algorithm>

namespace {
[[noreturn]] void throwUnreadable()
{
    throw TracedException(LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
}

// The endpoint rule (okDataOf), where data that is no object is unreadable
// rather than a refusal.
QJsonObject okData(const QJsonObject &reply)
{
    if (!reply.contains(QStringLiteral("error")) && !reply.value(QStringLiteral("data")).isObject())
        throwUnreadable();
    return okDataOf(reply);
}

// Newest payment first; undated entries after all others.
bool paidLater(const Access &a, const Access &b)
{
    // Two undated entries compare false both ways, so the sort treats them as equal and the stable
    // sort keeps their reply order.
    if (!a.paytime)
        return false;
    if (!b.paytime)
        return true;
    return *a.paytime > *b.paytime;
}

// Undecided lasts until the first counted entry, which gives Yes or No. A second entry turns Yes
// into No, and No is final, so Yes means exactly one counted entry, the sign-up order.
enum class NewAccount { Undecided, Yes, No };
} // namespace

AccessModel::AccessModel(ApiService *api, QObject *parent)
    : QObject(parent)
    , m_api(api ? api : &ApiService::instance())
{ }

void AccessModel::reset()
{
    // A running load and a queued token are left alone: that load still stores its result unless
    // the user session has changed by then.
    accessReply = QJsonObject();
    enabledAccess.clear();
    disabledAccess.clear();
}

QCoro::Task<> AccessModel::load(QString token, std::optional<std::chrono::milliseconds> timeout)
{
    if (loading) {
        // The same account is being loaded already; another one waits its turn.
        if (token != m_loadingToken) {
            // There is one slot: with A loading, a call for B and then one for C leave just C to
            // run. The caller's task ends at once either way, so its end does not mean the list
            // has arrived.
            m_queuedToken = token;
            m_queuedTimeout = timeout;
        }
        co_return;
    }
    QPointer<AccessModel> self(this);
    QString next = token;
    std::optional<std::chrono::milliseconds> nextTimeout = timeout;
    for (;;) {
        QCoro::Task<> once = loadOnce(next, nextTimeout);
        co_await std::move(once);
        if (!self || !m_queuedToken)
            co_return;
        next = *m_queuedToken;
        nextTimeout = m_queuedTimeout;
        // Emptied before the next round, so a call made during that round can queue again and the
        // loop ends when none does.
        m_queuedToken.reset();
        m_queuedTimeout.reset();
    }
}

QCoro::Task<> AccessModel::loadOnce(QString token, std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<AccessModel> self(this);
    loading = true;
    m_loadingToken = token;
    // Compared again after the request, so a reply that outlives its session does not fill the
    // next user's lists. Without a user model nothing counts as stale.
    const quint64 generation = m_userModel ? m_userModel->sessionGeneration() : 0;
    const auto stale = [&] { return m_userModel && m_userModel->sessionGeneration() != generation; };

    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> request = requestAccessList(*m_api, token, timeout);
        const QJsonObject data = co_await std::move(request);
        if (!self)
            co_return;
        if (stale()) {
            // The session it was asked for has ended: its entitlements are not
            // the current user's.
            loading = false;
            co_return;
        }
        const QJsonValue accesses = data.value(QStringLiteral("accesses"));
        // A missing or null list passes as an empty one; a string or an object is unreadable, and
        // then the previous lists stay as they were.
        if (!accesses.isUndefined() && !accesses.isNull() && !accesses.isArray())
            throwUnreadable();
        accessReply = data;
        enabledAccess.clear();
        disabledAccess.clear();
        UserModel *users = m_userModel;
        // The old entries are already gone here: without a user model or a shown root screen the
        // load fails with both lists empty and the new reply stored.
        if (!users || !rootScreen().isShown())
            throwUnreadable();

        bool neverPurchased = true;
        const std::optional<User> &user = users->user();
        NewAccount newAccount = (user && user->init) ? NewAccount::Undecided : NewAccount::No;
        for (const QJsonValue &entry : accesses.toArray()) {
            if (!entry.isObject())
                continue;
            Access access = Access::fromJson(entry.toObject());
            const bool enabled = access.state == QLatin1String("enable");
            if (!enabled && access.state != QLatin1String("disable"))
                continue;
            // Disabled entries count as well, so a single one with a positive rmb settles it.
            if (access.rmb > 0)
                neverPurchased = false;
            if (newAccount == NewAccount::Yes) {
                newAccount = NewAccount::No;
            } else if (newAccount == NewAccount::Undecided) {
                // The sign-up order is paid within a second of the account's creation.
                const bool signUpOrder = access.paytime && user->init->msecsTo(*access.paytime) / 1000 <= 1
                    && access.oid == user->oid;
                // The integer division drops the part second: 1999 ms gives 1 and passes, 2000 ms
                // gives 2 and does not. The order id must also equal the user's own.
                newAccount = signUpOrder ? NewAccount::Yes : NewAccount::No;
            }
            (enabled ? enabledAccess : disabledAccess).append(access);
            if (user && user->oid && access.oid == user->oid) {
                // Copied before the access is overwritten, for the comparison below: listeners are
                // told here of a changed link, while other changed fields are stored silently.
                const std::optional<qint64> previousLink
                    = user->access ? std::optional<qint64>(user->access->link) : std::nullopt;
                users->userRef()->access = access;
                if (previousLink != access.link)
                    users->notifyListeners();
            }
        }
        // With no counted entry there is nothing to judge by, so both flags keep their values.
        if (!enabledAccess.isEmpty() || !disabledAccess.isEmpty()) {
            users->setUserNeverPurchased(neverPurchased);
            if (newAccount != NewAccount::Undecided)
                users->setNewUser(newAccount == NewAccount::Yes);
        }
        std::stable_sort(enabledAccess.begin(), enabledAccess.end(), paidLater);
        std::stable_sort(disabledAccess.begin(), disabledAccess.end(), paidLater);
        // Lowered before the signal, so a slot that reads isLoading sees the load as finished.
        loading = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    loading = false;
    // A failure from an ended session stops here; passed on, its invalid-session error would be
    // applied to the user who is there now.
    if (stale())
        co_return;
    handleError(failure);
}

void AccessModel::handleError(
    std::exception_ptr error, bool notify, const std::function<void(std::exception_ptr)> &onError)
{
    const QString message = UserModel::messageOfFailure(error);
    // onError and notify are handed over with the error, so neither is acted on here.
    if (UserModel::isInvalidSessionMessage(message) && m_userModel && rootScreen().isShown()) {
        m_userModel->onSessionInvalid(error, onError, notify);
        return;
    }
    if (onError)
        onError(error);
    if (notify)
        Q_EMIT changed();
}

QCoro::Task<> AccessModel::fetchDiscount(QString oid, int devices, std::optional<QString> pid, QString token,
    std::function<void(const QJsonObject &)> onData, std::function<void(std::exception_ptr)> onError)
{
    QPointer<AccessModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> request = fetchUpgradeDiscount(*m_api, oid, devices, pid, token);
        const QJsonObject data = co_await std::move(request);
        // Called without testing self, so onData may run after the model is deleted, while onError
        // needs it alive. An exception thrown by onData lands in the catch below and is handled
        // like a failed request.
        if (onData)
            onData(data);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        handleError(failure, false, onError);
}

QCoro::Task<QHash<QString, Access>> AccessModel::fetchOrderAccess(
    QString oid, QString token, bool includeUpgrade)
{
    QPointer<AccessModel> self(this);
    QHash<QString, Access> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> request = requestOrderAccess(*m_api, oid, includeUpgrade, token);
        const QJsonObject data = co_await std::move(request);
        // A value that is no object leaves its key out: an object in "access" and null in
        // "upgrade_access" give a hash with just "order".
        const QJsonValue order = data.value(QStringLiteral("access"));
        if (order.isObject())
            result.insert(QStringLiteral("order"), Access::fromJson(order.toObject()));
        const QJsonValue upgrade = data.value(QStringLiteral("upgrade_access"));
        if (upgrade.isObject())
            result.insert(QStringLiteral("upgrade"), Access::fromJson(upgrade.toObject()));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        handleError(failure, false);
    co_return QHash<QString, Access>();
}

QCoro::Task<QJsonObject> AccessModel::requestAccessList(
    ApiService &api, QString token, std::optional<std::chrono::milliseconds> timeout)
{
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=accesses"), QStringLiteral("/api/v3/user/access/get"));
    ApiRequestOptions request;
    request.params = QJsonObject { { QStringLiteral("token"), token } };
    request.timeout = timeout;
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    co_return okData(reply);
}

QCoro::Task<QJsonObject> AccessModel::requestOrderAccess(
    ApiService &api, QString oid, bool includeUpgrade, QString token)
{
    const QString path = pickApiPath(QStringLiteral("/api/app/access"), QStringLiteral("/api/v3/access/get"));
    QJsonObject params { { QStringLiteral("oid"), oid }, { QStringLiteral("token"), token } };
    // Left out when not wanted, rather than sent as "false"; the value is a string, not a JSON
    // boolean.
    if (includeUpgrade)
        params.insert(QStringLiteral("include_upgrade_access"), QStringLiteral("true"));
    ApiRequestOptions request;
    request.params = params;
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    co_return okData(reply);
}

QCoro::Task<AccessModel::CancelResult> AccessModel::cancelUpgrade(QString oid, QString token)
{
    QPointer<AccessModel> self(this);
    CancelResult result;
    try {
        QCoro::Task<bool> request = requestCancelUpgrade(*m_api, oid, token);
        result.confirmed = co_await std::move(request);
        co_return result;
    } catch (...) {
        result.error = std::current_exception();
    }
    if (self)
        handleError(result.error, false);
    co_return result;
}

QCoro::Task<bool> AccessModel::requestCancelUpgrade(ApiService &api, QString oid, QString token)
{
    const QString path
        = pickApiPath(QStringLiteral("/api/app/upgrade/cancel"), QStringLiteral("/api/v3/pay/cancel"));
    ApiRequestOptions request;
    request.params
        = QJsonObject { { QStringLiteral("upgrading_from_oid"), oid }, { QStringLiteral("token"), token } };
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    // Called for the exception it raises on a refusal; the returned data is dropped, so the result
    // is true or an exception.
    okDataOf(reply);
    co_return true;
}
