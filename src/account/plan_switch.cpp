/*
 * Asks the server to switch the user to another order and puts the user it sends back into the
 * UserModel. switchPlan runs applyPlanSwitch through handlingFailure together with the caller's
 * onError. applyPlanSwitch calls requestPlanSwitch, which either returns a complete User or
 * throws. The model is written only after that User has arrived, so a refused switch leaves the
 * signed-in user and the saved copy as they were.
 */
#include "account/plan_switch.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"

QCoro::Task<User> requestPlanSwitch(ApiService &api, QString token, QString oid)
{
    const QString path = pickApiPath(
        QStringLiteral("/api/app/user_plan/switch"), QStringLiteral("/api/v3/user/plan/switch"));
    ApiRequestOptions request;
    request.params = QJsonObject { { QStringLiteral("token"), token }, { QStringLiteral("oid"), oid } };
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QString reason = jsonText(data.value(QStringLiteral("reason")));
    // A status other than "ok" still passes when the reply names a real user whose plan ran out.
    // With uid "7" and reason "not time" the switch goes on; with uid "0" or an empty one the same
    // reason is thrown as the message.
    if (jsonText(data.value(QStringLiteral("status"))) != QLatin1String("ok")) {
        const QJsonValue user = data.value(QStringLiteral("user"));
        const QString uid = user.isObject()
            ? optionalJsonText(user.toObject().value(QStringLiteral("uid"))).value_or(QString())
            : QString();
        if (uid.isEmpty() || uid == QLatin1String("0") || !UserModel::outOfPlan(reason))
            throw MessageError(reason.isEmpty()
                    ? LocaleModel::instance().translate(QStringLiteral("unexpected_error"))
                    : reason);
    }
    if (!data.value(QStringLiteral("user")).isObject())
        throw MessageError(LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
    // Must run before User::fromReply, because the User is built from this data.
    UserModel::fillSentToken(data, token);
    co_return User::fromReply(data);
}

QCoro::Task<> UserModel::switchPlan(QString oid, std::function<void(std::exception_ptr)> onError,
    std::function<void(const std::optional<User> &)> onDone)
{
    UserErrorOptions handling;
    handling.onError = std::move(onError);
    QCoro::Task<> run = applyPlanSwitch(std::move(oid), std::move(onDone));
    co_await handlingFailure(std::move(run), std::move(handling));
}

QCoro::Task<> UserModel::applyPlanSwitch(QString oid, std::function<void(const std::optional<User> &)> onDone)
{
    // The model can be destroyed while a request is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<UserModel> self(this);
    if (!m_api)
        throw MessageError(LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
    const QString token = m_user ? m_user->token : QString();
    QCoro::Task<User> request = requestPlanSwitch(*m_api, token, oid);
    const User user = co_await std::move(request);
    if (!self)
        co_return;
    setUser(user);
    saveUser(user);
    m_api->markFetched(QStringLiteral("user_status"));
    // A switch can succeed onto an order that has already run out. The user is stored first, then
    // the connection is closed, and onDone and changed() wait for that to finish.
    if (outOfPlan(jsonText(user.data.value(QStringLiteral("reason")))) && m_vpn) {
        QCoro::Task<> down = m_vpn->disconnect();
        co_await std::move(down);
        if (!self)
            co_return;
    }
    if (onDone)
        onDone(m_user);
    Q_EMIT changed();
}
