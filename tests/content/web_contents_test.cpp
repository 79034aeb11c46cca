// Server-relative addresses of web contents and the web-contents request.
#include "content/web_contents.h"

#include "api/api_exception.h"
#include "api/config_consts.h"
#include "tests/content/content_fixture.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

// Drives the real request path: a test sets the global language, host or official domain, calls
// fetch, and then checks either the returned items or the requests that the fixture's fake host
// recorded. Address tests skip the request and call resolveWebContentUrl directly, which reads the
// same globals.
class WebContents : public ContentFixture
{
protected:
    // Blocks until the request task ends and rethrows its failure here, which is what lets the
    // EXPECT_THROW checks wrap a plain call. The three-second limit keeps a reply that does not
    // come from hanging the run.
    QList<QJsonObject> fetch(const QString &lang, const QString &type = QStringLiteral("ads"))
    {
        WebContentsRequest request;
        request.language = lang;
        request.contentType = type;
        request.timeout = 3s;
        return waitOrThrow(requestWebContents(api(), request));
    }
};

const QString kApi = QStringLiteral("https://api.korvinet.invalid");
const QString kOfficial = QStringLiteral("https://www.korvinet.invalid");

// Checks where an address that starts with "/" or "internal:" ends up. The outcome depends on four
// inputs: the official domain, the language, the current host and the options.
TEST_F(WebContents, RewritesServerRelativeAddresses)
{
    struct Case
    {
        const char *name;
        QString official;
        QString language;
        QString value;
        WebContentUrlOptions options;
        QString expected;
    };
    // The default options treat the value as a link, so "/news" goes to the official site when one
    // is set. With both flags off the same "/news" is fetched through the API host's proxy path.
    // With both on the value is markup: src addresses take the proxy and href addresses the
    // official site.
    const WebContentUrlOptions url;
    const WebContentUrlOptions media { false, false };
    const WebContentUrlOptions html { true, true };
    const Case cases[] = {
        { "link to the official site", kOfficial, "en", "/news", url, kOfficial + "/news" },
        { "picture from the proxy", kOfficial, "en", "/news", media, kApi + "/proxy/web-content/news" },
        { "internal link", kOfficial, "en", "internal:help", url, kOfficial + "/help" },
        { "internal link with the language in the domain", "https://{{lang}}.korvinet.invalid", "zh_hans",
            "internal:help", url, "https://zh-hans.korvinet.invalid/help" },
        { "bare domain name", "www.korvinet.invalid", "en", "/news", url, kOfficial + "/news" },
        { "no official domain: links through the proxy", "", "en", "/news", url,
            kApi + "/proxy/web-content/news" },
        { "no official domain: internal in the language", "", "zh_hans", "internal:help", url,
            kApi + "/proxy/web-content/zh-hans/help" },
        { "character reference decoded", kOfficial, "en", "/a?x=1&amp;y=2", url, kOfficial + "/a?x=1&y=2" },
        { "tags dropped in URL mode", kOfficial, "en", "<b>/x</b>", url, kOfficial + "/x" },
        { "absolute address unchanged", kOfficial, "en", "https://else.invalid/x", url,
            "https://else.invalid/x" },
        { "HTML picture", kOfficial, "en", "<img src=\"/a.png\">", html,
            "<img src=\"" + kApi + "/proxy/web-content/a.png\">" },
        { "HTML internal picture", kOfficial, "zh_hans", "<img src=\"internal:a.png\">", html,
            "<img src=\"" + kApi + "/proxy/web-content/zh-hans/a.png\">" },
        { "HTML link and internal link", kOfficial, "en", "<a href=\"/x\">1</a><a href=\"internal:y\">2</a>",
            html, "<a href=\"" + kOfficial + "/x\">1</a><a href=\"" + kOfficial + "/y\">2</a>" },
        { "HTML with spaces is left alone", kOfficial, "en", "<img src = \"/a.png\"><a href= \"/x\">", html,
            "<img src = \"/a.png\"><a href= \"/x\">" },
        { "HTML keeps its references", kOfficial, "en", "<p>a&amp;b</p>", html, "<p>a&amp;b</p>" },
    };
    // The domain, language and host are process-wide, so every row sets all three and does not
    // depend on the row before it.
    for (const Case &c : cases) {
        RemoteConfig::setOfficialWebDomainForTests(c.official);
        AppValues::setCurrentLanguage(c.language);
        setCurrentHost(kApi);
        EXPECT_EQ(resolveWebContentUrl(c.value, c.options), c.expected) << c.name;
    }
}

