#include "platform/app_link_source.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <QCoroLocalSocket>
#include <QCoroSignal>

namespace {
constexpr int kHandOffTimeoutMs = 2000;
} // namespace

AppLinkSource::AppLinkSource(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{
    if (QCoreApplication::instance())
        m_initialLink = linkFromArguments(QCoreApplication::arguments());
}

AppLinkSource::~AppLinkSource() = default;

QString AppLinkSource::defaultServerName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QStringLiteral("user");
    // Test programs run side by side; each gets a socket of its own.
    if (QStandardPaths::isTestModeEnabled())
        user += QStringLiteral("-test-") + QString::number(QCoreApplication::applicationPid());
    return QStringLiteral("korvinet-links-") + user;
}

std::optional<QString> AppLinkSource::linkFromArguments(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.startsWith(QLatin1Char('/')) || argument.contains(QLatin1String("://")))
            return argument;
    }
    return std::nullopt;
}

QCoro::Task<bool> AppLinkSource::sendToRunningInstance(QString link, QString serverName)
{
    QLocalSocket socket;
    auto coSocket = qCoro(socket);
    // A missing server fails at once; only a busy one makes us wait.
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (socket.state() == QLocalSocket::ConnectingState)
        co_await qCoro(&socket, &QLocalSocket::stateChanged, std::chrono::milliseconds(kHandOffTimeoutMs));
    if (socket.state() != QLocalSocket::ConnectedState)
        co_return false;
    const QByteArray bytes = link.toUtf8().left(kMaxLinkBytes) + '\n';
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!co_await coSocket.waitForBytesWritten(std::chrono::milliseconds(kHandOffTimeoutMs)))
            co_return false;
    }
    socket.disconnectFromServer();
    co_return true;
}

bool AppLinkSource::handOffNow(const QString &link, const QString &serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    socket.write(link.toUtf8().left(kMaxLinkBytes) + '\n');
    socket.flush();
    const bool sent = socket.bytesToWrite() == 0;
    socket.abort();
    return sent;
}

bool AppLinkSource::listen()
{
    if (m_server && m_server->isListening())
        return true;
    // A socket that still answers belongs to a running instance and stays
    // its own (listening would quietly put ours in its place).
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        const bool answered = probe.state() != QLocalSocket::UnconnectedState;
        probe.abort();
        if (answered)
            return false;
    }
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &AppLinkSource::accept);
    if (m_server->listen(m_serverName))
        return true;
    // A socket left behind by a crashed instance.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_serverName);
        return m_server->listen(m_serverName);
    }
    return false;
}

bool AppLinkSource::isListening() const
{
    return m_server && m_server->isListening();
}

void AppLinkSource::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        QPointer<AppLinkSource> self(this);
        auto deliver = [self, buffer, socket] {
            if (!self)
                return;
            buffer->append(socket->readAll());
            const QList<QByteArray> lines = buffer->split('\n');
            const bool anything = !buffer->isEmpty();
            buffer->clear();
            bool linked = false;
            for (const QByteArray &line : lines) {
                const QString link = QString::fromUtf8(line).trimmed();
                if (!link.isEmpty()) {
                    linked = true;
                    Q_EMIT self->linkReceived(link);
                }
            }
            // Only a bare line feed wakes: a peer that connects and says nothing does not.
            if (anything && !linked)
                Q_EMIT self->activationRequested();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            buffer->append(socket->readAll());
            // A peer that never stops writing is cut off.
            if (buffer->size() > kMaxLinkBytes * 4) {
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, deliver);
    }
}
