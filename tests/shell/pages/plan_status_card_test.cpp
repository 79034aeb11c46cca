/*
 * Exercises a card that shows either the time or the data a user has left, turns to the one that
 * ran out, and prompts once when the time is over. The fixture pins the clock, shortens the card's
 * two delays and puts a scripted keychain behind the secure storage. A test then sets a user on
 * the model, builds a card over it and reads its texts and flags. The order id kept under
 * "lastOid" links the cards: once it is stored, a later card for the same order stays quiet.
 */
#include "account/user_model.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "platform/clock.h"
#include "shell/network/location_upsell_state.h"
#include "shell/pages/plan_status_card_state.h"
#include "tests/core/keychain_doubles.h"
#include "tests/shell/network/bring_up_fixture.h"

#include <QTimeZone>

namespace {

// The clock is pinned here and end times are counted from here, so the seconds passed to user()
// are exactly the seconds the card sees.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The card over a user on a pinned clock, with a scripted keychain for the
// order it last announced.
class PlanCard : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        Clock::setNowForTests(kNow);
        // The test keeps its own reference so that it can watch the items being written. The
        // storage is registered before any card is built.
        keychain = std::make_shared<ScriptedKeychain>();
        ServiceRegistry::instance().registerInstance(new SecureStorage(keychain));
        // Both delays are static and shared by all cards, so they are set before the first card
        // and put back in TearDown.
        PlanStatusCardState::tickInterval = std::chrono::milliseconds(20);
        PlanStatusCardState::promptDelay = std::chrono::milliseconds(30);
        users = new UserModel(root.get());
    }
    void TearDown() override
    {
        PlanStatusCardState::tickInterval = std::chrono::milliseconds(1000);
        PlanStatusCardState::promptDelay = std::chrono::milliseconds(350);
        Clock::resetForTests();
        BringUpFixture::TearDown();
    }
    // A user whose plan ends the given number of seconds after the pinned time; 0 means it is over
    // now. A flow of nullopt stands for unlimited data and 0.0 for data used up.
    User user(qint64 secondsLeft, std::optional<double> flow, QString oid = QStringLiteral("o-1"))
    {
        User u;
        u.uid = QStringLiteral("5");
        u.name = QStringLiteral("ann");
        u.token = QStringLiteral("tok");
        u.oid = oid;
        u.endTime = kNow.addSecs(secondsLeft);
        u.flow = flow;
        return u;
    }
    // Each call builds one more card over the same user model, so a test can check what a later
    // card makes of the state an earlier one left.
    PlanStatusCardState *card()
    {
        auto *state = new PlanStatusCardState(root->router(), users, root.get());
        return state;
    }
    // Gives the first open dialog whose state has the wanted type. Null means there is none, which
    // the tests also use to show that no prompt came up.
    template <class T> T *openDialog() const
    {
        for (QObject *state : dialogs()) {
            if (auto *typed = qobject_cast<T *>(state))
                return typed;
        }
        return nullptr;
    }

    std::shared_ptr<ScriptedKeychain> keychain;
    UserModel *users = nullptr;
};

// Builds the expected text from the same translation keys, so the tests don't depend on the
// wording of a language. The plus is passed as an argument and is empty for whole days.
QString daysText(int days, bool plus)
{
    const LocaleModel &locale = LocaleModel::instance();
    return locale.translateFirst({ "days_display_plus", "days_display" }, std::nullopt,
        { { "days", QString::number(days) }, { "day_unit", locale.translate("day_unit") },
            { "day_plus", plus ? "+" : "" } });
}

} // namespace

TEST(PlanCardTime, FormatsHoursMinutesAndSeconds)
{
    using std::chrono::seconds;
    // Hours are not padded, while minutes and seconds take two digits: 18187 seconds give 5:03:07.
    EXPECT_EQ(PlanStatusCardState::formatTime(seconds(5 * 3600 + 3 * 60 + 7)), "5:03:07");
    EXPECT_EQ(PlanStatusCardState::formatTime(seconds(59)), "0:00:59");
    EXPECT_EQ(PlanStatusCardState::formatTime(seconds(0)), "0:00:00");
    // A negative rest is shown as zero and not with a minus sign.
    EXPECT_EQ(PlanStatusCardState::formatTime(std::chrono::milliseconds(-5)), "0:00:00");
}

// Two days and three hours read as 2 days with a plus, exactly 172800 seconds as 2 days without.
// With whole days left the card shows no clock and runs no countdown.
TEST_F(PlanCard, DaysTextCarriesThePlusOnlyForTimeBeyondWholeDays)
{
    struct Row
    {
        qint64 seconds;
        QString text;
    } rows[] = {
        { 2 * 86400 + 3 * 3600, daysText(2, true) },
        { 2 * 86400, daysText(2, false) },
    };
    for (const Row &row : rows) {
        users->setUser(user(row.seconds, 1e9));
        PlanStatusCardState *state = card();
        EXPECT_EQ(state->timeText(), row.text) << row.seconds;
        EXPECT_NE(state->timeText(), "0:00:00");
        EXPECT_FALSE(state->countdownRunning());
        EXPECT_FALSE(state->timeExpired());
    }
    // Makes sure the plus reaches the text at all; if the translation dropped it, both rows would
    // expect the same words and prove nothing.
    EXPECT_TRUE(daysText(2, true).contains('+'));
}

