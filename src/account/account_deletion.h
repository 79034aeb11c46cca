#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class AccessModel;
class ApiService;
class NodeModel;
class StoreModel;
class UserModel;

// Whether the typed confirmation is the word: both trimmed and lower-cased.
bool deletionWordMatches(const QString &typed, const QString &word);

// A reply without "error" is success, whatever its data.
QCoro::Task<> requestAccountDeletion(ApiService &api, QString token, QString uid);

// The models whose account data goes with the account (unset: none).
struct AccountDeletionModels
{
    QPointer<AccessModel> access;
    QPointer<StoreModel> store;
    QPointer<NodeModel> nodes;
};

// Deletes the current account; never fails. After the server confirmed,
// the local account data is cleared whether or not a root view is up.
QCoro::Task<> deleteAccount(UserModel &model, std::function<void(std::exception_ptr)> onError,
    std::function<void(bool)> onDone, AccountDeletionModels models = {});
