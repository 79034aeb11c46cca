#pragma once

#include "platform/loopback_proxy.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Stands in for the native side of the VPN channel, which does not exist on
// this platform. It answers every method the client sends, keeps what it was
// told (token, node parameters, routing flag, rules), reports the tunnel up a
// configurable number of status polls after "on" and runs a loopback-only
// HTTP proxy while "up". It carries no traffic of its own. Tests script its
// answers per method and read the timed log of calls.
class SimulatedTunnelHost : public QObject
{
    Q_OBJECT
public:
    // One answer of the native side: a value (an invalid QVariant is "no
    // reply") or a platform error.
    struct Answer
    {
        QVariant value;
        bool platformError = false;
        QString errorCode;
        QString errorMessage;
    };

    struct Call
    {
        QString method;
        QVariantMap args;
        qint64 startedMs = 0; // since the host was created
        qint64 endedMs = -1; // -1 while it is still being answered
    };

    // proxyPort: the port of the local proxy; -1 reads "tunnel_proxy_port"
    // from the built-in configuration, 0 picks a free port (fixed from then on).
    explicit SimulatedTunnelHost(int proxyPort = -1, QObject *parent = nullptr);
    ~SimulatedTunnelHost() override;

    // The native side's handling of one call from the client.
    QCoro::Task<Answer> answer(QString method, QVariantMap args);

    // Becomes the native side of the named channel: calls from the client
    // reach answer(), and native calls go to the client's handler. Undone by
    // unplug() or the host's destruction.
    void plugInto(const QString &channelName);
    void unplug();
    // The process-wide host of the app itself, plugged into the VPN channel
    // on its first call.
    static SimulatedTunnelHost &installForApp(const QString &channelName);
    // That host, or none while the app runs without the simulation.
    static SimulatedTunnelHost *appHost();
    static void removeAppHostForTests();

    // --- scripting (tests and the developer run) ---
    // Every later call of `method` replies with this value.
    void scriptReply(const QString &method, const QVariant &value);
    void scriptNoReply(const QString &method);
    void scriptPlatformError(
        const QString &method, const QString &message, const QString &code = QStringLiteral("ERROR"));
    void clearScript(const QString &method);
    void clearScripts();
    // Makes `method` take this long to answer.
    void setCallDelay(const QString &method, int ms);
    // Status queries after "on" that still report down (0: up at once).
    void setPollsUntilUp(int polls);
    void setNeverUp(bool never);
    // The helper goes away: the tunnel drops and the client is told.
    void announceHelperUnavailable();

    // --- state ---
    bool isUp() const { return m_up; }
    bool isStarting() const { return m_starting; }
    QVariantMap tokenParams() const { return m_token; }
    QVariantMap hiveParams() const { return m_hive; }
    QVariantMap onParams() const { return m_onArgs; }
    QVariantMap initParams() const { return m_init; }
    QString forceRouting() const { return m_forceRouting; }
    QString rules() const { return m_rules; }
    QString cidrRules() const { return m_cidrRules; }
    QStringList printed() const { return m_printed; }
    LoopbackProxy &proxy() { return m_proxy; }
    // Where the proxy listens while the tunnel is up.
    quint16 proxyPort() const { return quint16(m_proxyPort); }
    // The text the host reports for a property id, or none for unknown ids.
    static QVariant propertyValue(const QString &key);
    static QString version();

    QList<Call> calls() const { return m_calls; }
    QStringList calledMethods() const;
    int callCount(const QString &method) const;
    void clearCalls()
    {
        m_clearedCalls += m_calls.size();
        m_calls.clear();
    }

Q_SIGNALS:
    // A call from the native side to the client ("vpn_helper_unavailable").
    void nativeCall(const QString &method, const QVariant &args);
    void upChanged(bool up);

private:
    Answer handle(const QString &method, const QVariantMap &args);
    void setUp(bool up);

    QString m_channelName;
    QElapsedTimer m_clock;
    LoopbackProxy m_proxy;
    int m_proxyPort;
    QHash<QString, Answer> m_scripts;
    QHash<QString, int> m_delays;
    QList<Call> m_calls;
    qsizetype m_clearedCalls = 0; // calls dropped from the log so far
    int m_pollsUntilUp = 2;
    int m_pollsLeft = 0;
    bool m_neverUp = false;
    bool m_starting = false;
    bool m_up = false;
    QVariantMap m_token;
    QVariantMap m_hive;
    QVariantMap m_onArgs;
    QVariantMap m_init;
    QString m_forceRouting;
    QString m_rules;
    QString m_cidrRules;
    QStringList m_printed;
};
