/*
 * Feeds JSON rules and install ages to ChannelReset::checkChannelReset() and reads back the
 * channel and source it leaves in AppValues. The rule comes from ConfigConsts and the age from the
 * stored install time, so both have to be in place before the check starts. A rule that changes
 * the source asks through a dialog unless it is silent, and the tests answer that dialog while the
 * check's task is still pending.
 */
#include "core/helpers.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/channel_reset.h"
#include "tests/shell/network/bring_up_fixture.h"

namespace {
class ChannelResetTest : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        ChannelReset::timing().contextPoll = std::chrono::milliseconds(1);
        // A fixed now makes an age of 30 days exactly 30 days, so rows on the threshold can't
        // drift.
        Clock::setNowForTests(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
    }
    void TearDown() override
    {
        ChannelReset::timing() = ChannelReset::Timing {};
        BringUpFixture::TearDown();
    }
    void installedDaysAgo(int days)
    {
        waitOrThrow(
            prefs->setString(QStringLiteral("appInstallTime"), isoUtcText(Clock::now().addDays(-days))));
    }
    void rule(const QString &json)
    {
        ConfigConsts::set(QStringLiteral("app_reset_channel_and_source"), json);
    }
};
} // namespace

TEST_F(ChannelResetTest, SilentRulesApplyOnceTheInstallationIsOldEnough)
{
    // Without "days" the threshold is 7: age 6 leaves the channel alone and age 7 changes it. An
    // age equal to the threshold is old enough. Rules that are empty, not an object or not JSON
    // change nothing and don't throw.
    const struct
    {
        const char *rule;
        int age;
        const char *channel;
        const char *source;
    } rows[] = {
        { R"({"days": 30, "channel": "c2"})", 10, "korvinet", "korvinet" },
        { R"({"days": 30, "channel": "c2"})", 30, "c2", "korvinet" },
        { R"({"channel": "c3"})", 6, "korvinet", "korvinet" },
        { R"({"channel": "c3"})", 7, "c3", "korvinet" },
        { R"({"days": 1, "channel": "c4", "source": "web", "silent": "ON"})", 2, "c4", "web" },
        { R"({"days": 1, "source": "korvinet"})", 2, "korvinet", "korvinet" },
        { R"({})", 100, "korvinet", "korvinet" },
        { R"(["days"])", 100, "korvinet", "korvinet" },
        { R"(not json)", 100, "korvinet", "korvinet" },
    };
    for (const auto &row : rows) {
        // An applied rule would otherwise carry over into the next row.
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        installedDaysAgo(row.age);
        rule(QString::fromLatin1(row.rule));
        waitOrThrow(ChannelReset::checkChannelReset());
        EXPECT_EQ(AppValues::installChannel(), QString::fromLatin1(row.channel))
            << row.rule << " " << row.age;
        EXPECT_EQ(AppValues::installSource(), QString::fromLatin1(row.source)) << row.rule << " " << row.age;
        EXPECT_TRUE(dialogs().isEmpty()) << row.rule;
    }
    // The rows after c4 apply nothing, so they also leave the stored c4 and web in place.
    EXPECT_EQ(prefs->getString(QStringLiteral("resetChannel")), std::optional<QString>("c4"));
    EXPECT_EQ(prefs->getString(QStringLiteral("resetSource")), std::optional<QString>("web"));
}

TEST_F(ChannelResetTest, ANewSourceAsksFirstAndForceKeepsTheDialogOpen)
{
    installedDaysAgo(8);
    rule(QStringLiteral(R"({"channel": "c2", "source": "web", "force": true})"));
    QCoro::Task<> asking = ChannelReset::checkChannelReset();
    ASSERT_TRUE(waitUntil([this] { return dialogs().size() == 1; }, 2000));
    EXPECT_FALSE(root->router()->rootNavigator()->dialogs().first()->property("dismissible").toBool());
    EXPECT_EQ(AppValues::installChannel(), QStringLiteral("korvinet"));
    // dismiss() accepts the change, while closeWithoutValue() further down declines it.
    qobject_cast<PopupDialogState *>(dialogs().first())->dismiss();
    waitOrThrow(std::move(asking));
    EXPECT_EQ(AppValues::installChannel(), QStringLiteral("c2"));
    EXPECT_EQ(AppValues::installSource(), QStringLiteral("web"));

    // Closed any other way: nothing changes.
    AppValues::setInstallChannel(QStringLiteral("korvinet"));
    AppValues::setInstallSource(QStringLiteral("korvinet"));
    rule(QStringLiteral(R"({"channel": "c2", "source": "web"})"));
    QCoro::Task<> again = ChannelReset::checkChannelReset();
    ASSERT_TRUE(waitUntil([this] { return dialogs().size() == 1; }, 2000));
    qobject_cast<PopupDialogState *>(dialogs().first())->closeWithoutValue();
    waitOrThrow(std::move(again));
    EXPECT_EQ(AppValues::installChannel(), QStringLiteral("korvinet"));
}

TEST_F(ChannelResetTest, BadDaysOrNoInstallTimeFail)
{
    // No install time is stored yet, so even a well-formed rule throws.
    rule(QStringLiteral(R"({"channel": "c2"})"));
    EXPECT_THROW(waitOrThrow(ChannelReset::checkChannelReset()), std::exception);
    installedDaysAgo(10);
    // An age of 10 would be enough, so the failure comes from days being a string instead of a
    // number.
    rule(QStringLiteral(R"({"days": "7", "channel": "c2"})"));
    EXPECT_THROW(waitOrThrow(ChannelReset::checkChannelReset()), std::exception);
    EXPECT_EQ(AppValues::installChannel(), QStringLiteral("korvinet"));
}
