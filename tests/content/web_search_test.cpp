/*
 * Turns text typed into the search bar into either a web address or a search query, and checks
 * that the bar opens the result through the link opener. The choice rests on a host pattern that
 * the remote configuration can replace, while the search prefix comes from the built-in
 * configuration. Both are process-wide, so the fixture resets them around each test. The last test
 * swaps in a launcher that records addresses instead of opening them.
 */
#include "api/config_consts.h"
#include "content/pages/web_search_bar_state.h"
#include "content/web_search.h"
#include "platform/builtin_config.h"
#include "platform/url_launcher.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

namespace {
const QString kSearch = QStringLiteral("http://127.0.0.1:9451/search?q=");

class RecordingLauncher final : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override
    {
        // Stored fully encoded, so that escapes such as %23 and %20 stay visible and can be
        // compared with the expected text.
        launched << url.toString(QUrl::FullyEncoded);
        return true;
    }
    QCoro::Task<bool> hasSchemeHandler(QString) override { co_return false; }
    QStringList launched;
};
} // namespace

class TypedText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfigConsts::resetForTests();
        BuiltinConfig::setOverrides({ { QStringLiteral("web_search_url"), kSearch } });
    }
    void TearDown() override
    {
        ConfigConsts::resetForTests();
        BuiltinConfig::resetOverrides();
    }
};

TEST_F(TypedText, BecomesAnAddressOrASearch)
{
    // The last four rows show how a remote pattern acts. An empty one turns even a host into a
    // search, and one that does not compile leaves the built-in rule in force. A valid one must
    // match the whole text: "^any" covers only the start of "anything", so that is a search, while
    // "^any.*$" covers it all.
    const struct
    {
        QString text;
        std::optional<QString> pattern; // the remote "url_regex"; none: absent
        QString expected;
    } rows[] = {
        { "news.example.org/path?q=1#top", std::nullopt, "https://news.example.org/path?q=1#top" },
        { "192.168.1.1:8080/a", std::nullopt, "https://192.168.1.1:8080/a" },
        // A domain with a port reads as a URI whose scheme is the domain.
        { "example.com:8080", std::nullopt, "example.com:8080" },
        { "mailto:someone@example.org", std::nullopt, "mailto:someone@example.org" },
        { "hello world", std::nullopt, kSearch + "hello%20world" },
        { "localhost", std::nullopt, kSearch + "localhost" },
        { "", std::nullopt, kSearch },
        { "c# tutorial", std::nullopt, kSearch + "c%23%20tutorial" },
        { "c++", std::nullopt, kSearch + "c%2B%2B" },
        { "a&b", std::nullopt, kSearch + "a%26b" },
        { "news.example.org", QString(), kSearch + "news.example.org" },
        { "news.example.org", QStringLiteral("(["), "https://news.example.org" },
        { "anything", QStringLiteral("^any"), kSearch + "anything" },
        { "anything", QStringLiteral("^any.*$"), "https://anything" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " / " + row.pattern.value_or("(absent)").toStdString());
        // Removes the pattern of the previous row, so that a row without one really tests an
        // absent setting and not an empty one.
        ConfigConsts::resetForTests();
        if (row.pattern)
            ConfigConsts::set(QStringLiteral("url_regex"), *row.pattern);
        EXPECT_EQ(urlForTypedText(row.text), row.expected);
    }
}

// The refused texts mark the limits of the rule: a name needs a dot, a last label of one letter is
// too short, a port of six digits is too long, and a space in the path spoils the whole match.
TEST_F(TypedText, HostLikeTextFollowsThePatternAsAWhole)
{
    EXPECT_TRUE(looksLikeHost("a-b.example.co"));
    EXPECT_TRUE(looksLikeHost("10.0.0.1"));
    EXPECT_FALSE(looksLikeHost("example"));
    EXPECT_FALSE(looksLikeHost("example.c"));
    EXPECT_FALSE(looksLikeHost("example.com/a b"));
    EXPECT_FALSE(looksLikeHost("example.com:123456"));
    EXPECT_FALSE(looksLikeHost(""));
}

TEST_F(TypedText, TheSearchBarOpensThroughTheLinkOpenerAndKeepsItsText)
{
    RecordingLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    WebSearchBarState bar;
    bar.setText(QStringLiteral("c# tutorial"));
    bar.openCurrent();
    bar.submit(QStringLiteral("news.example.org/a?b=1"));
    bar.submit(QString());
    // Opening may finish after submit returns, so the test waits for all three launches before it
    // looks at the list.
    EXPECT_TRUE(waitUntil([&launcher] { return launcher.launched.size() == 3; }, 2000));
    // The launcher is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    UrlLauncher::setInstance(nullptr);
    EXPECT_EQ(launcher.launched,
        QStringList({ kSearch + "c%23%20tutorial", "https://news.example.org/a?b=1", kSearch }));
    // Text passed to submit is opened without replacing what the bar holds.
    EXPECT_EQ(bar.text(), QStringLiteral("c# tutorial"));
}