TEST_F(WebContents, AHostEndingInASlashGivesOneSlashBeforeTheProxy)
{
    RemoteConfig::setOfficialWebDomainForTests(kOfficial);
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    setCurrentHost(kApi + QLatin1Char('/'));
    EXPECT_EQ(
        resolveWebContentUrl(QStringLiteral("/a.png"), { false, false }), kApi + "/proxy/web-content/a.png");
}

// An absent or null JSON value gives no address at all, which callers can tell from an empty
// string. Other kinds are turned into text, with an array written as compact JSON.
TEST_F(WebContents, ValuesThatAreNoTextComeBackAsText)
{
    EXPECT_EQ(resolveWebContentUrl(QJsonValue()), std::nullopt);
    EXPECT_EQ(resolveWebContentUrl(QJsonValue(QJsonValue::Null)), std::nullopt);
    EXPECT_EQ(resolveWebContentUrl(QJsonValue(5)), QStringLiteral("5"));
    EXPECT_EQ(resolveWebContentUrl(QJsonValue(QJsonArray { 1 })), QStringLiteral("[1]"));
}

TEST_F(WebContents, TcpHostTakesPicturesFromTheOfficialSiteWithoutAnHttpHost)
{
    RemoteConfig::setOfficialWebDomainForTests(kOfficial);
    setCurrentHost(QStringLiteral("tcp://127.0.0.1:1"));
    // Guards the setup: the expectation below is meant for this flavour, so a different one stops
    // the test here.
    ASSERT_EQ(apiFlavour(), QStringLiteral("korv"));
    EXPECT_EQ(resolveWebContentUrl(QStringLiteral("/a.png"), { false, false }), kOfficial + "/a.png");
}

// The language is first sent with a hyphen, and the 404 for it leads to a second request with the
// caller's own spelling. The items come from that second reply, and the loop checks that both
// attempts used the same method and content type.
TEST_F(WebContents, ChineseIsAskedNormalisedThenAsGivenAfterA404)
{
    const QList<QJsonObject> items = fetch(QStringLiteral("zh_hans"));
    EXPECT_EQ(requestedLanguages(), (QStringList { "zh-hans", "zh_hans" }));
    EXPECT_FALSE(items.isEmpty());
    for (const FakeRequest &r : host->requestsTo(QStringLiteral("/api/v3/web-contents"))) {
        EXPECT_EQ(r.transport, QStringLiteral("post"));
        EXPECT_EQ(r.params.value(QStringLiteral("content_type")).toString(), QStringLiteral("ads"));
    }
}

