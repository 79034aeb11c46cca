#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real server from the system's packages, started by a test on 127.0.0.1
// and a free port, with its pid file and log in the test's own folder, and
// stopped when the object goes. Never reads the system's configuration.
class LoopbackDaemon
{
public:
    ~LoopbackDaemon();

    // coturn's turnserver answering STUN only (no relay, no TLS, no CLI).
    static std::unique_ptr<LoopbackDaemon> startStunServer();
    // dnsmasq with no upstream, answering `name` with 127.0.0.1.
    static std::unique_ptr<LoopbackDaemon> startDnsServer(const QString &name);

    quint16 port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    QString log() const;
    // Why the last start failed (program missing, no answer).
    static QString lastError();

private:
    LoopbackDaemon() = default;
    bool start(const QString &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_logPath;
};

// A UDP port nobody uses right now on 127.0.0.1.
quint16 freeLoopbackUdpPort();
// A TCP port nobody listens on right now on 127.0.0.1.
quint16 freeLoopbackTcpPort();
