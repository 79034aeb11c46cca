/*
 * Checks the home page's notices: the popup, the expiry snack and the notice bar. For the popup,
 * showHomePopup() reads home_popup from ConfigConsts, announces a dialog through homePopupOpened
 * and finishes once that dialog is closed. A text gets three showings, counted in the preference
 * homeNoticePopupCount, while the text itself is remembered in secure storage as homeNotice. Both
 * outlive the page, so tests replace the page freely and still see the turns used so far. Most
 * popup tests go through round() or shownOf(), which open, inspect and close one dialog at a time.
 */
#include "account/user_model.h"
#include "api/remote_config.h"
#include "core/secure_storage.h"
#include "platform/clock.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/channel_reset.h"
#include "shell/pages/home_notices.h"
#include "shell/pages/home_page_state.h"
#include "shell/pages/home_refreshes.h"
#include "tests/core/keychain_doubles.h"
#include "tests/shell/route_fixture.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// Main calls dismiss() on the dialog, Icon calls closeWithoutValue(), and Outside pops the top
// dialog from the host without going through the dialog's own methods.
enum class Close { Main, Icon, Outside };

// The notice of the remote configuration over the home page: shown a
// limited number of times per text, counted at every close.
class HomePopup : public RouteFixture
{
protected:
    void SetUp() override
    {
        RouteFixture::SetUp();
        RemoteConfig::resetForTests();
        keychain = std::make_shared<ScriptedKeychain>();
        // Registered before the page is built, so the remembered text goes to the scripted
        // keychain.
        ServiceRegistry::instance().registerInstance(new SecureStorage(keychain));
        ConfigConsts::set("home_popup", "Text A");
        home = std::make_unique<HomePageState>(router.get());
    }
    void TearDown() override
    {
        // The page was given a raw pointer to the router, so it goes before the base fixture is
        // torn down.
        home.reset();
        RemoteConfig::resetForTests();
        RouteFixture::TearDown();
    }
    // One check of the popup; true when it showed. The dialog is closed the
    // given way, the check box ticked first when asked.
    bool round(Close how = Close::Main, bool tick = false)
    {
        PopupDialogState *dialog = nullptr;
        QMetaObject::Connection seen = QObject::connect(home.get(), &HomePageState::homePopupOpened,
            [&](QObject *state) { dialog = qobject_cast<PopupDialogState *>(state); });
        bool done = false;
        // The page and the flag are parameters, not captures: parameters are copied into the
        // coroutine's frame, whereas captures would live in this temporary lambda and be gone when
        // the coroutine resumes.
        spawnGuarded([](HomePageState *page, bool *finished) -> QCoro::Task<> {
            QCoro::Task<> show = page->notices()->showHomePopup();
            co_await std::move(show);
            *finished = true;
        }(home.get(), &done));
        // Ends in one of two ways: the check finished without a popup, or the dialog was announced
        // and is also on top, so that Close::Outside pops the right one.
        waitUntil([&] { return done || (dialog && topDialog()); }, 3000);
        // The slot writes to a local variable while the page lives on after this call, so the
        // connection must not outlast the round.
        QObject::disconnect(seen);
        if (!dialog) {
            // Tells a check that decided against the popup from one that ran out of time.
            EXPECT_TRUE(done);
            return false;
        }
        // Copied before closing, because tests read these values after round() has closed the
        // dialog.
        last = { dialog->property("title").toString(), dialog->dismissLabel(),
            dialog->property("closeButton").toBool(), dialog->hasCheckbox(), dialog->message() };
        EXPECT_TRUE(home->notices()->homePopupOpen());
        if (tick)
            dialog->toggleCheckbox();
        switch (how) {
        case Close::Main:
            dialog->dismiss();
            break;
        case Close::Icon:
            dialog->closeWithoutValue();
            break;
        case Close::Outside:
            DialogHost::instance().popTop();
            break;
        }
        // The coroutine finishes only after the close has been dealt with, so callers can read the
        // stored count straight away.
        EXPECT_TRUE(waitUntil([&] { return done; }, 3000));
        EXPECT_FALSE(home->notices()->homePopupOpen());
        return true;
    }
    // Counts the popups among the given number of checks; with one turn used, five tries give 2.
    int shownOf(int tries, Close how = Close::Main)
    {
        int shown = 0;
        for (int i = 0; i < tries; ++i)
            shown += round(how) ? 1 : 0;
        return shown;
    }
    std::optional<QString> remembered() { return waitOrThrow(secureRead("homeNotice"), 5s); }
    // What the latest popup looked like; a round that shows nothing leaves the previous values in
    // place.
    struct Shown
    {
        QString title, button;
        bool closeIcon = false, checkbox = false;
        QString message;
    } last;
    std::shared_ptr<ScriptedKeychain> keychain;
    std::unique_ptr<HomePageState> home;
};

