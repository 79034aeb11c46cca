#pragma once

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "platform/traced_exception.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <initializer_list>

// The shape every account request of the user shares: the model may go
// while the request is out, the reply's "error" and "status" decide, and a
// failure goes through the model's error handler, never to the caller.

// How long a flow that changes the user waits for a user-status request
// already in flight before it gives up, and how often it looks.
struct SignInTiming
{
    std::chrono::milliseconds inFlightWait { 30000 };
    std::chrono::milliseconds inFlightPoll { 50 };
};
SignInTiming &signInTiming();

// The "data" map of a reply whose status is "ok"; any other status raises
// the message that `reasonMessage` makes of the reply's "reason".
QJsonObject okReplyData(
    const QJsonObject &reply, const std::function<QString(const QString &)> &reasonMessage);

// Whether a reply's reason is one of the spellings listed.
bool isOneOf(const QString &reason, std::initializer_list<const char *> spellings);

// True once no other request holds "user_status" (polled, at most
// inFlightWait); false when the mark never cleared or `guard` went.
QCoro::Task<bool> waitForUserStatus(QPointer<ApiService> api, QPointer<QObject> guard);

template <class T> struct AccountRequest
{
    // Sends the request and reads its reply; throws on any failure.
    std::function<QCoro::Task<T>(ApiService &)> send;
    // A success, with what the reply gave (flows without `refresh`).
    std::function<void(const T &)> onDone;
    // Set for the flows that change the user: "user_status" is waited for
    // and held while the request is out, and a success goes on to this
    // refresh of the user (which clears the mark) instead of onDone.
    std::function<UserModel::RefreshOptions(const T &)> refresh;
    UserErrorOptions handling;
};

template <class T> QCoro::Task<> runAccountRequest(UserModel &model, AccountRequest<T> request)
{
    static const QString kUserStatus = QStringLiteral("user_status");
    QPointer<UserModel> self(&model);
    QPointer<ApiService> api(model.api());
    bool holding = false;
    std::exception_ptr failure;
    try {
        // A model without a service (a view shown on its own) fails every request.
        if (!api)
            throw TracedException(QString());
        if (request.refresh) {
            QCoro::Task<bool> waited = waitForUserStatus(api, self.data());
            const bool free = co_await std::move(waited);
            if (!self)
                co_return;
            // Another request never let go: sending now would run two at once.
            if (!free || !api)
                throw TracedException(QString());
            api->inFlight()[kUserStatus] = true;
            holding = true;
        }
        QCoro::Task<T> sent = request.send(*api);
        const T value = co_await std::move(sent);
        if (!request.refresh) {
            if (request.onDone)
                request.onDone(value);
            co_return;
        }
        if (!self) {
            if (api)
                api->inFlight()[kUserStatus] = false;
            co_return;
        }
        QCoro::Task<> refreshed = model.refreshUser(request.refresh(value));
        co_await std::move(refreshed);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (holding && api)
        api->inFlight()[kUserStatus] = false;
    if (!self)
        co_return;
    model.handleError(failure, request.handling);
}
