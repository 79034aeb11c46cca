/*
 * Sets a user's time and data left in the users model and checks what the plan card makes of them:
 * which tile shows, when time counts as over and when the countdown runs. A test signs in, writes
 * the user with userWith() and then builds the card with make(), in that order, because userWith()
 * edits the signed-in user. The clock, the app id and the brand theme are shared by the whole
 * process, so a test that changes one puts it back at its end.
 */
#include "core/app_values.h"
#include "platform/clock.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"
#include "store/pages/my_plan_card_state.h"
#include "tests/store/pages/store_page_fixture.h"

#include <QFontMetrics>

using namespace std::chrono_literals;

class MyPlanCard : public StorePageFixture
{
protected:
    // The card keeps a plain pointer to the users model, so it has to go while the base fixture
    // still holds that model.
    void TearDown() override
    {
        card.reset();
        StorePageFixture::TearDown();
    }
    // A signed-in user with this much time and data left.
    void userWith(std::optional<std::chrono::seconds> left, std::optional<qint64> bytes, qint64 points = 0)
    {
        // The user is dereferenced unchecked, so a sign-in has to come first. Fields not set here
        // keep the values of that sign-in.
        User user = *users->user();
        // The end is a fixed moment counted from the app's clock: 0 s means it ends right now, and
        // no value means a user without an end time.
        user.endTime = left ? std::optional<QDateTime>(Clock::now().addSecs(left->count())) : std::nullopt;
        user.flow = bytes;
        user.point = points;
        users->setUser(user);
    }
    // Replaces the card of an earlier call, so a reference returned before is dead afterwards. The
    // 10 ms period lets a countdown of many minutes run within a short wait.
    MyPlanCardState &make()
    {
        MyPlanCardState::Timing timing;
        timing.period = 10ms;
        card = std::make_unique<MyPlanCardState>(users.get(), timing);
        return *card;
    }
    std::unique_ptr<MyPlanCardState> card;
};

TEST_F(MyPlanCard, TheTileFollowsTheResourceThatRanOut)
{
    signInAlice();
    struct Case
    {
        const char *name;
        std::optional<std::chrono::seconds> left;
        std::optional<qint64> bytes;
        bool dataTile;
        bool timeOver;
        bool noData;
    };
    // The data tile comes up only when time is left and the data is gone. With both gone, the time
    // tile wins although noData() is true as well.
    const Case cases[] = {
        { "time and data", 10 * 24h, qint64(2e9), false, false, false },
        { "time, no data", 10 * 24h, 0, true, false, true },
        { "data, no time", 0s, qint64(2e9), false, true, false },
        { "neither", 0s, 0, false, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        userWith(c.left, c.bytes, 42);
        MyPlanCardState &state = make();
        EXPECT_EQ(state.showDataLeft(), c.dataTile);
        EXPECT_EQ(state.timeOver(), c.timeOver);
        EXPECT_EQ(state.noData(), c.noData);
        EXPECT_EQ(state.points(), 42);
        // Ten days left is too far off for a countdown and 0 s is already past it, so no case here
        // runs the timer.
        EXPECT_FALSE(state.timerRunning());
        // A click lasts until the next change that makes a resource run out.
        state.toggle();
        EXPECT_EQ(state.showDataLeft(), !c.dataTile);
        state.toggle();
        EXPECT_EQ(state.showDataLeft(), c.dataTile);
    }
}

TEST_F(MyPlanCard, TheLastHourTurnsTheExpiryRedWithoutARefresh)
{
    signInAlice();
    // With the clock pinned, the end stays exactly 1800 s away. Ticks of 60 s leave 120 s after 28
    // and 60 s after 29, which is below 61, so about 290 ms of real time is enough.
    Clock::setNowForTests(QDateTime::currentDateTimeUtc());
    userWith(std::chrono::seconds(30 * 60), qint64(2e9));
    MyPlanCardState &state = make();
    EXPECT_TRUE(state.timerRunning());
    EXPECT_FALSE(state.timeOver());
    // Each tick takes a minute off; below 61 s left it stops, red.
    EXPECT_TRUE(waitUntil([&] { return state.timeOver(); }, 3000));
    EXPECT_FALSE(state.timerRunning());
    EXPECT_FALSE(state.showDataLeft());
    Clock::resetForTests();
}

TEST_F(MyPlanCard, MoreThanAnHourRunsNoTimer)
{
    signInAlice();
    // No byte count stands for unlimited data, which is different from 0 bytes.
    userWith(std::chrono::seconds(2 * 3600), std::nullopt);
    MyPlanCardState &state = make();
    EXPECT_FALSE(state.timerRunning());
    EXPECT_EQ(state.dataText(), LocaleModel::instance().translate(QStringLiteral("unlimited")));
}

TEST_F(MyPlanCard, WithoutAUserOrEndTime)
{
    // Nobody is signed in here: the card has to fall back to time over, no data and no points
    // without touching a user.
    MyPlanCardState &state = make();
    EXPECT_TRUE(state.timeOver());
    EXPECT_FALSE(state.showDataLeft());
    EXPECT_EQ(state.expiryDate(), LocaleModel::instance().translate(QStringLiteral("not_applicable")));
    state.toggle();
    EXPECT_EQ(state.dataText(), QStringLiteral("0 B"));
    EXPECT_TRUE(state.noData());
    EXPECT_EQ(state.points(), 0);
    state.openPoints();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().name, QStringLiteral("share"));
    EXPECT_EQ(routes.first().how, StorePageLinks::Open::Replace);
}

// The tiles' icons are drawn with the installed icon font: every one of them,
// in both brands, has to be a glyph that font holds, or the tile shows a box.
TEST_F(MyPlanCard, EveryTileIconIsInTheInstalledIconFont)
{
    const QFontMetrics metrics { QFont(materialIconFamily()) };
    for (const char *appId : { "korvinet", "tesmo" }) {
        // The app id is set first, the theme reset next and the card made last, so the glyphs are
        // read under the brand being tested.
        AppValues::setAppId(QString::fromLatin1(appId));
        resetBrandTheme();
        const QVariantMap glyphs = make().iconGlyphs();
        ASSERT_EQ(glyphs.size(), 3);
        for (auto it = glyphs.cbegin(); it != glyphs.cend(); ++it) {
            const QString text = it.value().toString();
            ASSERT_FALSE(text.isEmpty()) << appId << " " << it.key().toStdString();
            // The check goes by whole code point, because a glyph above U+FFFF takes two QChars in
            // a QString.
            EXPECT_TRUE(metrics.inFontUcs4(text.toUcs4().value(0)))
                << appId << " " << it.key().toStdString() << " U+" << std::hex << text.toUcs4().value(0);
        }
    }
    AppValues::resetForTests();
    resetBrandTheme();
}
