// A page's tour on the root navigator: when it is held back, what its steps
// read, and that every way out marks it seen.
#include "content/ad_service.h"
#include "content/tour_service.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/tour_overlay_state.h"
#include "shell/page/tour_presenter.h"
#include "tests/shell/route_fixture.h"

namespace {

// Runs a page's tour through the real router, dialog host and tour service and checks when it
// appears, what its buttons say and what is remembered afterwards. A test hands tours to the
// service with give, moves to a page with goTo and starts the task with ask; overlay then returns
// the state on top of the dialogs, or null. The service's data, its showing flag and the ad popup
// count live outside the fixture, so they are reset before and after each test. Tours already seen
// are kept in the preferences, which tests that loop over cases must clear themselves.
const QStringList kAll = { "anonymous", "guest", "new", "free", "free_purchased", "vip", "regular" };

// Builds one tour as a map of fields, aimed at every group in kAll unless the caller says
// otherwise.
QVariantMap tour(const QString &nid, const QStringList &medias, const QVariantMap &more = {})
{
    QVariantMap map { { "nid", nid }, { "field_medias", medias }, { "field_target", kAll },
        { "field_extra_config", QVariantMap() } };
    // Inserting replaces a value that is already there, so an entry in more overrides the default
    // of the same name, for example a narrower field_target.
    for (auto it = more.begin(); it != more.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

class TourPresenter : public RouteFixture
{
protected:
    void SetUp() override
    {
        RouteFixture::SetUp();
        // Also puts the service back to the state before its first load, which the tests that ask
        // before calling give depend on.
        TourService::resetForTests();
        openAdPopupCount() = 0;
    }
    void TearDown() override
    {
        // The count is a reference to a shared value; one left above zero would hold back the
        // tours of the tests that follow.
        openAdPopupCount() = 0;
        TourService::resetForTests();
        RouteFixture::TearDown();
    }
    void give(const QHash<QString, QVariantList> &tours)
    {
        // Also counts as the first load: asks that are already waiting for the tours continue
        // after this call.
        TourService::setToursForTests(QStringLiteral("en"), tours);
    }
    void goTo(const QString &name)
    {
        router->go(router->namedLocation(name));
        ::settle(20);
    }
    TourOverlayState *overlay() const
    {
        RouterEntry *top = topDialog();
        // Null has two meanings here: no dialog is open, or the top one has another kind of state,
        // such as a notice.
        return top ? qobject_cast<TourOverlayState *>(top->state()) : nullptr;
    }
    // Starts the page's tour and lets it come up.
    void ask(const QString &page)
    {
        // The task is started and not awaited, because it can go on for as long as the tour is
        // open or held back.
        spawnGuarded(showPageTourTask(page));
        ::settle(30);
    }
    QStringList seen(const QString &page) const
    {
        // Reads the stored record and not the overlay, and gives an empty list for a page without
        // an entry.
        return TourService::loadSeenTours().value(page).toStringList();
    }
};

TEST_F(TourPresenter, TwoToursShowAsOneOverlayAndFinishingMarksBoth)
{
    // Two pictures from the first tour and one from the second make the three steps of a single
    // overlay.
    give({ { "setting",
        { tour("1", { "http://127.0.0.1:1/a.png", "http://127.0.0.1:1/b.png" }),
            tour("2", { "http://127.0.0.1:1/c.png" }) } } });
    goTo("setting");
    ask("setting");
    TourOverlayState *state = overlay();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(TourService::tourShowing());
    EXPECT_EQ(state->stepCount(), 3);
    EXPECT_FALSE(state->previousShown());
    EXPECT_EQ(state->nextLabel(), locale->translate("tours_next"));
    state->next();
    EXPECT_TRUE(state->previousShown());
    state->next();
    EXPECT_EQ(state->nextLabel(), locale->translate("tours_close"));
    // The third call comes on the last step, index 2, so it finishes the tour instead of moving
    // on.
    state->next();
    ::settle(30);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_FALSE(TourService::tourShowing());
    // Finishing the joined overlay records both ids, in the order in which the tours were given.
    EXPECT_EQ(seen("setting"), (QStringList { "1", "2" }));
    // Seen tours do not come back.
    ask("setting");
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(TourPresenter, SkipAndGoBackMarkTheTourSeen)
{
    for (const bool goBack : { false, true }) {
        TourService::resetForTests();
        // The first round stores the tour as seen. Without removing that entry, the second round
        // would find nothing left to show.
        waitOrThrow(prefs->remove(QStringLiteral("tours")));
        give({ { "setting", { tour("5", { "http://127.0.0.1:1/a.png", "http://127.0.0.1:1/b.png" }) } } });
        goTo("setting");
        ask("setting");
        ASSERT_NE(overlay(), nullptr) << "go back " << goBack;
        // Going back closes the dialog from outside the state, while skip goes through it. Both
        // ways must free the slot and store the id.
        if (goBack)
            DialogHost::instance().popTop();
        else
            overlay()->skip();
        ::settle(30);
        EXPECT_EQ(overlay(), nullptr);
        EXPECT_FALSE(TourService::tourShowing());
        EXPECT_EQ(seen("setting"), (QStringList { "5" })) << "go back " << goBack;
    }
}

TEST_F(TourPresenter, HeldBackByAnAdPopupAnotherTourOrAnotherPage)
{
    give({ { "setting", { tour("1", { "http://127.0.0.1:1/a.png" }) } },
        { "home", { tour("2", { "http://127.0.0.1:1/b.png" }) } } });
    goTo("setting");

    // Each obstacle is set up alone and removed before the next one, so a null overlay points to a
    // single cause.
    openAdPopupCount() = 1;
    ask("setting");
    EXPECT_EQ(overlay(), nullptr) << "an ad popup is open";
    openAdPopupCount() = 0;

    // The popup is gone by now, so a null overlay here also shows that the earlier ask did not
    // bring its tour up afterwards.
    ask("home");
    EXPECT_EQ(overlay(), nullptr) << "home is not the page on screen";

    TourService::setTourShowing(true);
    ask("setting");
    EXPECT_EQ(overlay(), nullptr) << "another tour is showing";
    TourService::setTourShowing(false);

    // An ask that was turned down must not use up the tour, or the page could not show it later.
    EXPECT_TRUE(seen("setting").isEmpty());
    ask("setting");
    EXPECT_NE(overlay(), nullptr) << "asked again once nothing holds it back";
}

// A notice on screen holds the tour back; once it is closed the tour comes.
TEST_F(TourPresenter, WaitsUntilNoNoticeOrDialogShows)
{
    const auto savedPoll = tourDialogPoll;
    // A short interval keeps the test quick: the pause of 100 ms below leaves room for several
    // looks at the open dialogs.
    tourDialogPoll = std::chrono::milliseconds(10);
    give({ { "setting", { tour("1", { "http://127.0.0.1:1/a.png" }) } } });
    goTo("setting");
    auto *notice = new PopupDialogState;
    notice->setTitle(QStringLiteral("Notice"));
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), notice);
    ::settle(30);
    ask("setting");
    ::settle(100);
    EXPECT_EQ(overlay(), nullptr) << "the tour came up over the notice";
    // While it waits, the tour does not claim the slot, so the flag stays false until the overlay
    // can really open.
    EXPECT_FALSE(TourService::tourShowing());
    notice->closeWithoutValue();
    // Waits for the notice to be fully closed and uses up its task before looking for the tour.
    waitOrThrow(std::move(shown));
    EXPECT_TRUE(waitUntil([this] { return overlay() != nullptr; }, 3000)) << "the tour followed the notice";
    tourDialogPoll = savedPoll;
}

// A tour held back by a notice ends with the window's root: no event loop may
// run after it, so a wait left on a timer would never end (a coroutine frame
// left behind at exit).
TEST_F(TourPresenter, AWaitBehindANoticeEndsWithTheRootRouter)
{
    const auto savedPoll = tourDialogPoll;
    // With ten minutes between looks, the timer cannot be what ends the wait during this test;
    // only the loss of the root can.
    tourDialogPoll = std::chrono::minutes(10);
    give({ { "setting", { tour("1", { "http://127.0.0.1:1/a.png" }) } } });
    goTo("setting");
    auto *notice = new PopupDialogState;
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), notice);
    ::settle(30);
    QCoro::Task<> asked = showPageTourTask(QStringLiteral("setting"));
    ::settle(30);
    ASSERT_FALSE(asked.isReady()) << "the tour should wait behind the notice";

