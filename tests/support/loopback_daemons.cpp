/*
 * Starts a turnserver or dnsmasq process on a free loopback UDP port and hands it back only once
 * it has answered a real request. Each start method makes a daemon with its own temporary folder,
 * picks a port, launches the program and then sends hand-built probes until something comes back.
 * A daemon that stays silent is dropped and another port tried, up to three times, while a failed
 * launch ends the attempt at once. Failure reasons share one static string, which a later success
 * leaves as it was.
 */
#include "tests/support/loopback_daemons.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

namespace {

QString &lastErrorText()
{
    static QString text;
    return text;
}

// One datagram out, true when any answer comes back within the limit.
bool answers(quint16 port, const QByteArray &request, int limitMs)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return false;
    socket.writeDatagram(request, QHostAddress::LocalHost, port);
    // Any datagram counts as an answer, as its content is never read. A request sent before the
    // server listens is simply lost, so callers keep sending new ones.
    return socket.waitForReadyRead(limitMs);
}

// A STUN binding request without attributes: 8 fixed bytes (type, zero length, magic cookie) and a
// random 12-byte transaction id make the 20-byte header.
QByteArray stunProbe()
{
    QByteArray request = QByteArray::fromHex("000100002112A442");
    for (int i = 0; i < 12; ++i)
        request += char(QRandomGenerator::global()->bounded(256));
    return request;
}

// A DNS query with one question, for the A record of `name`. Each label goes out behind its
// length, so "host.test" becomes 4 "host" 4 "test", and the first zero byte of the tail ends the
// name. Labels must be non-empty and at most 63 characters, since an empty one would end the name
// early.
QByteArray dnsProbe(const QString &name)
{
    QByteArray query = QByteArray::fromHex("123401000001000000000000");
    for (const QString &label : name.split(QLatin1Char('.'))) {
        query += char(label.size());
        query += label.toLatin1();
    }
    query += QByteArray::fromHex("0000010001");
    return query;
}

} // namespace

// Port 0 lets the system choose. The socket closes on return, so the number is free but not
// reserved, and another process may take it before the caller does.
quint16 freeLoopbackUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

quint16 freeLoopbackTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Asks politely first and kills after 3 seconds, so this can block for about 6. The process member
// goes before the folder member, so the folder is removed after the server has been stopped.
LoopbackDaemon::~LoopbackDaemon()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString LoopbackDaemon::lastError()
{
    return lastErrorText();
}

QString LoopbackDaemon::log() const
{
    QFile file(m_logPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool LoopbackDaemon::start(const QString &program, const QStringList &arguments)
{
    // With a folder list given, only these folders are searched and PATH is not used.
    const QString path = QStandardPaths::findExecutable(
        program, { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin") });
    if (path.isEmpty()) {
        lastErrorText() = program + QStringLiteral(" is not installed (scripts/setup.sh installs it)");
        return false;
    }
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file, not a pipe, so a talkative server can't block on a full pipe that no
    // one reads.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("output.txt")));
    m_process.start(path, arguments);
    if (!m_process.waitForStarted(5000)) {
        lastErrorText() = program + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    return true;
}

std::unique_ptr<LoopbackDaemon> LoopbackDaemon::startStunServer()
{
    // A port taken between the probe and the start is tried again.
    for (int tries = 0; tries < 3; ++tries) {
        std::unique_ptr<LoopbackDaemon> daemon(new LoopbackDaemon);
        daemon->m_port = freeLoopbackUdpPort();
        daemon->m_logPath = daemon->m_dir.filePath(QStringLiteral("turnserver.log"));
        const QStringList arguments {
            QStringLiteral("-n"), // no configuration file at all
            QStringLiteral("--stun-only"),
            QStringLiteral("--listening-ip=127.0.0.1"),
            QStringLiteral("--listening-port=%1").arg(daemon->m_port),
            QStringLiteral("--no-tls"),
            QStringLiteral("--no-dtls"),
            QStringLiteral("--no-tcp"),
            QStringLiteral("--no-cli"),
            QStringLiteral("--no-software-attribute"),
            QStringLiteral("--simple-log"),
            QStringLiteral("--log-file=") + daemon->m_logPath,
            QStringLiteral("--pidfile=") + daemon->m_dir.filePath(QStringLiteral("turnserver.pid")),
        };
        // A program that is missing or won't launch won't do better on another port, so there is
        // no second try.
        if (!daemon->start(QStringLiteral("turnserver"), arguments))
            return nullptr;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && daemon->m_process.state() == QProcess::Running) {
            if (answers(daemon->m_port, stunProbe(), 200))
                return daemon;
        }
        // The silent daemon is destroyed at the end of this round, which stops its process before
        // the next one starts.
        lastErrorText() = QStringLiteral("turnserver did not answer on port %1").arg(daemon->m_port);
    }
    return nullptr;
}

std::unique_ptr<LoopbackDaemon> LoopbackDaemon::startDnsServer(const QString &name)
{
    for (int tries = 0; tries < 3; ++tries) {
        std::unique_ptr<LoopbackDaemon> daemon(new LoopbackDaemon);
        daemon->m_port = freeLoopbackUdpPort();
        daemon->m_logPath = daemon->m_dir.filePath(QStringLiteral("dnsmasq.log"));
        // Staying in the foreground matters: a server that detached itself would leave m_process
        // holding a finished parent, and the destructor could not stop it.
        const QStringList arguments {
            QStringLiteral("--keep-in-foreground"),
            QStringLiteral("--conf-file=/dev/null"),
            QStringLiteral("--port=%1").arg(daemon->m_port),
            QStringLiteral("--listen-address=127.0.0.1"),
            QStringLiteral("--bind-interfaces"),
            QStringLiteral("--no-resolv"),
            QStringLiteral("--no-hosts"),
            QStringLiteral("--no-poll"),
            QStringLiteral("--address=/%1/127.0.0.1").arg(name),
            QStringLiteral("--pid-file=") + daemon->m_dir.filePath(QStringLiteral("dnsmasq.pid")),
            QStringLiteral("--log-facility=") + daemon->m_logPath,
            QStringLiteral("--log-queries"),
        };
        if (!daemon->start(QStringLiteral("dnsmasq"), arguments))
            return nullptr;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && daemon->m_process.state() == QProcess::Running) {
            if (answers(daemon->m_port, dnsProbe(name), 200))
                return daemon;
        }
        lastErrorText() = QStringLiteral("dnsmasq did not answer on port %1").arg(daemon->m_port);
    }
    return nullptr;
}
