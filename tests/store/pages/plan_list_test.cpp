/*
 * Exercises the list of plan cards for one tab, fed by the store's catalogue and steered by an
 * owner that holds the selection. The list keeps no selection of its own: a tap goes out through
 * onSelect, the owner stores it, and the next build reads it back to mark the card. After a build
 * an upkeep step runs later, from the event loop, and may choose a plan, move the tab or drop a
 * selection, so the tests call settle before they look for it.
 */
#include "tests/store/pages/store_page_fixture.h"

using PlanList = StorePageFixture;

namespace {
struct Owner
{
    std::optional<Plan> selected;
    std::optional<QString> id;
    std::optional<QString> pid;
    QList<std::optional<Plan>> calls;
    QList<int> tabs;

    // The hooks capture this, so the Owner has to outlive the list and stay at its address; the
    // tests declare it first for that reason. A recorded call without a plan means that the
    // selection was cleared.
    PlanListState::Owner hooks()
    {
        PlanListState::Owner o;
        o.selected = [this] { return selected; };
        o.onSelect = [this](const std::optional<Plan> &plan) {
            calls.append(plan);
            selected = plan;
        };
        o.id = [this] { return id; };
        o.pid = [this] { return pid; };
        o.moveTab = [this](int tab) { tabs.append(tab); };
        return o;
    }
};
} // namespace

TEST_F(PlanList, CardsFollowTheCatalogueAndTapsGoToTheOwner)
{
    run(store->loadPlans(QStringLiteral("buy")));
    Owner owner;
    PlanListState list(QStringLiteral("regular"), store.get(), users.get(), owner.hooks());
    list.setActive(true);
    PlanCardList *cards = list.cards();
    ASSERT_EQ(cards->rowCount(), store->regularPlans.size());
    EXPECT_EQ(cards->data(cards->index(0), PlanCardList::PlanIdRole), store->regularPlans.first().id.value());
    list.select(1);
    ASSERT_EQ(owner.calls.size(), 1);
    EXPECT_EQ(owner.calls.first()->id, store->regularPlans.at(1).id);
    // The mark on a card is worked out while building, from the owner's selection, so the rows are
    // built again before it is read.
    list.rebuild();
    EXPECT_TRUE(cards->data(cards->index(1), PlanCardList::SelectedRole).toBool());
    EXPECT_FALSE(cards->data(cards->index(0), PlanCardList::SelectedRole).toBool());
    list.select(7);
    EXPECT_EQ(owner.calls.size(), 1) << "a row that is not there selects nothing";

    // The cards are there without setActive: construction alone fills them, while the upkeep tests
    // below activate the list first.
    PlanListState vip(QStringLiteral("vip"), store.get(), users.get(), owner.hooks());
    EXPECT_EQ(vip.cards()->rowCount(), store->vipPlans.size());
    EXPECT_EQ(vip.accentColor(), QColor::fromRgba(0xFFF6814C));
    EXPECT_EQ(PlanStyle::text(PlanStyle::korvStyle), QStringLiteral("PlanStyle.korvStyle"));
    EXPECT_EQ(list.cardStyle(), int(PlanStyle::korvStyle));
}

