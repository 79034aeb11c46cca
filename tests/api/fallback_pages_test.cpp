// Fallback pages: host lists hidden between markers on ordinary web pages.
#include "api/fallback_pages.h"
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/fallback_endpoints.h"
#include "tests/fake_service/fallback_page_maker.h"

#include "api/api_service.h"
#include "api/html_text_content.h"

#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

// The two lists share one host, the first of A and the last of B, so a merge of both has a
// duplicate to drop.
const QStringList kListA { QStringLiteral("https://a.example:8443"), QStringLiteral("tcp://b.example:637") };
const QStringList kListB { QStringLiteral("https://c.example"), QStringLiteral("https://a.example:8443") };

TEST(FallbackPageText, BlocksDecryptToTheirHosts)
{
    const QString twoBlocks = FallbackPageMaker::pageWithBlocks({ kListA, kListB });
    // The later position is filled first, so that the insert at 10 does not shift the place of the
    // one at 30. The line breaks fall inside the encrypted text and have to be dropped before it
    // is decrypted.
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
    // The first row gives three hosts from four: both of A, then the first of B, as B's second is
    // already there. Rows without a readable block expect an empty list rather than an error.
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

// Each comment is put into the middle of the encrypted text. The HTML rules end these forms where
// they stand, so the halves join up again; a parser that looked on for a later closing sign would
// swallow the second half.
TEST(FallbackPageText, ACommentClosedAtOnceKeepsTheRestOfTheBlock)
{
    const QString text = FallbackPageMaker::encryptHosts(kListA);
    for (const QString comment : { QStringLiteral("<!-->"), QStringLiteral("<!--->"),
             QStringLiteral("<!-- note --!>"), QStringLiteral("<!---->") }) {
        const QString page = FallbackPageMaker::block(QString(text).insert(text.size() / 2, comment));
        EXPECT_EQ(FallbackPages::hostsOfPage(page), kListA) << comment.toStdString();
    }
}

TEST(FallbackPageText, CleanBlockKeepsOnlyBase64)
{
    EXPECT_EQ(FallbackPages::cleanBlock(QStringLiteral("<p>ab\\u002Bc\\u002f<br/>d&#61;&amp; e</p>")),
        QStringLiteral("ab+c/d=e"));
    // A marker is the Base64 of its word without padding: 10 bytes encode to 16 characters, two of
    // them = signs, so 14 are left.
    EXPECT_EQ(FallbackPages::openingMarker(),
        QString::fromLatin1(QByteArray("korvneedle").toBase64()).remove(QLatin1Char('=')));
    EXPECT_EQ(FallbackPages::closingMarker(),
        QString::fromLatin1(QByteArray("/korvneedle").toBase64()).remove(QLatin1Char('=')));
}

TEST(FallbackPageText, Html5NamedReferencesInsideABlockAreDecoded)
{
    // Hosting sites write "+", "/" and "=" as HTML5 references.
    QString text = FallbackPageMaker::encryptHosts(kListA);
    // The encrypted text can differ from call to call, so it is made again until both + and /
    // occur and the replacements below have something to replace. The limit of 200 keeps the loop
    // finite.
    for (int i = 0; i < 200 && !(text.contains(QLatin1Char('+')) && text.contains(QLatin1Char('/'))); ++i)
        text = FallbackPageMaker::encryptHosts(kListA);
    ASSERT_TRUE(text.endsWith(QLatin1Char('=')) || text.size() % 4 == 0);
    const QString referenced = QString(text)
                                   .replace(QLatin1String("+"), QLatin1String("&plus;"))
                                   .replace(QLatin1String("/"), QLatin1String("&sol;"))
                                   .replace(QLatin1String("="), QLatin1String("&equals;"));
    const QString page
        = QStringLiteral("<p>") + FallbackPageMaker::block(referenced) + QStringLiteral("</p>");
    EXPECT_EQ(FallbackPages::cleanBlock(referenced), text);
    EXPECT_EQ(FallbackPages::hostsOfPage(page), kListA);
}

TEST(FallbackPageText, TextContentDropsMarkupAndDecodesEveryReference)
{
    struct Case
    {
        const char *name;
        QString html;
        QString text;
    };
    // Some rows turn on where a name or number ends. &notit; matches only as far as &not and
    // leaves the rest as text, while &notin; matches whole. Zero, a surrogate and a number past
    // the Unicode range become U+FFFD, and &#x80; becomes the euro sign. The 50000 nested tags
    // could exhaust the stack of a parser that recurses per tag. In the escaped script row the
    // first end tag closes only the inner script and stays as text, the second closes the element,
    // and the third has nothing to close and vanishes.
    const Case cases[] = {
        { "HTML5 names", "a&plus;b&sol;c&equals;d&num;&NotNestedGreaterGreater;",
            QString::fromUtf8("a+b/c=d#\u2aa2\u0338") },
        { "legacy names without their semicolon", "&amp &lt;x&gt &copy2",
            QString::fromUtf8("& <x> \u00a92") },
        { "longest known beginning", "&notit; &notin;", QString::fromUtf8("\u00acit; \u2209") },
        { "decimal and hexadecimal", "&#43;&#x2F;&#X3d;&#128512;", QString::fromUtf8("+/=\U0001f600") },
        { "remapped and refused numbers", "&#0;&#x80;&#xD800;&#99999999999;&#1;",
            QString::fromUtf8("\ufffd\u20ac\ufffd\ufffd") },
        { "not references", "&unknown; & &#; &#x; &;", "&unknown; & &#; &#x; &;" },
        { "tags, quoted attributes and comments", "<p class=\"a>b\" data-x='>'>x</p><!-- <b>c</b> -->y<br/>",
            "xy" },
        { "a lone less-than sign", "a < b <3", "a < b <3" },
        { "markup cut off at the end", "x<a href='y>z", "x" },
        { "a comment cut off at the end", "x<!-- y", "x" },
        { "deep nesting", QString(QStringLiteral("<div>")).repeated(50000) + "z", "z" },
        { "comments closed at once", "a<!-->b<!--->c<!---->d<!-- x --!>e<!----!>f", "abcdef" },
        { "dashes that do not close a comment", "a<!-- -- - --x -!> --->b<!---!>c", "ab" },
        { "bogus comments and doctypes end at the first >",
            "<!DOCTYPE html PUBLIC \">\">a<?x '>'?>b</ c>d<!x>e<![CDATA[f]]>g</>h", "\">a'?>bdegh" },
        { "quotes only around attribute values", "<a = \"x>y\">z<a b=c\"d>e<a b\"=\"f>\">g", "y\">zeg" },
        { "script and style text keeps its markup",
            "<script>if (a<b) x='<!-- -->'</script>c<style>p>a{}</style><SCRIPT type=x>1</SCRIPT >2",
            "if (a<b) x='<!-- -->'cp>a{}12" },
        { "a script inside an escaped script", "<script><!--<script>x</script>y</script>z-->w</script>v",
            "<!--<script>x</script>yz-->wv" },
        { "title and textarea decode references but keep tags",
            "<title>a&amp;<b>c</b></title ><textarea><!--&lt;</textarea>d", "a&<b>c</b><!--<d" },
        { "an end tag that only starts like the element's", "<title>a</titlex></title/>b", "a</titlex>b" },
        { "raw text cut off at the end", "<style>a<!--", "a<!--" },
        { "plaintext runs to the end", "a<plaintext>b</plaintext><!--c", "ab</plaintext><!--c" },
        { "a lone end-tag opener", "a</", "a</" },
    };
    // Compared as UTF-8 std::string, which gtest can print when a row fails.
    for (const Case &c : cases)
        EXPECT_EQ(htmlTextContent(c.html).toStdString(), c.text.toStdString()) << c.name;
}

// Reads pages over HTTP from one page host, which SetUp() adds for each test, so the pointer is
// set before a test body starts.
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
    // The page host is an ordinary web server, so the read carries neither a signature nor the
    // device parameter.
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
    // The content type makes no difference: the block is found inside the JSON text.
    EXPECT_EQ(QCoro::waitFor(FallbackPages::tryReadNeedlePage(
                  pages->httpBase() + "/api/contents/hosts.json", std::nullopt)),
        kListB);

    // Unreachable or missing pages give nothing, never an error.
    EXPECT_TRUE(
        QCoro::waitFor(FallbackPages::tryReadNeedlePage(deadHost() + "/x.html", std::nullopt)).isEmpty());
    EXPECT_TRUE(QCoro::waitFor(FallbackPages::tryReadNeedlePage(pages->httpBase() + "/gone", std::nullopt))
                    .isEmpty());
}

