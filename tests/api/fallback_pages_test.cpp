// Fallback pages: host lists hidden between markers on ordinary web pages.
#include "api/fallback_pages.h"
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/fallback_endpoints.h"
#include "tests/fake_service/fallback_page_maker.h"

#include "api/api_service.h"

#include <QJsonDocument>

namespace {

const QStringList kListA { QStringLiteral("https://a.example:8443"), QStringLiteral("tcp://b.example:637") };
const QStringList kListB { QStringLiteral("https://c.example"), QStringLiteral("https://a.example:8443") };

TEST(FallbackPageText, BlocksDecryptToTheirHosts)
{
    const QString twoBlocks = FallbackPageMaker::pageWithBlocks({ kListA, kListB });
    const QString spread = QStringLiteral("intro ") + FallbackPages::openingMarker()
        + FallbackPageMaker::encryptHosts(kListB)
              .insert(30, QStringLiteral("\n\n"))
              .insert(10, QStringLiteral("\r\n"))
        + FallbackPages::closingMarker() + QStringLiteral(" outro L2tvcnZuZWVkbGU");
    struct Case
    {
        const char *name;
        QString page;
        QStringList hosts;
    };
    const Case cases[] = {
        { "two blocks give the union in order", twoBlocks, { kListA.at(0), kListA.at(1), kListB.at(0) } },
        { "tags, references and \\u escapes inside the block",
            FallbackPageMaker::pageWithTagsAndEscapes(kListA), kListA },
        { "a block over several lines", spread, kListB },
        { "no block", FallbackPageMaker::pageWithoutBlock(), {} },
        { "an undecryptable block", FallbackPageMaker::pageWithUndecryptableBlock(), {} },
        { "a marker cut short",
            QStringLiteral("a29ydm5lZWRsZ") + FallbackPageMaker::encryptHosts(kListA)
                + FallbackPages::closingMarker(),
            {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FallbackPages::hostsOfPage(c.page), c.hosts) << c.name;
}

TEST(FallbackPageText, CleanBlockKeepsOnlyBase64)
{
    EXPECT_EQ(FallbackPages::cleanBlock(QStringLiteral("<p>ab\\u002Bc\\u002f<br/>d&#61;&amp; e</p>")),
        QStringLiteral("ab+c/d=e"));
    EXPECT_EQ(FallbackPages::openingMarker(),
        QString::fromLatin1(QByteArray("korvneedle").toBase64()).remove(QLatin1Char('=')));
    EXPECT_EQ(FallbackPages::closingMarker(),
        QString::fromLatin1(QByteArray("/korvneedle").toBase64()).remove(QLatin1Char('=')));
}

class FallbackPagesOnLoopback : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        pages = fake.addHost();
    }
    QString serve(const QString &path, const QString &page)
    {
        FakeFallbackPages::serve(pages, path, page);
        return pages->httpBase() + path;
    }
    qsizetype pings(FakeHost *host) const { return host->requestsTo(QStringLiteral("/api/v3/ping")).size(); }

    FakeHost *pages = nullptr;
};

TEST_F(FallbackPagesOnLoopback, ReadsAPageOverHttpWithoutSignature)
{
    const QString url
        = serve(QStringLiteral("/blog/article.html"), FallbackPageMaker::pageWithBlocks({ kListA }));
    EXPECT_EQ(QCoro::waitFor(FallbackPages::tryReadNeedlePage(url, std::nullopt)), kListA);
    const FakeRequest request = pages->requestsTo(QStringLiteral("/blog/article.html")).first();
    EXPECT_EQ(request.transport, QStringLiteral("get"));
    EXPECT_FALSE(request.signPresent);
    EXPECT_FALSE(request.params.contains(QStringLiteral("device")));

    // A file that is JSON (a code-hosting API, say) is searched as text.
    const QByteArray json
        = QJsonDocument(QJsonObject { { "content",
                            FallbackPages::openingMarker() + FallbackPageMaker::encryptHosts(kListB)
                                + FallbackPages::closingMarker() } })
              .toJson();
    pages->handle("/api/contents/hosts.json",
        [json](const FakeRequest &) { return FakeReply::text(json, 200, "application/json"); });
    EXPECT_EQ(QCoro::waitFor(FallbackPages::tryReadNeedlePage(
                  pages->httpBase() + "/api/contents/hosts.json", std::nullopt)),
        kListB);

    // Unreachable or missing pages give nothing, never an error.
    EXPECT_TRUE(
        QCoro::waitFor(FallbackPages::tryReadNeedlePage(deadHost() + "/x.html", std::nullopt)).isEmpty());
    EXPECT_TRUE(QCoro::waitFor(FallbackPages::tryReadNeedlePage(pages->httpBase() + "/gone", std::nullopt))
                    .isEmpty());
}

TEST_F(FallbackPagesOnLoopback, ProbesEachNewHostOnceAsItsPageArrives)
{
    FakeHost *live = fake.addHost();
    FakeHost *tried = fake.addHost();
    const QStringList urls {
        serve(QStringLiteral("/one.html"),
            FallbackPageMaker::pageWithBlocks({ { live->httpBase(), tried->httpBase() } })),
        serve(QStringLiteral("/two.html"), FallbackPageMaker::pageWithTagsAndEscapes({ live->httpBase() })),
        serve(QStringLiteral("/three.html"), FallbackPageMaker::pageWithoutBlock()),
    };
    int found = 0;
    PendingProbes pending = QCoro::waitFor(FallbackPages::fetchNeedleHosts(
        urls, [&] { ++found; }, false, { tried->httpBase() }, std::chrono::milliseconds(400)));
    for (auto &probe : pending)
        QCoro::waitFor(std::move(probe));

    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(pings(live), 1) << "named on two pages, probed once";
    EXPECT_EQ(pings(tried), 0) << "already tried in this run";
    EXPECT_EQ(found, 1);
    EXPECT_EQ(currentApiHost(), live->httpBase());
    EXPECT_TRUE(activeHosts().contains(live->httpBase()));
}

TEST_F(FallbackPagesOnLoopback, PagesArrivingWhileAHostIsReadyStartNoProbes)
{
    FakeHost *live = fake.addHost();
    setAppContextReady(true);
    const QString url
        = serve(QStringLiteral("/late.html"), FallbackPageMaker::pageWithBlocks({ { live->httpBase() } }));

    PendingProbes pending = QCoro::waitFor(
        FallbackPages::fetchNeedleHosts({ url }, {}, false, {}, std::chrono::milliseconds(400)));

    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(pages->requestsTo(QStringLiteral("/late.html")).size(), 1);
    EXPECT_EQ(pings(live), 0);
}

} // namespace