TEST_F(HomePopup, OneTextHasItsTurnsWhateverClosesIt)
{
    // C++ does not fix the order in which these three calls run, but the sum is 3 in any order, as
    // every way of closing uses up one turn.
    EXPECT_EQ(shownOf(1, Close::Main) + shownOf(1, Close::Outside) + shownOf(1, Close::Icon), 3);
    EXPECT_EQ(shownOf(2), 0);
    // The fallback of -1 keeps a count that was never written apart from a stored 0.
    EXPECT_EQ(prefs->getInt("homeNoticePopupCount").value_or(-1), 3);
    EXPECT_EQ(remembered(), QString("Text A"));
    EXPECT_EQ(last.message, "Text A");
    EXPECT_TRUE(last.checkbox);
    EXPECT_EQ(last.title, LocaleModel::instance().translate("notice_home_title"));

    // The count outlives the page.
    home = std::make_unique<HomePageState>(router.get());
    EXPECT_EQ(shownOf(1), 0);
}

// The home page replaced while its popup is open: the showing still counts
// (with the check box as it was left), so the text gets no extra turn.
TEST_F(HomePopup, AShowingCountsWhenThePageIsReplacedWhileItIsOpen)
{
    for (const bool tick : { false, true }) {
        SCOPED_TRACE(tick ? "ticked" : "not ticked");
        // The first pass leaves the count at 3 and Text A remembered; clearing both lets the
        // ticked pass start with all its turns.
        waitOrThrow(prefs->setInt("homeNoticePopupCount", 0), 5s);
        waitOrThrow(secureWrite("homeNotice", QString()), 5s);
        home = std::make_unique<HomePageState>(router.get());
        // The dialog may be deleted along with its page; a QPointer then turns null, which the
        // check before dismiss() relies on.
        QPointer<PopupDialogState> dialog;
        QObject::connect(home.get(), &HomePageState::homePopupOpened,
            [&](QObject *state) { dialog = qobject_cast<PopupDialogState *>(state); });
        spawnGuarded(home->notices()->showHomePopup());
        ASSERT_TRUE(waitUntil([&] { return dialog && topDialog(); }, 3000));
        if (tick)
            dialog->toggleCheckbox();
        // The new page is constructed before the assignment destroys the old one, so for a moment
        // both exist while the popup is open.
        home = std::make_unique<HomePageState>(router.get());
        if (dialog)
            dialog->dismiss();
        // An unticked showing adds 1 to the cleared count, and a ticked one sets it straight to 3,
        // the limit. The wait is needed because the count is written after the page has gone.
        EXPECT_TRUE(waitUntil(
            [&] { return prefs->getInt("homeNoticePopupCount").value_or(-1) == (tick ? 3 : 1); }, 3000))
            << prefs->getInt("homeNoticePopupCount").value_or(-1);
        EXPECT_EQ(remembered(), QString("Text A"));
        EXPECT_EQ(shownOf(5), tick ? 0 : 2) << "only the turns that are left";
    }
}

TEST_F(HomePopup, TheCheckBoxStopsItAtOnce)
{
    EXPECT_TRUE(round(Close::Main, true));
    EXPECT_EQ(shownOf(3), 0);
    EXPECT_EQ(prefs->getInt("homeNoticePopupCount").value_or(-1), 3);
}

TEST_F(HomePopup, ANewTextAfterTheLimitStartsOverButNotBefore)
{
    EXPECT_EQ(shownOf(1), 1);
    // Below the limit a new text gets only the turns that are left.
    ConfigConsts::set("home_popup", "Text B");
    // Text A used one turn, so Text B gets 3 - 1 = 2 of the five tries and the count stands at 3.
    EXPECT_EQ(shownOf(5), 2);
    // At the limit any other text, an older one too, starts from 0.
    ConfigConsts::set("home_popup", "Text A");
    // The remembered text is now Text B, so Text A counts as new again: with the count at its
    // limit it restarts from 0 and shows three times.
    EXPECT_EQ(shownOf(5), 3);
    EXPECT_EQ(remembered(), QString("Text A"));
}