TEST_F(PlanList, SelectionUpkeepRunsOnceAfterABuild)
{
    run(store->loadPlans(QStringLiteral("buy")));
    // A pid of the VIP tab asked for from the regular tab: chosen, and the tab moves.
    {
        Owner owner;
        owner.pid = QStringLiteral("201");
        PlanListState list(QStringLiteral("regular"), store.get(), users.get(), owner.hooks());
        list.setActive(true);
        EXPECT_TRUE(owner.calls.isEmpty()) << "the upkeep waits for the frame";
        settle(20);
        // One call and one tab move: the plan was found in the other tab's list, and tab 1 is the
        // VIP tab.
        ASSERT_EQ(owner.calls.size(), 1);
        EXPECT_EQ(owner.calls.first()->pid, QStringLiteral("201"));
        EXPECT_EQ(owner.tabs, QList<int> { 1 });
    }
    // An id matches too, and the VIP plans come first.
    {
        Owner owner;
        owner.id = QStringLiteral("11");
        owner.pid = QStringLiteral("201");
        PlanListState list(QStringLiteral("regular"), store.get(), users.get(), owner.hooks());
        list.setActive(true);
        settle(20);
        ASSERT_EQ(owner.calls.size(), 1);
        EXPECT_EQ(owner.calls.first()->pid, QStringLiteral("201"));
    }
    // Nothing matches: the first recommended plan of this list's own type.
    {
        Owner owner;
        owner.pid = QStringLiteral("nope");
        PlanListState regular(QStringLiteral("regular"), store.get(), users.get(), owner.hooks());
        regular.setActive(true);
        settle(20);
        EXPECT_TRUE(owner.calls.isEmpty()) << "no regular plan is recommended";
        PlanListState vip(QStringLiteral("vip"), store.get(), users.get(), owner.hooks());
        vip.setActive(true);
        settle(20);
        ASSERT_EQ(owner.calls.size(), 1);
        EXPECT_EQ(owner.calls.first()->pid, QStringLiteral("201"));
        // The recommended plan belongs to the list's own type, so choosing it moves no tab.
        EXPECT_TRUE(owner.tabs.isEmpty());
    }
    // A selection whose pid left the catalogue is dropped; one that moved to
    // the other tab stays.
    {
        Owner owner;
        owner.selected = store->regularPlans.first();
        PlanListState list(QStringLiteral("regular"), store.get(), users.get(), owner.hooks());
        list.setActive(true);
        settle(20);
        EXPECT_TRUE(owner.calls.isEmpty());
        // A copy is taken before the store's list changes. The plan then turns up among the VIP
        // plans under the same pid, and since the upkeep looks for the pid in both lists, the
        // selection survives.
        Plan moved = *owner.selected;
        store->regularPlans.removeFirst();
        moved.type = QStringLiteral("vip");
        store->vipPlans.append(moved);
        Q_EMIT store->changed();
        settle(20);
        EXPECT_TRUE(owner.calls.isEmpty());
        // Takes the moved plan out again, so that its pid is in neither list and the selection has
        // to go.
        store->vipPlans.removeLast();
        Q_EMIT store->changed();
        Q_EMIT store->changed();
        settle(20);
        ASSERT_EQ(owner.calls.size(), 1) << "two builds in one frame, one upkeep";
        EXPECT_FALSE(owner.calls.first().has_value());
    }
}

TEST_F(PlanList, TheRefreshHeaderFollowsTheLoad)
{
    signInAlice();
    run(store->loadPlans(QStringLiteral("buy")));
    Owner owner;
    owner.selected = store->regularPlans.first();
    PlanListState list(QStringLiteral("regular"), store.get(), users.get(), owner.hooks());
    QStringList states;
    QObject::connect(&list, &PlanListState::refreshChanged, [&] { states << list.refreshState(); });

    // Success: the selection left the catalogue, so it is cleared.
    QJsonArray &catalogue = FakeStore::instance().catalogue;
    // Changes the fake server's catalogue in place; the store still holds the old plans until
    // reload fetches the new ones.
    catalogue.removeAt(0);
    run(list.reload());
    EXPECT_EQ(list.refreshState(), QStringLiteral("success"));
    EXPECT_EQ(list.refreshText(), LocaleModel::instance().translate(QStringLiteral("plan_update_success")));
    // No settle is needed here: the selection has been cleared by the time the reload is done. The
    // header then empties itself after a while, which the wait below covers.
    ASSERT_EQ(owner.calls.size(), 1);
    EXPECT_FALSE(owner.calls.first().has_value());
    EXPECT_TRUE(waitUntil([&] { return list.refreshState().isEmpty(); }, 2000));
    EXPECT_EQ(
        host->requestsTo(QStringLiteral("/api/v3/plan/get")).last().params.value(QStringLiteral("token")),
        QString::fromLatin1(kAliceToken));

    // Failure.
    states.clear();
    // The fault answers a single request, so only this reload fails and the next one gets a normal
    // reply.
    host->addFault(FakeFault::httpStatus(500).onPath(QStringLiteral("/api/v3/plan/get")).count(1));
    run(list.reload());
    EXPECT_EQ(states, (QStringList { QStringLiteral("loading"), QStringLiteral("failed") }));
    EXPECT_TRUE(waitUntil([&] { return list.refreshState().isEmpty(); }, 2000));

    // A load of the same kind already running: no callback, the header just closes.
    states.clear();
    // The flag is raised by hand to stand for a load in progress. The reload then gets neither a
    // success nor a failure, so its header goes from "loading" straight to empty instead of
    // hanging.
    store->loading = true;
    spawnGuarded(store->loadPlans(QStringLiteral("buy")));
    run(list.reload());
    EXPECT_EQ(states, (QStringList { QStringLiteral("loading"), QString() }));
    store->loading = false;
}
