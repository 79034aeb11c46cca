#include "remote_log_service.h"

#include <QJsonDocument>
#include <QJsonValue>

RemoteLogService::RemoteLogService(Access access)
    : m_access(std::move(access))
{ }

QCoro::Task<RemoteLogService *> RemoteLogService::create(Access access)
{
    try {
        co_await setToken(std::nullopt);
    } catch (...) { }
    co_return new RemoteLogService(std::move(access));
}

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
        const std::optional<QString> stored = co_await m_access.secureRead(tokenKey());
        if (!token.isEmpty() && token != stored.value_or(QString())) {
            co_await m_access.secureWrite(tokenKey(), token);
            const QJsonValue macosToken
                = QJsonDocument::fromJson(token.toUtf8()).object().value(QStringLiteral("macosToken"));
            co_await setToken(
                macosToken.isString() ? std::optional<QString>(macosToken.toString()) : std::nullopt);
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
    if (value.isUndefined() || value.isNull())
        return true;
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

QCoro::Task<> RemoteLogService::beginAppIdChange()
{
    co_return;
}

QCoro::Task<> RemoteLogService::endAppIdChange()
{
    co_return;
}