TEST_F(HomePopup, AnEmptyTextForgetsTheRememberedOne)
{
    EXPECT_EQ(shownOf(4), 3);
    ConfigConsts::set("home_popup", "");
    EXPECT_EQ(shownOf(1), 0);
    // Accepts a removed entry as well as one that holds an empty string.
    EXPECT_TRUE(remembered().value_or(QString()).isEmpty());
    ConfigConsts::set("home_popup", "Text A");
    EXPECT_EQ(shownOf(4), 3) << "the same text is new again";
}

TEST_F(HomePopup, TheLinkDecidesTheButtonAndOnlyTheMainButtonLaunches)
{
    struct Case
    {
        const char *link;
        Close how;
        bool canOpen;
        int launches;
    };
    // A link that can be opened gives the redirect label and a close icon. The value store and a
    // missing link both give the plain dismiss label without an icon, and closing then launches
    // nothing.
    const Case cases[] = {
        { "https://127.0.0.1:9451/news", Close::Main, true, 1 },
        { "https://127.0.0.1:9451/news", Close::Icon, true, 0 },
        { "store", Close::Main, false, 0 },
        { nullptr, Close::Main, false, 0 },
    };
    int text = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link ? c.link : "no link");
        launcher.launched.clear();
        events->events.clear();
        if (c.link)
            ConfigConsts::set("home_popup_link", QString::fromLatin1(c.link));
        else
            ConfigConsts::remove("home_popup_link");
        // A new text in each row keeps the limit out of the way: texts 1 to 3 bring the count to
        // 3, and text 4 then finds it at the limit and starts over.
        ConfigConsts::set("home_popup", QString("Text %1").arg(++text));
        home = std::make_unique<HomePageState>(router.get());
        ASSERT_TRUE(round(c.how));
        EXPECT_EQ(last.button,
            LocaleModel::instance().translate(
                c.canOpen ? QString("popup_redirect") : QString("popup_dismiss")));
        EXPECT_EQ(last.closeIcon, c.canOpen);
        ::settle(30);
        EXPECT_EQ(launcher.launched.size(), c.launches);
        EXPECT_EQ(eventNames().contains("launch_url_home_notice"), c.launches > 0);
        EXPECT_EQ(location(), "/") << "nothing opens in the program";
    }
}

// A page whose view went while the link was checked shows nothing; a reset
// of the count for a new text has been written by then.
TEST_F(HomePopup, NoViewNoPopupButTheResetStands)
{
    EXPECT_EQ(shownOf(3), 3);
    ConfigConsts::set("home_popup", "Text B");
    router->setMounted(false);
    // Text B meets a count of 3, so it is set back to 0 before the missing view stops the popup.
    // Reading 0 below, not 3, shows that the reset was stored.
    EXPECT_FALSE(round());
    ::settle(30);
    EXPECT_EQ(prefs->getInt("homeNoticePopupCount").value_or(-1), 0);
    router->setMounted(true);
    EXPECT_TRUE(round());
}

// The start checks show the popup; a return to the foreground checks the
// popup again only on the home page with none open.
TEST_F(HomePopup, StartAndResumeChecks)
{
    // A static shared by all pages, so the end of the test puts 300 ms back.
    HomeRefreshes::homePopupDelay = 5ms;
    // The page's own start checks.
    QSignalSpy opened(home.get(), &HomePageState::homePopupOpened);
    home->start();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }, 3000));
    // Resumed with the popup open: no second one.
    waitOrThrow(home->refreshes()->onAppResumed(), 5s);
    ::settle(30);
    // A second popup would have had 30 ms to appear, well over the 5 ms delay.
    EXPECT_EQ(opened.size(), 1);
    DialogHost::instance().popTop();
    ::settle(30);

    // Off the home page: no check.
    router->push("/faq");
    ::settle(20);
    waitOrThrow(home->refreshes()->onAppResumed(), 5s);
    ::settle(30);
    EXPECT_EQ(opened.size(), 1);
    router->pop();
    ::settle(20);
    waitOrThrow(home->refreshes()->onAppResumed(), 5s);
    // The same text may show again, since this is only the second of its three turns.
    EXPECT_TRUE(waitUntil([&] { return opened.size() == 2; }, 3000));
    DialogHost::instance().popTop();
    ::settle(30);
    HomeRefreshes::homePopupDelay = 300ms;
}