TEST_F(WebContents, PostIsForcedWhateverTheApiVersion)
{
    // The flavour is worked out separately from the version setting, so it has to be recomputed
    // after the change. The assertion proves that version 1 is really in force before the request
    // goes out.
    ConfigConsts::setApiVersion(QStringLiteral("1"));
    recomputeApiFlavour();
    ASSERT_EQ(apiFlavour(), QStringLiteral("1"));
    fetch(QStringLiteral("en"));
    const QList<FakeRequest> sent = host->requestsTo(QStringLiteral("/api/v3/web-contents"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().transport, QStringLiteral("post"));
}

// The fault stays in place for both attempts, so the retry fails as well and the error reaches the
// caller. For "en" the normalised and the given spelling are the same, which leaves nothing to
// retry.
TEST_F(WebContents, A404RaisesAfterOneRetryAndAtOnceWithoutAnUnderscore)
{
    host->addFault(FakeFault::httpStatus(404, R"({"status":"fail","reason":"not found"})")
                       .onPath(QStringLiteral("/api/v3/web-contents")));
    EXPECT_THROW(fetch(QStringLiteral("zh_hans")), ApiException);
    EXPECT_EQ(requestedLanguages(), (QStringList { "zh-hans", "zh_hans" }));
    // Clears the two recorded zh_hans requests, so that the last check sees only what "en" sent.
    host->clearRequests();
    EXPECT_THROW(fetch(QStringLiteral("en")), ApiException);
    EXPECT_EQ(requestedLanguages(), (QStringList { "en" }));
}

// Only a 404 starts the second spelling. A 500 ends the call after "zh-hans", although "zh_hans"
// would still be left to try.
TEST_F(WebContents, OtherServerErrorsRaiseWithoutRetry)
{
    host->addFault(FakeFault::httpStatus(500).onPath(QStringLiteral("/api/v3/web-contents")));
    EXPECT_THROW(fetch(QStringLiteral("zh_hans")), ApiException);
    EXPECT_EQ(requestedLanguages(), (QStringList { "zh-hans" }));
}

// A reply with status 200 whose body has the wrong shape must give an empty list and not an
// exception. The list may arrive as an array in "content" or as JSON text in "data".
TEST_F(WebContents, MalformedSuccessRepliesAreEmptyLists)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        qsizetype items;
    };
    // One bad element empties the whole result: [{"nid":"1"},3] gives 0 items, not 1. In the
    // two-line row the \n is a JSON escape, so the decoded text holds a real line break between
    // the elements, and that text is not accepted as a list.
    const Case cases[] = {
        { "text of an empty list", R"({"data":"[]"})", 0 },
        { "text of a list", R"({"data":"[{\"nid\":\"1\"},{\"nid\":\"2\"}]"})", 2 },
        { "text over two lines", R"({"data":"[{\"nid\":\"1\"},\n{\"nid\":\"2\"}]"})", 0 },
        { "text that is bad JSON", R"({"data":"[{]"})", 0 },
        { "no content", R"({"status":"ok"})", 0 },
        { "content not a list", R"({"status":"ok","content":{"a":1}})", 0 },
        { "an element that is no map", R"({"status":"ok","content":[{"nid":"1"},3]})", 0 },
        { "content list", R"({"status":"ok","content":[{"nid":"1"}]})", 1 },
    };
    for (const Case &c : cases) {
        // Each row replaces the handler for the path. The handler keeps its own copy of the body,
        // so it does not rely on the table still being alive.
        host->handle(QStringLiteral("/api/v3/web-contents"),
            [body = c.body](const FakeRequest &) { return FakeReply::text(body, 200, "application/json"); });
        EXPECT_EQ(fetch(QStringLiteral("en")).size(), c.items) << c.name;
    }
}

// The "data" text that yields a list over HTTP yields nothing over TCP, where only the array in
// "content" is read. The second half shows that the same connection does deliver items in that
// form.
TEST_F(WebContents, OverTcpTheTextFormIsNoList)
{
    // Both the list of active hosts and the current host point at the TCP address, so the request
    // has no HTTP host to go to. The transport check at the end confirms the route.
    activeHosts() = { host->tcpBase() };
    setCurrentHost(host->tcpBase());
    ASSERT_EQ(apiFlavour(), QStringLiteral("korv"));
    host->handle(QStringLiteral("/api/v3/web-contents"), [](const FakeRequest &) {
        return FakeReply::json(QJsonObject { { "data", R"([{"nid":"1"}])" } });
    });
    EXPECT_TRUE(fetch(QStringLiteral("en")).isEmpty());
    FakeWebContents::setFirstNormalisedChineseMissing(false);
    host->handle(QStringLiteral("/api/v3/web-contents"), [](const FakeRequest &) {
        return FakeReply::ok({ { "content", QJsonArray { QJsonObject { { "nid", "1" } } } } });
    });
    EXPECT_EQ(fetch(QStringLiteral("en")).size(), 1);
    EXPECT_EQ(
        host->requestsTo(QStringLiteral("/api/v3/web-contents")).last().transport, QStringLiteral("tcp"));
}

TEST_F(WebContents, InstallChannelMatchesExactlyOrAsPattern)
{
    AppValues::setInstallChannel(QStringLiteral("store_cn"));
    struct Case
    {
        const char *entry;
        bool matches;
    };
    const Case cases[] = { { "store_cn", true }, { "store*", true }, { "store_??", true }, { "store", false },
        { "*_cn", true }, { "web", false }, { "", false }, { "Store*", false } };
    for (const Case &c : cases)
        EXPECT_EQ(matchesInstallChannel(QString::fromUtf8(c.entry)), c.matches) << c.entry;
}

} // namespace