TEST_F(PlanCard, TheLastSecondsCountDownShowZeroForOneTickThenPromptOnce)
{
    users->setUser(user(2, 1e9));
    PlanStatusCardState *state = card();
    EXPECT_EQ(state->timeText(), "0:00:02");
    EXPECT_TRUE(state->countdownRunning());
    // The ticks are made by hand. The clock stays pinned, so the fall from 2 to 1 to 0 comes from
    // the ticks themselves and not from reading the time again.
    state->tick();
    EXPECT_EQ(state->timeText(), "0:00:01");
    state->tick();
    EXPECT_EQ(state->timeText(), "0:00:00");
    EXPECT_FALSE(state->timeExpired()) << "zero shows for one tick first";
    // This third tick is the one that ends the time: it stops the countdown, turns the value red
    // and leads to the prompt.
    state->tick();
    EXPECT_TRUE(state->timeExpired());
    EXPECT_FALSE(state->countdownRunning());
    EXPECT_FALSE(state->showTraffic());
    EXPECT_TRUE(state->valueRed());
    // The prompt follows after a delay, so it has to be waited for.
    ASSERT_TRUE(waitUntil([this] { return openDialog<LocationUpsellState>() != nullptr; }, 3000));
    openDialog<LocationUpsellState>()->dismiss();
    // Closing the dialog and storing the order finish later than the call to dismiss. The test
    // waits for both, and then for the card's pending flag, before it reads the stored id.
    ASSERT_TRUE(waitUntil([this] { return keychain->items.size() > 0 && dialogs().isEmpty(); }, 3000));
    ASSERT_TRUE(waitUntil([state] { return !state->expiryPromptPending(); }, 3000));
    const std::optional<QString> stored = waitOrThrow(secureRead("lastOid"));
    EXPECT_EQ(stored, QStringLiteral("o-1"));

    // The same order, expired, on this card and a new one: no second prompt.
    users->setUser(user(0, 1e9));
    PlanStatusCardState *again = card();
    EXPECT_TRUE(again->timeExpired());
    // Five times the prompt delay of 30 ms, so a second prompt would have shown by now.
    settle(150);
    EXPECT_EQ(openDialog<LocationUpsellState>(), nullptr);
}

TEST_F(PlanCard, ClosingThePromptWithItsCloseIconStillRemembersTheOrder)
{
    users->setUser(user(0, 1e9, QStringLiteral("o-9")));
    // The plan is already over when the card is built, so the prompt comes without any tick.
    card();
    ASSERT_TRUE(waitUntil([this] { return openDialog<LocationUpsellState>() != nullptr; }, 3000));
    openDialog<LocationUpsellState>()->closeWithoutValue();
    ASSERT_TRUE(waitUntil([this] { return dialogs().isEmpty(); }, 3000));
    // The order must be stored even though the dialog closed without an answer, or the next card
    // would prompt for it again.
    ASSERT_TRUE(waitUntil([this] { return !keychain->items.isEmpty(); }, 3000));
    EXPECT_EQ(waitOrThrow(secureRead("lastOid")), QStringLiteral("o-9"));
}

TEST_F(PlanCard, TheCardTurnsToWhicheverResourceRanOutAndATapTurnsItBack)
{
    struct Row
    {
        qint64 seconds;
        std::optional<double> flow;
        bool showTraffic;
        bool red;
    } rows[] = {
        { 86400 * 5, 0.0, true, true }, // data used up, time left
        { 0, 1e9, false, true }, // time used up, data left
        { 86400 * 5, 1e9, false, false }, // neither: stays on time
    };
    for (const Row &row : rows) {
        users->setUser(user(row.seconds, row.flow, QString()));
        PlanStatusCardState *state = card();
        EXPECT_EQ(state->showTraffic(), row.showTraffic) << row.seconds;
        EXPECT_EQ(state->valueRed(), row.red) << row.seconds;
        // In the first row the card starts on data, the tap moves it to time and the refresh
        // brings it back to data. In the last row the tap moves it to data and the refresh leaves
        // it there.
        state->toggle();
        EXPECT_EQ(state->showTraffic(), !row.showTraffic);
        // A notification with one resource out turns it back; with neither it stays.
        state->refresh();
        EXPECT_EQ(state->showTraffic(), row.red ? row.showTraffic : !row.showTraffic) << row.seconds;
    }
}

TEST_F(PlanCard, UnlimitedTrafficShowsTheUnlimitedText)
{
    users->setUser(user(86400 * 3, std::nullopt));
    PlanStatusCardState *state = card();
    // Nothing has run out, so the card starts on the time side and needs a tap to show the data.
    state->toggle();
    EXPECT_EQ(state->value(), LocaleModel::instance().translate("unlimited"));
    EXPECT_EQ(state->title(), LocaleModel::instance().translate("data_left"));
    // A missing limit must not be taken for data used up.
    EXPECT_FALSE(state->valueRed());
}

TEST_F(PlanCard, WithoutAUserTheTimeSideIsRedAndNoPromptShows)
{
    users->setUser(std::nullopt);
    PlanStatusCardState *state = card();
    EXPECT_EQ(state->timeText(), "0:00:00");
    EXPECT_TRUE(state->timeExpired());
    // With no user both resources count as used up, yet there is no order to prompt for.
    EXPECT_TRUE(state->trafficExhausted());
    settle(100);
    EXPECT_EQ(openDialog<LocationUpsellState>(), nullptr);
}

TEST_F(PlanCard, IconsFollowTheSideAndTheBrand)
{
    users->setUser(user(86400 * 3, 1e9));
    PlanStatusCardState *state = card();
    // The test sets no brand itself; it asks the card which one is in force and expects that
    // brand's pair of icons.
    EXPECT_EQ(state->iconCodePoint(), state->sibling() ? 0xE662 : 0xE038);
    state->toggle();
    EXPECT_EQ(state->iconCodePoint(), state->sibling() ? 0xF691 : 0xE660);
}