    // The dialog host and both navigator keys let go of the router before it is destroyed, so none
    // of them still points to it afterwards.
    DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(router.get());
    shellNavigatorKey().unbind(router.get());
    router.reset();
    // Checked straight after the reset without a settle, because the task has to end during the
    // destruction itself.
    EXPECT_TRUE(asked.isReady()) << "the tour still waits on a root that is gone";
    EXPECT_TRUE(shown.isReady());
    EXPECT_FALSE(TourService::tourShowing());
    tourDialogPoll = savedPoll;
}

TEST_F(TourPresenter, APageAskingWhileItIsBeingBuiltGetsItsTour)
{
    give({ { "setting", { tour("1", { "http://127.0.0.1:1/a.png" }) } } });
    // The page's state asks while the router is still moving to it.
    spawnGuarded(showPageTourTask(QStringLiteral("setting")));
    // The ask above ran before this move, when another page was still current. It must not be
    // refused for that, unlike an ask for a page that does not come up at all.
    router->go(router->namedLocation(QStringLiteral("setting")));
    ::settle(30);
    EXPECT_NE(overlay(), nullptr);
}

TEST_F(TourPresenter, APageAskingBeforeTheFirstLoadWaitsForIt)
{
    goTo("setting");
    // No tours have been given yet, so the ask has to wait. It is not repeated after give, which
    // shows that the waiting one opens the overlay.
    ask("setting");
    EXPECT_EQ(overlay(), nullptr);
    give({ { "setting", { tour("1", { "http://127.0.0.1:1/a.png" }) } } });
    ::settle(30);
    EXPECT_NE(overlay(), nullptr);
}

