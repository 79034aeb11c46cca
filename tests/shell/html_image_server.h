/*
 * Encodes one solid red picture as PNG and serves it over HTTP on a port the system picks. The
 * requested path chooses the answer: the redirect table and the path sets are consulted in a fixed
 * order, and a path found in none of them gets the picture. Tests fill these containers before
 * they load, then read the request count. The answers come from signal handlers, so nothing is
 * served until the owning thread runs an event loop.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A one-picture web server on loopback that counts its requests; some paths
// redirect, some are missing, some answer with bytes that are no picture.
class ImageServer
{
public:
    explicit ImageServer(
        const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), QSize size = QSize(8, 6))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    if (!head.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // A request line such as GET /a.png HTTP/1.1 splits at its spaces, so part 1
                    // is the path; value() gives an empty array when there is no such part.
                    const QByteArray path = head.split(' ').value(1);
                    paths << path;
                    if (redirects.contains(path)) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(path)
                            + "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                              "0\r\n\r\n");
                    } else if (stalled.contains(path)) {
                        // A few bytes of the picture, then nothing more, ever.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                            + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png.left(8));
                        // Leaves before the disconnect below: the client holds 8 bytes of a longer
                        // promised body on an open connection and has to give up by itself.
                        return;
                    } else if (missing.contains(path)) {
                        socket->write("HTTP/1.1 404 Not Found\r\nCache-Control: no-store\r\nConnection: "
                                      "close\r\nContent-Length: 0\r\n\r\n");
                    } else if (garbage.contains(path)) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: "
                                      "no-store\r\nConnection: close\r\nContent-Length: 9\r\n\r\nnot a png");
                    } else {
                        // With no-store an HTTP cache may not keep the picture, so a repeat load
                        // that sends no request was answered from some other store.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: "
                                      "no-store\r\nConnection: close\r\nContent-Length: "
                            + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    }
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString &path) const
    {
        // The path goes in last, so a percent sequence in it is not taken for a place marker by a
        // later arg().
        return QStringLiteral("http://%1:%2%3")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort())
            .arg(path);
    }
    bool listening() const { return m_server.isListening(); }
    int requests = 0;
    QList<QByteArray> paths;
    QHash<QByteArray, QByteArray> redirects;
    QSet<QByteArray> missing;
    QSet<QByteArray> garbage;
    QSet<QByteArray> stalled;

private:
    QTcpServer m_server;
    QByteArray m_png;
};
