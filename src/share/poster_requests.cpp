/*
 * Sends poster texts to the server and reports how it went. Both requests build their parameters,
 * await the reply and pass it through one check that returns the data or throws. The mail function
 * wraps the first request for the interface: it supplies the token, catches whatever is thrown and
 * ends in a callback or the user model's error handler. It expects the model may vanish while the
 * request is under way.
 */
#include "share/poster_requests.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/locale_model.h"

#include <QPointer>

namespace {
// The endpoint rule (okDataOf); a refusal without a reason reads as the
// service being unavailable.
QJsonObject okData(const QJsonObject &reply)
{
    try {
        return okDataOf(reply);
    } catch (const MessageError &refusal) {
        // A refusal with a reason is rethrown unchanged; only one with an empty text falls through
        // to the general message below.
        if (!refusal.message().isEmpty())
            throw;
    }
    throw MessageError(translated(QStringLiteral("error_503")));
}

QString tokenOf(UserModel *userModel)
{
    // Without a model or a signed-in user the token is empty, and the request is still sent with
    // it.
    return userModel && userModel->user() ? userModel->user()->token : QString();
}
} // namespace

QCoro::Task<QJsonObject> emailPoster(ApiService &api, QString token, QString message, QString kind,
    std::optional<QString> link, std::optional<QString> code, QString senderName, QString to)
{
    QJsonObject params { { QStringLiteral("token"), token }, { QStringLiteral("to"), to.trimmed() },
        { QStringLiteral("pass_type"), kind } };
    // An absent code or link leaves its parameter out altogether, while one that is present but
    // empty is sent as an empty text.
    if (code)
        params.insert(QStringLiteral("redeem_code"), *code);
    params.insert(QStringLiteral("sender_name"), senderName);
    params.insert(QStringLiteral("message"), message);
    if (link)
        params.insert(QStringLiteral("qr_link"), *link);
    ApiRequestOptions options;
    options.params = params;
    options.timeout = kEmailPosterTimeout;
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/api/v3/email/poster"), options);
    const QJsonObject reply = co_await std::move(sent);
    co_return okData(reply);
}

QCoro::Task<QJsonObject> updatePosterText(
    ApiService &api, QString token, QString code, QString message, QString senderName)
{
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("token"), token }, { QStringLiteral("cardno"), code },
        { QStringLiteral("sender_name"), senderName }, { QStringLiteral("message"), message } };
    QCoro::Task<QJsonObject> sent
        = api.request(QStringLiteral("/api/v3/store_credit/poster/update"), options);
    const QJsonObject reply = co_await std::move(sent);
    co_return okData(reply);
}

QCoro::Task<> sendPosterEmail(UserModel *userModel, std::function<void(std::exception_ptr)> onError,
    QString message, QString kind, std::optional<QString> link, std::optional<QString> code,
    QString senderName, std::function<void()> onSuccess, QString to)
{
    // The model can be destroyed during the request, and this pointer then reads as null where a
    // raw one would dangle.
    QPointer<UserModel> model(userModel);
    ApiService &api = model && model->api() ? *model->api() : ApiService::instance();
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> sent
            = emailPoster(api, tokenOf(model), message, kind, link, code, senderName, to);
        co_await std::move(sent);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success is handled outside the try block, so an exception from onSuccess is not mistaken for
    // a failed mail.
    if (!failure) {
        if (onSuccess)
            onSuccess();
        co_return;
    }
    // With the model gone its handler cannot run, so the failure goes straight to the caller's
    // callback.
    if (!model) {
        if (onError)
            onError(failure);
        co_return;
    }
    UserErrorOptions handling;
    handling.onError = onError;
    model->handleError(failure, handling);
}
