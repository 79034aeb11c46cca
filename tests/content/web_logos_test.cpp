/*
 * Checks how the logo of a web site is fetched through the API, at three levels: the bare request,
 * the fetch that reports through one callback, and the load with a time limit. The fake host's
 * answer depends on the address asked for, so one address gives an image, one gives no logo and
 * one is refused. Slow replies are made with delay faults, and the tests then wait past the delay
 * to prove that a late answer causes no further callback.
 */
#include "content/web_logos.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"
#include "tests/content/content_fixture.h"
#include "tests/support/task_wait.h"

#include <QImage>

class WebLogoService : public ContentFixture
{
protected:
    // The shortened fetch timeout is a static setting that would carry over into later tests, so
    // it is put back before the base class takes its own setup down.
    void TearDown() override
    {
        WebLogos::setFetchTimeoutForTests(std::nullopt);
        ContentFixture::TearDown();
    }
};

// The request has three outcomes that callers must keep apart: base64 text of an image, an empty
// string when the site has no logo, and an exception when the server refuses.
TEST_F(WebLogoService, AsksTheServerByJsonPostAndReadsItsAnswer)
{
    const QString logo = waitOrThrow(WebLogos::requestWebLogo(api(), QStringLiteral("https://news.example")));
    const QImage image = QImage::fromData(QByteArray::fromBase64(logo.toLatin1()));
    EXPECT_FALSE(image.isNull());
    const QList<FakeRequest> requests = host->requestsTo(QStringLiteral("/api/v3/web-logo"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().transport, QStringLiteral("post"));
    EXPECT_EQ(requests.first().params.value("url").toString(), QStringLiteral("https://news.example"));

    EXPECT_EQ(
        waitOrThrow(WebLogos::requestWebLogo(api(), QStringLiteral("https://none.example"))), QString());
    try {
        waitOrThrow(WebLogos::requestWebLogo(api(), QStringLiteral("https://fail.example")));
        // Reached only if nothing was thrown. It records a failure without throwing, so the
        // handler below cannot swallow it.
        ADD_FAILURE() << "a refusal must raise";
    } catch (const TracedException &e) {
        EXPECT_EQ(TracedException::textOf(std::current_exception()), QStringLiteral("logo unavailable"));
    }
}

TEST_F(WebLogoService, TheFetchCallsBackExactlyOnceWhateverHappens)
{
    // At 150 ms the limit lies well below the 400 ms delay of the slow row, so that row times out
    // even though its address has a logo.
    WebLogos::setFetchTimeoutForTests(std::chrono::milliseconds(150));
    const struct
    {
        const char *url;
        bool slow;
        bool logo;
    } rows[] = {
        { "https://news.example", false, true },
        { "https://none.example", false, false },
        { "https://fail.example", false, false },
        { "https://news.example", true, false },
    };
    int index = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.url) + (row.slow ? " slow" : ""));
        // Faults stay until cleared, so without this a delay would also apply to the rows after
        // it.
        host->clearFaults();
        if (row.slow)
            host->addFault(FakeFault::delay(400).onPath(QStringLiteral("/api/v3/web-logo")));
        QList<std::pair<QString, int>> calls;
        // The callback has to hand back the index it was started with, which is how a caller
        // matches a logo to its entry. A refusal or a timeout also arrives here, as an empty logo.
        waitOrThrow(WebLogos::fetchWebLogo(LocaleModel::instance(), ++index, QString::fromLatin1(row.url),
                        [&calls](const QString &logo, int i) {
                            calls.append({ logo, i });
                        }),
            std::chrono::seconds(5));
        // Waits 500 ms on the slow row, longer than the 400 ms delay, so a second call caused by
        // the late reply would be counted below.
        settle(row.slow ? 500 : 20);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls.first().second, index);
        EXPECT_EQ(!calls.first().first.isEmpty(), row.logo);
    }
}

// The result says whether the load ended in time, not whether it succeeded. With a 50 ms limit and
// a 300 ms delay it is false and neither callback runs, even after the reply is due; the refused
// address ends in time, so it gives true together with one error.
TEST_F(WebLogoService, ABoundedLoadThatRunsOutSaysSoAndStaysQuietAfterwards)
{
    host->addFault(FakeFault::delay(300).onPath(QStringLiteral("/api/v3/web-logo")));
    int successes = 0;
    int errors = 0;
    const bool finished = waitOrThrow(WebLogos::loadWebLogoWithin(
        LocaleModel::instance(), QStringLiteral("https://news.example"), std::chrono::milliseconds(50),
        [&errors](std::exception_ptr) { ++errors; }, [&successes](const QString &) { ++successes; }));
    EXPECT_FALSE(finished);
    settle(450);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(errors, 0);

    host->clearFaults();
    const bool inTime = waitOrThrow(WebLogos::loadWebLogoWithin(
        LocaleModel::instance(), QStringLiteral("https://fail.example"), std::chrono::seconds(3),
        [&errors](std::exception_ptr) { ++errors; }, [&successes](const QString &) { ++successes; }));
    EXPECT_TRUE(inTime);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(successes, 0);
}
