#pragma once

#include "core/store_credit.h"

#include <QList>

#include <chrono>
#include <functional>

class UserModel;

// What the sharing pages need from the store-credit loader of the user model;
// the app connects it. Unset, the user holds no credits and nothing loads.
struct StoreCreditHooks
{
    std::function<QList<StoreCredit>(UserModel *user)> storeCredits;
    // Calls onLoaded once the list was loaded; a throttled or failed load
    // never calls it.
    std::function<void(UserModel *user, std::chrono::milliseconds throttle, std::function<void()> onLoaded)>
        loadStoreCredits;
    // Puts the record in place of the user's credit of the same number and
    // notifies; false when the list holds no such credit.
    std::function<bool(UserModel *user, const StoreCredit &credit)> replaceStoreCredit;
};
StoreCreditHooks &storeCreditHooks();

QList<StoreCredit> storeCreditsOf(UserModel *user);
std::optional<StoreCredit> findStoreCredit(UserModel *user, const QString &number);
