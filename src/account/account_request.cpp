/*
 * Holds the untemplated helpers of account requests: the shared wait settings, the reading of a
 * reply's status and reason, and the polling wait that lets one user-changing request finish
 * before the next starts.
 */
#include "account/account_request.h"

#include "api/api_exception.h"
#include "core/helpers.h"

#include <QCoroTimer>
#include <QElapsedTimer>

SignInTiming &signInTiming()
{
    static SignInTiming timing;
    return timing;
}

QJsonObject okReplyData(
    const QJsonObject &reply, const std::function<QString(const QString &)> &reasonMessage)
{
    const QJsonObject data = replyDataOf(reply);
    if (jsonText(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        return data;
    throw TracedException(reasonMessage(jsonText(data.value(QStringLiteral("reason")))));
}

QCoro::Task<bool> waitForUserStatus(QPointer<ApiService> api, QPointer<QObject> guard)
{
    const QString key = QStringLiteral("user_status");
    QElapsedTimer waited;
    waited.start();
    while (api && guard && api->inFlight().value(key)) {
        // The limit is read anew on each turn, so changing signInTiming() also affects a wait
        // already running. It may be overrun by about one poll.
        if (waited.elapsed() >= signInTiming().inFlightWait.count())
            co_return false;
        QCoro::Task<> pause = QCoro::sleepFor(signInTiming().inFlightPoll);
        co_await std::move(pause);
    }
    co_return api &&guard;
}

bool isOneOf(const QString &reason, std::initializer_list<const char *> spellings)
{
    for (const char *entry : spellings)
        if (reason == QLatin1String(entry))
            return true;
    return false;
}
