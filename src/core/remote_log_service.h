#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The remote-log service. It keeps the event switches and the token from the
// remote configuration, but its sender is inert: nothing leaves the machine.
class RemoteLogService
{
public:
    // How it reaches the remote configuration and secure storage; the owners
    // of those plug them in when the service is registered.
    struct Access
    {
        std::function<QString(const QString &key, const QString &fallback)> configValue;
        std::function<QCoro::Task<std::optional<QString>>(const QString &key)> secureRead;
        std::function<QCoro::Task<>(const QString &key, const QString &value)> secureWrite;
    };

    explicit RemoteLogService(Access access = {});

    // The registry's asynchronous factory.
    static QCoro::Task<RemoteLogService *> create(Access access);

    // Takes the switches and the token from the remote configuration; never
    // fails to its caller.
    QCoro::Task<> applyConfig();

    // Inert: both complete at once and do nothing.
    static QCoro::Task<> setToken(std::optional<QString> token);
    QCoro::Task<> send(const QString &service);

    // The event switches by kind; a kind that is absent counts as on.
    const QJsonObject &eventSwitches() const { return m_eventSwitches; }
    bool isEventOn(const QString &kind) const;

    // Hooks run around a switch of the app id or the language; both inert.
    static QCoro::Task<> beginAppIdChange();
    static QCoro::Task<> endAppIdChange();

    static QString tokenKey() { return QStringLiteral("newRelicToken"); }

private:
    Access m_access;
    QJsonObject m_eventSwitches;
};
