#include "internet_test_host.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

InternetTestHost::InternetTestHost(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &InternetTestHost::onNewConnection);
}

bool InternetTestHost::start(quint16 port)
{
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, port);
}

void InternetTestHost::stop()
{
    m_server.close();
}

QString InternetTestHost::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void InternetTestHost::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            if (head->contains("\r\n\r\n"))
                return;
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_requestLines << QString::fromLatin1(head->left(head->indexOf("\r\n")));
            if (m_silent)
                return;
            const QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status)
                + " Test\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(m_delayMs, socket, [guard, reply] {
                if (!guard)
                    return;
                guard->write(reply);
                guard->disconnectFromHost();
            });
        });
    }
}
