/*
 * Answers HTTP requests on a loopback port with an empty reply whose status and delay can be set,
 * and records each request line. The registered set-up starts one host and writes its URL into the
 * served configuration; startForConfig goes the other way and opens hosts on the ports a
 * configuration names. Each connection gathers its own header bytes up to the blank line, after
 * which a timer sends the reply and closes. The port is known only once start has succeeded, so
 * call url after it.
 */
#include "tests/fake_service/internet_test_host.h"

#include "core/helpers.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/fake_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {
// The executable's internet check reaches a host of its own on a free
// port, which its served configuration then names: a second fake never
// collides with the first.
const FakeServiceSetupRegistration kServeInternetTestHost([](FakeService &service) {
    auto *host = new InternetTestHost(&service);
    if (!host->start()) {
        qWarning("fake internet test host: cannot listen on 127.0.0.1");
        return;
    }
    // The setting is JSON kept inside a string, so it is parsed, changed and encoded again.
    // Starting from the default keeps its other members; just "domains" is replaced.
    QJsonObject status = QJsonDocument::fromJson(
        FakeRemoteConfig::defaultValues().value(QStringLiteral("internet_test_status")).toString().toUtf8())
                             .object();
    status.insert(QStringLiteral("domains"), QJsonArray { host->url() });
    FakeRemoteConfig::setValue(QStringLiteral("internet_test_status"), encodeJson(status));
});
} // namespace

InternetTestHost::InternetTestHost(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &InternetTestHost::onNewConnection);
}

bool InternetTestHost::start(quint16 port)
{
    // A host that already listens reports success and keeps its port, even if another one is asked
    // for. Port 0 lets the system choose.
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, port);
}

void InternetTestHost::stop()
{
    // This ends listening only; connections already accepted still get their reply.
    m_server.close();
}

QString InternetTestHost::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QList<InternetTestHost *> InternetTestHost::startForConfig(const QString &internetTestStatus, QObject *parent)
{
    QList<InternetTestHost *> started;
    const QJsonArray domains = QJsonDocument::fromJson(internetTestStatus.toUtf8())
                                   .object()
                                   .value(QStringLiteral("domains"))
                                   .toArray();
    for (const QJsonValue &entry : domains) {
        const QUrl url(entry.toString());
        const int port = url.port();
        if (url.scheme() != QLatin1String("http") || port <= 0 || url.host() != QLatin1String("127.0.0.1"))
            continue;
        auto *host = new InternetTestHost(parent);
        if (host->start(quint16(port))) {
            started << host;
        } else {
            qWarning("fake internet test host: cannot listen on 127.0.0.1:%d", port);
            delete host;
        }
    }
    return started;
}

void InternetTestHost::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A request head can arrive in pieces; this buffer joins them and lives as long as the
        // connection's handler.
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            // Once the blank line has arrived, further data is ignored, so a connection is counted
            // and answered at most once.
            if (head->contains("\r\n\r\n"))
                return;
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Recorded before the silent check, so hits() includes requests left unanswered.
            m_requestLines << QString::fromLatin1(head->left(head->indexOf("\r\n")));
            if (m_silent)
                return;
            // The status is fixed on arrival; a later setStatus does not alter a reply that is
            // waiting.
            const QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status)
                + " Test\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            QPointer<QTcpSocket> guard(socket);
            // With the socket as context, the timer is dropped if the socket is destroyed first.
            QTimer::singleShot(m_delayMs, socket, [guard, reply] {
                if (!guard)
                    return;
                guard->write(reply);
                // Closing this way lets the written reply go out before the connection ends.
                guard->disconnectFromHost();
            });
        });
    }
}
