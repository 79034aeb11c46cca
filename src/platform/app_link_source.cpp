#include "platform/app_link_source.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <QCoroLocalSocket>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kHandOffTimeoutMs = 2000;

Q_LOGGING_CATEGORY(lcLinks, "korvinet.links")

// A folder where only this user can place or swap entries: owned by the
// user and closed to others' writes, or sticky (others cannot remove or
// rename what the user made there).
bool folderIsSafe(const QString &folder)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    // A sticky folder protects entries from everyone but its owner.
    return (info.st_mode & S_ISVTX) != 0 && (info.st_uid == 0 || info.st_uid == ::geteuid());
}

// The user's own folder, closed to everyone else.
bool folderIsPrivate(const QString &folder)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The user of the process at the other end of a connected local socket.
bool peerIsOurs(qintptr descriptor)
{
    struct ucred credentials
    {
    };
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}
} // namespace

AppLinkSource::AppLinkSource(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{
    if (QCoreApplication::instance())
        m_initialLink = linkFromArguments(QCoreApplication::arguments());
}

AppLinkSource::~AppLinkSource() = default;

QString AppLinkSource::socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && folderIsPrivate(runtime))
        return QDir::cleanPath(runtime);
    const QString own
        = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/korvinet-") + QString::number(::geteuid());
    if (::mkdir(QFile::encodeName(own).constData(), S_IRWXU) != 0 && errno != EEXIST)
        qCWarning(lcLinks) << "cannot make the app-link folder" << own;
    // A folder someone else made there first is never used (listening and
    // handing over refuse it).
    return own;
}

QString AppLinkSource::defaultServerName()
{
    QString name = QStringLiteral("korvinet-links");
    // Test programs run side by side; each gets a socket of its own.
    if (QStandardPaths::isTestModeEnabled())
        name += QStringLiteral("-test-") + QString::number(QCoreApplication::applicationPid());
    return socketFolder() + QLatin1Char('/') + name;
}

QString AppLinkSource::socketPath(const QString &serverName)
{
    if (QDir::isAbsolutePath(serverName))
        return serverName;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + serverName;
}

bool AppLinkSource::socketIsOurs(const QString &serverName)
{
    const QString path = socketPath(serverName);
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    return info.st_uid == ::geteuid() && folderIsSafe(QFileInfo(path).absolutePath());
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
    // A link goes only to an instance of this user's own.
    if (!socketIsOurs(serverName))
        co_return false;
    QLocalSocket socket;
    auto coSocket = qCoro(socket);
    // A missing server fails at once; only a busy one makes us wait.
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (socket.state() == QLocalSocket::ConnectingState)
        co_await qCoro(&socket, &QLocalSocket::stateChanged, std::chrono::milliseconds(kHandOffTimeoutMs));
    if (socket.state() != QLocalSocket::ConnectedState)
        co_return false;
    if (!peerIsOurs(socket.socketDescriptor())) {
        socket.abort();
        co_return false;
    }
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
    if (!socketIsOurs(serverName))
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    if (!peerIsOurs(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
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
    const QString path = socketPath(m_serverName);
    if (!folderIsSafe(QFileInfo(path).absolutePath())) {
        qCWarning(lcLinks) << "the app-link folder is not this user's own:" << QFileInfo(path).absolutePath();
        return false;
    }
    // A socket of ours that still answers belongs to a running instance and
    // stays its own (listening would quietly put ours in its place). One
    // that is not ours is taken away: it could only read our links.
    if (socketIsOurs(m_serverName)) {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        const bool answered
            = probe.state() == QLocalSocket::ConnectedState && peerIsOurs(probe.socketDescriptor());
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
        // Only this user's own starts may hand over a link.
        if (!peerIsOurs(socket->socketDescriptor())) {
            qCWarning(lcLinks) << "refused an app link from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