TEST_F(TourPresenter, ANextPageWithItsOwnTourGetsTheLastButtonAndOpensAfterwards)
{
    struct Case
    {
        const char *name;
        QString nextPage;
        QString nextLabel;
        bool nextHasTour;
        QString lastLabel; // empty: the "tours_close" text
        QString landsOn;
    };
    // The next page counts only if it has a tour of its own and is not the page already shown;
    // otherwise the last button closes the tour and the location stays. With an empty label but a
    // valid next page, the button uses the general text for next.
    const Case cases[] = {
        { "next page with a tour", "store", "See the store", true, "See the store", "/store" },
        { "without a label", "store", "", true, "tours_next", "/store" },
        { "next page without a tour", "store", "See the store", false, "", "/setting" },
        { "the page itself", "setting", "Again", true, "", "/setting" },
    };
    for (const Case &c : cases) {
        TourService::resetForTests();
        // The cases share the id "1" on the same page, so the seen record of one case would hide
        // the tour of the next.
        waitOrThrow(prefs->remove(QStringLiteral("tours")));
        QHash<QString, QVariantList> tours { { "setting",
            { tour("1", { "http://127.0.0.1:1/a.png" },
                { { "field_next_step_page", c.nextPage }, { "field_next_step_label", c.nextLabel } }) } } };
        if (c.nextHasTour)
            tours.insert("store", { tour("7", { "http://127.0.0.1:1/s.png" }) });
        give(tours);
        goTo("setting");
        ask("setting");
        TourOverlayState *state = overlay();
        ASSERT_NE(state, nullptr) << c.name;
        // An empty lastLabel stands for the translated closing text and "tours_next" for the
        // translated next text; other values are compared as written.
        const QString expected = c.lastLabel.isEmpty()   ? locale->translate("tours_close")
            : c.lastLabel == QLatin1String("tours_next") ? locale->translate("tours_next")
                                                         : c.lastLabel;
        EXPECT_EQ(state->nextLabel(), expected) << c.name;
        // The tour has one picture, so its first step is also its last and this call finishes it.
        state->next();
        ::settle(30);
        EXPECT_EQ(location(), c.landsOn) << c.name;
    }
}

TEST_F(TourPresenter, APageWithoutPicturesShowsNothingAndFreesTheSlot)
{
    // The picture list is empty, and field_target is narrowed to one group in place of kAll.
    give({ { "setting", { tour("1", {}, { { "field_target", QStringList { "vip" } } }) } } });
    goTo("setting");
    ask("setting");
    EXPECT_EQ(overlay(), nullptr);
    // A flag left true would hold back every later tour, as a tour that is showing does.
    EXPECT_FALSE(TourService::tourShowing());
}

} // namespace

// Pages ask again on every change of what they show; until the tours have
// loaded once, each page keeps one ask waiting, which shows its tour then.
TEST_F(TourPresenter, AsksBeforeTheFirstLoadWaitOncePerPage)
{
    goTo("setting");
    // Ten asks in all, five for each of two pages, of which two may remain waiting.
    for (int i = 0; i < 5; ++i) {
        spawnGuarded(showPageTourTask(QStringLiteral("setting")));
        spawnGuarded(showPageTourTask(QStringLiteral("home")));
    }
    ::settle(20);
    EXPECT_EQ(TourService::toursLoaded().waiting(), 2u);
    EXPECT_EQ(overlay(), nullptr);
    give({ { "setting", { tour("1", { "http://127.0.0.1:1/a.png" }) } } });
    ::settle(30);
    // Both waiting asks are released by the load, including the one for home, which is not on
    // screen and has no tour here.
    EXPECT_EQ(TourService::toursLoaded().waiting(), 0u);
    ASSERT_NE(overlay(), nullptr) << "the waiting ask shows the tour once the tours are in";
    overlay()->skip();
    ::settle(30);
    EXPECT_EQ(seen("setting"), QStringList { "1" });
}
