/*
 * Feeds fake clipboards to the install link reader and checks the parameters that arrive in
 * AppValues, the install source taken from them, and the time limit on a read. A test sets the
 * current ClipboardSource, waits for the read and then looks at AppValues. Both are process-wide,
 * so the fixture puts them back. Parameters add up over several reads until AppValues is reset or
 * they are set anew.
 */
#include "core/app_values.h"
#include "core/install_link.h"
#include "platform/clipboard_source.h"
#include "platform/shared_completion.h"
#include "platform/traced_exception.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

namespace {
// A clipboard whose read never ends.
class StuckClipboard final : public ClipboardSource
{
public:
    QCoro::Task<std::optional<QString>> readText() override
    {
        co_await m_never;
        co_return std::nullopt;
    }
    ~StuckClipboard() override { m_never.abandon(nullptr); }

private:
    // Nothing in this class completes it; the destructor only abandons it.
    SharedCompletion m_never;
};

class ScriptedClipboard final : public ClipboardSource
{
public:
    explicit ScriptedClipboard(std::optional<QString> text)
        : m_text(std::move(text))
    { }
    // Finishes without suspending and returns a copy, so repeated reads give the same text.
    QCoro::Task<std::optional<QString>> readText() override { co_return m_text; }

private:
    std::optional<QString> m_text;
};

using Params = QMap<QString, QString>;

class InstallLink : public ::testing::Test
{
protected:
    void SetUp() override { AppValues::resetForTests(); }
    void TearDown() override
    {
        ClipboardSource::setCurrent(nullptr);
        AppValues::resetForTests();
    }
    // Returns everything gathered so far, not just what this text holds, so a caller that wants
    // one text on its own resets AppValues first.
    Params read(const std::optional<QString> &clipboard)
    {
        ClipboardSource::setCurrent(std::make_unique<ScriptedClipboard>(clipboard));
        waitOrThrow(readInstallLinkParams());
        return AppValues::installLinkParams();
    }
};
} // namespace

TEST_F(InstallLink, ClipboardTextsGiveTheirParameters)
{
    // Parameters start after the last "?", or at the beginning when there is none: "a?b?x=1" gives
    // only x. Spaces around names and values are trimmed, a pair without a name is dropped, an
    // empty value is kept, and the later of two equal names wins.
    const struct
    {
        std::optional<QString> clipboard;
        Params expected;
        double stage;
    } rows[] = {
        { QStringLiteral("https://get.example/install/mac?source=web&channel=seo&u=123"),
            { { "source", "web" }, { "channel", "seo" }, { "u", "123" } }, 13 },
        { QStringLiteral("a?b?x=1"), { { "x", "1" } }, 13 },
        { QStringLiteral("source = web"), { { "source", "web" } }, 13 },
        { QStringLiteral("=1&k="), { { "k", "" } }, 13 },
        { QStringLiteral("k=1&k=2"), { { "k", "2" } }, 13 },
        // Percent-decoded first; "+" stays.
        { QStringLiteral("source%3Dweb%26u%3Da+b"), { { "source", "web" }, { "u", "a+b" } }, 13 },
        // A lone "%" is not an escape: the raw text is used.
        { QStringLiteral("u=50%&sc=X"), { { "u", "50%" }, { "sc", "X" } }, 13 },
        { QStringLiteral("just some words"), {}, 13 },
        { std::nullopt, {}, 13 },
        { QString(), {}, 13 },
    };
    for (const auto &row : rows) {
        AppValues::resetForTests();
        EXPECT_EQ(read(row.clipboard), row.expected) << row.clipboard.value_or("<none>").toStdString();
        // The stage is set even when the clipboard held nothing usable.
        EXPECT_EQ(AppValues::startupStage(), row.stage) << row.clipboard.value_or("<none>").toStdString();
    }
}

TEST_F(InstallLink, ALaterReadAddsToTheParametersAndSourceIsApplied)
{
    read(QStringLiteral("?source=web&u=1"));
    read(QStringLiteral("?u=2&sc=G1"));
    // The second read overwrites u and adds sc, while source remains from the first.
    EXPECT_EQ(AppValues::installLinkParams(), (Params { { "source", "web" }, { "u", "2" }, { "sc", "G1" } }));
    // Set to something else first, so that "web" can only come from the call below.
    AppValues::setInstallSource(QStringLiteral("korvinet"));
    applyInstallSource();
    EXPECT_EQ(AppValues::installSource(), QStringLiteral("web"));

    // An empty "source" still counts; no "source" keeps the current one.
    AppValues::setInstallLinkParams({ { "source", "" } });
    applyInstallSource();
    EXPECT_EQ(AppValues::installSource(), QString());
    AppValues::setInstallLinkParams({ { "u", "1" } });
    AppValues::setInstallSource(QStringLiteral("korvinet"));
    applyInstallSource();
    EXPECT_EQ(AppValues::installSource(), QStringLiteral("korvinet"));
}

// The bounded read ends with the read; its time-out ends it with a clear
// error. A read that ended leaves no timer behind (the leak check of the
// sanitizer build catches one that outlives its wait).
TEST_F(InstallLink, BoundedReadEndsWithTheReadOrItsTimeOut)
{
    ClipboardSource::setCurrent(std::make_unique<ScriptedClipboard>(QStringLiteral("?u=7")));
    // The limit is an hour but the wait only five seconds, so a read that sat out its limit would
    // fail here.
    waitOrThrow(readInstallLinkWithin(std::chrono::hours(1)), std::chrono::seconds(5));
    EXPECT_EQ(AppValues::installLinkParams().value("u"), "7");

    ClipboardSource::setCurrent(std::make_unique<StuckClipboard>());
    try {
        // The inner limit of 20 ms is the one meant to fire; the five seconds only keep the test
        // from hanging.
        waitOrThrow(readInstallLinkWithin(std::chrono::milliseconds(20)), std::chrono::seconds(5));
        ADD_FAILURE() << "a stuck read must time out";
    } catch (const TracedException &e) {
        // The text is checked too, so another TracedException does not pass for the time-out.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("took too long")) << e.what();
    }
}
