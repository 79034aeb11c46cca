#include "shell/controls/network_image_provider.h"
#include "tests/shell/shell_test_print.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A one-file web server on loopback that counts its requests; some paths
// redirect instead.
class ImageServer
{
public:
    explicit ImageServer(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    if (!head.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    const QByteArray path = head.split(' ').value(1);
                    if (redirects.contains(path)) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(path)
                            + "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                              "0\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: no-store\r\n"
                                  "Connection: close\r\nContent-Length: "
                        + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort())
            .arg(path);
    }
    bool listening() const { return m_server.isListening(); }
    int requests = 0;
    QHash<QByteArray, QByteArray> redirects;

private:
    QTcpServer m_server;
    QByteArray m_png;
};

QCoro::Task<QImage> load(const QString &url)
{
    NetworkImageProvider provider;
    QQuickImageResponse *response
        = provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(url)), QSize());
    co_await qCoro(response, &QQuickImageResponse::finished);
    QQuickTextureFactory *factory = response->textureFactory();
    const QImage image = factory ? factory->image() : QImage();
    delete factory;
    response->deleteLater();
    co_return image;
}

TEST(HtmlImages, LoadOnceThroughTheSharedCache)
{
    ImageServer server;
    const QImage first = QCoro::waitFor(load(server.url(QStringLiteral("/a.png"))));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(8, 6));
    const QImage again = QCoro::waitFor(load(server.url(QStringLiteral("/a.png"))));
    EXPECT_FALSE(again.isNull());
    EXPECT_EQ(server.requests, 1);
}

TEST(HtmlImages, FailuresAndForeignHostsRenderNothing)
{
    ImageServer server;
    // Not an image, not a web address, not an allowed host: no picture, no request.
    EXPECT_TRUE(QCoro::waitFor(load(QStringLiteral("file:///etc/hostname"))).isNull());
    EXPECT_TRUE(QCoro::waitFor(load(QStringLiteral("http://images.example.invalid/a.png"))).isNull());
    EXPECT_EQ(server.requests, 0);
}

TEST(HtmlImages, RedirectsOnlyToAllowedHosts)
{
    ImageServer server;
    // Loopback too, but not a host server texts may name.
    ImageServer foreign(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(foreign.listening());
    server.redirects.insert("/here.png", server.url(QStringLiteral("/a.png")).toLatin1());
    server.redirects.insert("/away.png", foreign.url(QStringLiteral("/a.png")).toLatin1());
    EXPECT_FALSE(QCoro::waitFor(load(server.url(QStringLiteral("/here.png")))).isNull());
    EXPECT_TRUE(QCoro::waitFor(load(server.url(QStringLiteral("/away.png")))).isNull());
    EXPECT_EQ(foreign.requests, 0);
}

} // namespace