TEST_F(HomePopup, ExpiryNoticeForPaidUsersWithinAWeek)
{
    struct Case
    {
        const char *type;
        qint64 hoursLeft;
        bool signedIn;
        int days; // -1: no notice
    };
    // Only whole days count: 77 hours give 3, 191 hours give 7 and still show, 192 hours give 8
    // and do not. An account already past its end reads 0, not a negative number.
    const Case cases[] = {
        { "vip", 3 * 24 + 5, true, 3 },
        { "vip", 8 * 24, true, -1 },
        { "vip", 7 * 24 + 23, true, 7 },
        { "vip", -5, true, 0 },
        { "free", 2 * 24, true, -1 },
        { "vip", 2 * 24, false, -1 },
    };
    // Time stands still: a whole 8 days left must not read 7 days and some
    // seconds by the time the notice looks.
    Clock::setNowForTests(Clock::now());
    // Restores the clock on every way out, including the early return of a failed ASSERT.
    struct ClockBack
    {
        ~ClockBack() { Clock::resetForTests(); }
    } clockBack;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 %2h").arg(c.type).arg(c.hoursLeft).toStdString());
        UserModel users;
        User user;
        user.uid = "1001";
        // Signed out here means having no name; the uid and the token stay set.
        user.name = c.signedIn ? std::optional<QString>("alice") : std::nullopt;
        user.token = "tok";
        user.type = c.type;
        user.data = QJsonObject { { "status", c.hoursLeft > 0 ? "ok" : "fail" },
            { "reason", c.hoursLeft > 0 ? "" : "not time" } };
        user.endTime = Clock::now().addSecs(c.hoursLeft * 3600);
        users.setUser(user);
        // The page is shared by all rows, so a new spy in each one starts its count from 0.
        QSignalSpy snack(home.get(), &HomePageState::snackRequested);
        waitOrThrow(home->notices()->showExpiryNotice(&users), 5s);
        if (c.days < 0) {
            EXPECT_EQ(snack.size(), 0);
            continue;
        }
        ASSERT_EQ(snack.size(), 1);
        EXPECT_EQ(snack.at(0).at(0).toString(),
            fillPlaceholders(
                LocaleModel::instance().translate("expiry_notice"), { { "days", QString::number(c.days) } }));
        EXPECT_EQ(snack.at(0).at(1).value<QColor>(), QColor(0xFFE53935));
        EXPECT_EQ(snack.at(0).at(2).toInt(), 10000);
    }
}

// The notices on their own, without a page: the bar and the expiry snack.
TEST_F(HomePopup, TheNoticesWorkWithoutAPage)
{
    HomeNotices notices(router.get());
    EXPECT_EQ(notices.noticeBarText(), "");
    ConfigConsts::set("home_notice_bar", "Bar");
    EXPECT_EQ(notices.noticeBarText(), "Bar");
    ConfigConsts::remove("home_notice_bar");

    UserModel users;
    User user;
    user.uid = "1001";
    user.name = "alice";
    user.token = "tok";
    user.type = "vip";
    user.data = QJsonObject { { "status", "ok" } };
    // The clock runs here, so the extra minute keeps the time left above two whole days.
    user.endTime = Clock::now().addSecs(2 * 24 * 3600 + 60);
    users.setUser(user);
    QSignalSpy snack(&notices, &HomeNotices::snackRequested);
    waitOrThrow(notices.showExpiryNotice(&users), 5s);
    ASSERT_EQ(snack.size(), 1);
    EXPECT_EQ(snack.at(0).at(2).toInt(), int(HomeNotices::expiryNoticeDuration.count()));
    EXPECT_FALSE(notices.homePopupOpen());
}

TEST_F(HomePopup, TheNoticeBarOpensItsLinkOnlyWhenThereIsOne)
{
    EXPECT_EQ(home->noticeBarText(), "");
    ConfigConsts::set("home_notice_bar", "Maintenance tonight");
    EXPECT_EQ(home->noticeBarText(), "Maintenance tonight");
    // Without a link the tap must neither launch nor log an event; the pause gives a late launch
    // time to show.
    home->noticeBarTap();
    ::settle(30);
    EXPECT_TRUE(launcher.launched.isEmpty());
    EXPECT_FALSE(eventNames().contains("launch_url_home_notice_bar"));
    ConfigConsts::set("home_notice_bar_link", "https://127.0.0.1:9451/status");
    home->noticeBarTap();
    // The launch does not have to happen within the tap, so the test waits for it before looking
    // for the event.
    EXPECT_TRUE(waitUntil([&] { return launcher.launched.size() == 1; }, 3000));
    EXPECT_TRUE(eventNames().contains("launch_url_home_notice_bar"));
}

} // namespace