// The pages name hosts three times in all: the live one twice and the tried one once. The live
// host is probed for one mention only, and the tried one is passed in as already done, so one
// probe starts.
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
    // Each probe is awaited, as the found count and the pings are final only when the probes have
    // ended. Moving the elements out leaves the container's size alone, so the count below is
    // still the number of probes started.
    for (auto &probe : pending)
        QCoro::waitFor(std::move(probe));

    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(pings(live), 1) << "named on two pages, probed once";
    EXPECT_EQ(pings(tried), 0) << "already tried in this run";
    EXPECT_EQ(found, 1);
    EXPECT_EQ(currentApiHost(), live->httpBase());
    EXPECT_TRUE(activeHosts().contains(live->httpBase()));
}

TEST_F(FallbackPagesOnLoopback, AHugePageIsReadInLinearTimeAndAddsABoundedFanOut)
{
    // About 1.45 MB, under the page cap: read in well under a second.
    QStringList many;
    for (int i = 0; i < 150000; ++i)
        many << QStringLiteral("https://h%1.example").arg(i);
    const QString huge = FallbackPageMaker::pageWithBlocks({ many });
    QElapsedTimer clock;
    clock.start();
    // Each host is expected once. Checking for duplicates by a search through the list would take
    // about 150000 * 150000 / 2 steps, some 11 billion, and could miss the time limit below.
    EXPECT_EQ(FallbackPages::hostsOfPage(huge).size(), many.size());
    EXPECT_LT(clock.elapsed(), 5000);

    // Hosts nobody answers on: each would be one more connection.
    QStringList dead;
    for (int i = 0; i < 400; ++i)
        dead << QStringLiteral("http://127.0.0.1:9/h%1").arg(i);
    // Taken before the fetch, since new hosts are appended: what stands after this length was
    // added by the page.
    const QStringList before = activeHosts();
    const QString url = serve(QStringLiteral("/many.html"), FallbackPageMaker::pageWithBlocks({ dead }));
    PendingProbes pending = QCoro::waitFor(
        FallbackPages::fetchNeedleHosts({ url }, {}, false, { dead.at(0) }, std::chrono::milliseconds(400)));
    for (auto &probe : pending)
        QCoro::waitFor(std::move(probe));

    const QStringList added = activeHosts().mid(before.size());
    // The first host was passed in as tried, so the added ones start at index 1, and the limit per
    // page cuts off the rest of the other 399.
    EXPECT_EQ(added, dead.mid(1, FallbackPages::kMaxProbedHostsPerPage))
        << "the first untried ones, in order";
}

// A ready host does not stop the page read, only what follows it: the page is requested once, yet
// the host named in it gets no ping.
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
