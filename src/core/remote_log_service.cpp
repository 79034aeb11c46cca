#include "core/remote_log_service.h"

#include "core/helpers.h"

#include <QJsonDocument>
#include <QJsonValue>

RemoteLogService::RemoteLogService(Access access)
    : m_access(std::move(access))
{ }

QCoro::Task<RemoteLogService *> RemoteLogService::create(Access access)
{
    std::optional<QString> noToken;
    try {
        co_await setToken(std::move(noToken));
    } catch (...) { }
    co_return new RemoteLogService(std::move(access));
}

namespace {
// Kept out of the coroutine: GCC 12 destroys a conditional's temporary twice
// when it is built inside a co_await expression.
std::optional<QString> macosTokenOf(const QString &token)
{
    const QJsonValue value
        = QJsonDocument::fromJson(token.toUtf8()).object().value(QStringLiteral("macosToken"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
} // namespace

QCoro::Task<> RemoteLogService::applyConfig()
{
    if (!m_access.configValue)
        co_return;
    const QByteArray events
        = m_access.configValue(QStringLiteral("new_relic_log_events"), QStringLiteral("{}")).toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(events);
    if (doc.isObject())
        m_eventSwitches = doc.object();

    try {
        const QString token = m_access.configValue(QStringLiteral("new_relic_token"), QStringLiteral("{}"));
        if (!m_access.secureRead || !m_access.secureWrite)
            co_return;
        // Arguments named first: no temporaries inside a co_await in a try block.
        const QString key = tokenKey();
        const std::optional<QString> stored = co_await m_access.secureRead(key);
        if (!token.isEmpty() && token != stored.value_or(QString())) {
            co_await m_access.secureWrite(key, token);
            std::optional<QString> macosToken = macosTokenOf(token);
            co_await setToken(std::move(macosToken));
        }
    } catch (...) {
        // A token that cannot be stored is tried again at the next apply.
    }
}

QCoro::Task<> RemoteLogService::setToken(std::optional<QString>)
{
    co_return;
}

QCoro::Task<> RemoteLogService::send(const QString &)
{
    co_return;
}

bool RemoteLogService::isEventOn(const QString &kind) const
{
    const QJsonValue value = m_eventSwitches.value(kind);
    return value.isUndefined() || value.isNull() || isTruthy(value);
}

QCoro::Task<> RemoteLogService::beginAppIdChange()
{
    co_return;
}

QCoro::Task<> RemoteLogService::endAppIdChange()
{
    co_return;
}
