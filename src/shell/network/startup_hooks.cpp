/*
 * Holds the one table of start-up hooks and answers two questions: whether a user's plan is used
 * up, and whether an error means the session is no longer valid.
 */
#include "shell/network/startup_hooks.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "platform/traced_exception.h"

StartupHooks &startupHooks()
{
    static StartupHooks hooks;
    return hooks;
}

bool planRanOut(const UserModel *user)
{
    if (!user || !user->user())
        return true;
    // An unset hook gives false, so a present user counts as having plan left.
    return startupHooks().planRanOut && startupHooks().planRanOut(*user);
}

bool isInvalidSessionError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // The reason wins over the message when the API gave one; the comparison below is exact,
        // including case.
        message = e.reason().value_or(e.message());
    } catch (const TracedException &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        return false;
    }
    return message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
}
