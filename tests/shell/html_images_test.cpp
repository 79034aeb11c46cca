/*
 * Loads pictures from loopback servers through the image provider and checks both what comes back
 * and how many requests arrived. The load() coroutine turns the provider's asynchronous response
 * into a plain image, null on failure; the stalled case drives the response by hand so that it can
 * limit the wait. The cache behind the provider is one shared instance that outlives a test, so a
 * setting changed there has to be put back.
 */
#include "shell/controls/network_image_cache.h"
#include "shell/controls/network_image_provider.h"
#include "tests/shell/html_image_server.h"
#include "tests/shell/shell_test_print.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QEventLoop>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QCoro::Task<QImage> load(const QString &url)
{
    NetworkImageProvider provider;
    // The whole address is encoded, its colon and slashes included, so it travels as one image id;
    // the result is pure ASCII, which makes fromLatin1 lossless.
    QQuickImageResponse *response
        = provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(url)), QSize());
    co_await qCoro(response, &QQuickImageResponse::finished);
    QQuickTextureFactory *factory = response->textureFactory();
    const QImage image = factory ? factory->image() : QImage();
    // The factory belongs to the caller. The image shares its pixel data by reference count, so it
    // outlives the factory.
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
    // Each load() makes its own provider, so the second picture can't come from state kept in the
    // first one.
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
    // A count of 0 shows that the redirect is refused before the new host is contacted, not after
    // its answer.
    EXPECT_EQ(foreign.requests, 0);
}

TEST(HtmlImages, AStalledPictureFailsAfterTheFetchTimeOut)
{
    ImageServer server;
    server.stalled.insert("/stalled.png");
    NetworkImageCache::instance().setFetchTimeout(std::chrono::milliseconds(300));
    NetworkImageProvider provider;
    QQuickImageResponse *response = provider.requestImageResponse(
        QString::fromLatin1(QUrl::toPercentEncoding(server.url(QStringLiteral("/stalled.png")))), QSize());
    bool finished = false;
    QEventLoop loop;
    QObject::connect(response, &QQuickImageResponse::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Far above the 300 ms fetch limit: if the response never finishes, the loop still ends and
    // the test fails instead of hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Put back before the assertion, which would leave the function on failure and keep the short
    // limit for later tests.
    NetworkImageCache::instance().setFetchTimeout(NetworkImageCache::kFetchTimeout);
    ASSERT_TRUE(finished) << "still waiting for the stalled server";
    QQuickTextureFactory *factory = response->textureFactory();
    EXPECT_TRUE(!factory || factory->image().isNull());
    delete factory;
    response->deleteLater();
    EXPECT_EQ(server.requests, 1);
}

} // namespace
