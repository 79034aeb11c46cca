/*
 * Keeps one process-wide set of hooks, created on first use, and reads the user's credits through
 * it; an unset hook gives an empty list, so lookups find nothing.
 */
#include "share/share_hooks.h"

StoreCreditHooks &storeCreditHooks()
{
    static StoreCreditHooks hooks;
    return hooks;
}

QList<StoreCredit> storeCreditsOf(UserModel *user)
{
    return storeCreditHooks().storeCredits ? storeCreditHooks().storeCredits(user) : QList<StoreCredit>();
}

std::optional<StoreCredit> findStoreCredit(UserModel *user, const QString &number)
{
    for (const StoreCredit &credit : storeCreditsOf(user)) {
        if (credit.number == number)
            return credit;
    }
    return std::nullopt;
}
