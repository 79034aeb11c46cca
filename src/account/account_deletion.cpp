/*
 * Deletes the account on the server, then clears its local data. deleteAccount sends the request
 * first and goes on to the clearing only after a reply without an error. It then drops the user,
 * starts removing the stored keys, clears the node selection, disconnects a connected VPN, resets
 * the given models and finally waits for the removals.
 */
#include "account/account_deletion.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/secure_storage.h"
#include "store/store_model.h"

#include <QPointer>

bool deletionWordMatches(const QString &typed, const QString &word)
{
    // " Delete " matches "delete"; spaces inside the text still count.
    return typed.trimmed().toLower() == word.trimmed().toLower();
}

QCoro::Task<> requestAccountDeletion(ApiService &api, QString token, QString uid)
{
    ApiRequestOptions request;
    request.params = QJsonObject { { QStringLiteral("uid"), uid }, { QStringLiteral("token"), token } };
    const QString path
        = pickApiPath(QStringLiteral("/api/app/user/delete"), QStringLiteral("/api/v3/user/delete"));
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    // Only an error reply fails it; the data says nothing more.
    replyDataOf(reply);
}

QCoro::Task<> deleteAccount(UserModel &model, std::function<void(std::exception_ptr)> onError,
    std::function<void(bool)> onDone, AccountDeletionModels models)
{
    QPointer<UserModel> self(&model);
    // Copied before the request suspends, as the user may change meanwhile. With no user both are
    // empty and the request is still sent.
    const QString token = model.user() ? model.user()->token : QString();
    const QString uid = model.user() ? model.user()->uid.value_or(QString()) : QString();
    try {
        QCoro::Task<> request = requestAccountDeletion(*model.api(), token, uid);
        co_await std::move(request);
    } catch (const ApiException &) {
        if (!self)
            co_return;
        UserErrorOptions handling;
        handling.onError = onError;
        model.handleError(std::current_exception(), handling);
        co_return;
    } catch (...) {
        // Neither callback runs on this path, and the local data stays.
        co_return; // anything else is not an answer of the server
    }
    // Runs before any local clearing and even if the model is gone; self is tested afterwards, so
    // the callback may delete the model.
    if (onDone)
        onDone(true);
    if (!self)
        co_return;
    // The deleted account's record and password never stay behind.
    model.setUser(std::nullopt);
    model.notifyListeners();
    AccessModel *access = models.access.data();
    StoreModel *store = models.store.data();
    NodeModel *nodes = models.nodes.data();
    // QCoro tasks start when called, so the four removals begin here and are only awaited at the
    // end.
    std::vector<QCoro::Task<bool>> removals;
    for (const char *key : { "user", "username", "password", "lastOid" })
        removals.push_back(secureWrite(QString::fromLatin1(key), std::nullopt));
    if (nodes) {
        QCoro::Task<> cleared = nodes->clearSelection();
        co_await std::move(cleared);
    }
    if (model.vpn() && model.vpn()->connected()) {
        QCoro::Task<> disconnected = model.vpn()->disconnect();
        co_await std::move(disconnected);
    }
    if (access)
        access->reset();
    if (store)
        store->reset();
    for (auto &removal : removals)
        co_await std::move(removal);
}
