// Ad pictures through the media entry of the image cache: any web address,
// the fake's web-content proxy, and the cache look-up of the popups.
#include "shell/controls/network_image_cache.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/web_contents_endpoints.h"
#include "tests/support/task_wait.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The fake server and its host belong to the fixture, so a test gets a server of its own, while
// the image cache is the one instance shared by the process.
class AdMedia : public ::testing::Test
{
protected:
    // Makes the callback-style fetch blocking, with a limit of 5 s. A failed download and a
    // time-out both give a null image, but only the time-out also records a test failure.
    QImage fetch(const QString &name, NetworkImageKind kind)
    {
        // The optional tells "no answer yet" from "answered with a null image", which the wait
        // must not confuse.
        std::optional<QImage> got;
        NetworkImageCache &cache = NetworkImageCache::instance();
        cache.fetch(
            url(name), &cache, [&](const QImage &image) { got = image; }, kind);
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }, 5000)) << name.toStdString();
        return got.value_or(QImage());
    }
    QUrl url(const QString &name) const { return QUrl(host->httpBase() + FakeWebContents::imagePath(name)); }

    // Must stand before the host, whose initialiser calls it.
    FakeService fake;
    FakeHost *host = fake.addHost();
};

TEST_F(AdMedia, MediaComeFromAnyWebAddressAndServerTextsKeepTheirHosts)
{
    EXPECT_TRUE(NetworkImageCache::allowed(QUrl("http://127.0.0.1:1/a.png"), NetworkImageKind::Media));
    EXPECT_TRUE(NetworkImageCache::allowed(QUrl("https://cdn.invalid/a.png"), NetworkImageKind::Media));
    // The scheme and the host both count: a file address fails, and so does an http address with
    // an empty host.
    EXPECT_FALSE(NetworkImageCache::allowed(QUrl("file:///etc/passwd"), NetworkImageKind::Media));
    EXPECT_FALSE(NetworkImageCache::allowed(QUrl("http:///a.png"), NetworkImageKind::Media));
    // Without a kind the default one applies, and it refuses the address that has just passed as
    // Media.
    EXPECT_FALSE(NetworkImageCache::allowed(QUrl("https://cdn.invalid/a.png")));
    EXPECT_TRUE(fetch(QStringLiteral("banner.png"), NetworkImageKind::Media).height() == 90);
}

TEST_F(AdMedia, AFetchedPictureIsFoundInTheCache)
{
    const QImage image = fetch(QStringLiteral("popup.png"), NetworkImageKind::Media);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(360, 480));
    EXPECT_TRUE(NetworkImageCache::instance().isCached(url(QStringLiteral("popup.png"))));
}

TEST_F(AdMedia, AMissingPictureFailsAndIsNotCached)
{
    EXPECT_TRUE(fetch(FakeWebContents::missingImageName(), NetworkImageKind::Media).isNull());
    EXPECT_FALSE(NetworkImageCache::instance().isCached(url(FakeWebContents::missingImageName())));
}

} // namespace
