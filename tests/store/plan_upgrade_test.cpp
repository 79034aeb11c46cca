/*
 * Checks how an upgrade target is picked from a list of candidate plans and how the order behind
 * that pick behaves. One test runs a table of candidate lists, each with a current pid, through
 * upgradeTargetPlan and compares the pid that comes back. The other tries comparePlansForUpgrade
 * pair by pair, then hands sortPlansForUpgrade the same seven plans in every input order.
 */
#include "store/plan_upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// One string becomes both id and pid. A negative time means "same as timeDisplay", so plan("v30",
// "vip", 30) has time 30 and rmb 1000.
Plan plan(const char *pid, const char *type, qint64 timeDisplay, qint64 rmb = 1000, qint64 time = -1)
{
    Plan p;
    p.id = QLatin1String(pid);
    p.pid = QLatin1String(pid);
    p.type = QLatin1String(type);
    p.timeDisplay = timeDisplay;
    p.time = time < 0 ? timeDisplay : time;
    p.rmb = rmb;
    return p;
}

QStringList pids(const QList<Plan> &plans)
{
    QStringList out;
    for (const Plan &p : plans)
        out << p.pid.value_or(QString());
    return out;
}
} // namespace

TEST(UpgradeCandidates, TheTargetPlanFollowsTheCurrentPlan)
{
    struct Case
    {
        const char *name;
        QList<Plan> candidates;
        std::optional<QString> current;
        const char *target;
    };
    // Once sorted, v730 leads this list, which is why an unknown or missing pid yields it below.
    // For r372 the VIP plan of 365 is 7 too short, so 730 is the shortest that will do.
    const QList<Plan> vips = { plan("v30", "vip", 30), plan("v730", "vip", 730), plan("v365", "vip", 365),
        plan("r372", "regular", 372) };
    const Case cases[] = {
        { "a regular 372 gets the shortest VIP plan not shorter", vips, QStringLiteral("r372"), "v730" },
        { "a VIP plan of the same length wins", vips + QList<Plan> { plan("v372", "vip", 372) },
            QStringLiteral("r372"), "v372" },
        { "a VIP plan gets the next longer one", vips, QStringLiteral("v365"), "v730" },
        { "a VIP plan that sorts first is proposed itself", vips, QStringLiteral("v730"), "v730" },
        { "an unknown pid gets the first", vips, QStringLiteral("nope"), "v730" },
        { "no pid gets the first", vips, std::nullopt, "v730" },
        { "a regular plan longer than every VIP plan",
            { plan("v30", "vip", 30), plan("r900", "regular", 900) }, QStringLiteral("r900"), "v30" },
        { "regular plans only", { plan("r1", "regular", 30), plan("r2", "regular", 90) },
            QStringLiteral("r1"), "r2" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so the call gets a copy that it may reorder.
        QList<Plan> candidates = c.candidates;
        const std::optional<Plan> target = upgradeTargetPlan(candidates, c.current);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->pid, QLatin1String(c.target));
    }
    QList<Plan> none;
    EXPECT_FALSE(upgradeTargetPlan(none, QStringLiteral("x")).has_value());
}

// Mixed types where neither is VIP used to count the first as later either
// way round, which breaks the sort's contract.
TEST(UpgradeCandidates, TheOrderIsStrictAndEveryInputOrderSortsAlike)
{
    const QList<Plan> mixed = { plan("a", "regular", 30, 900), plan("b", "trial", 30, 900),
        plan("c", "vip", 30), plan("d", "trial", 90), plan("e", "regular", 90, 2000), plan("f", "", 60),
        plan("g", "vip", 365) };
    for (const Plan &a : mixed) {
        EXPECT_FALSE(comparePlansForUpgrade(a, a)) << a.pid->toStdString();
        for (const Plan &b : mixed) {
            EXPECT_FALSE(comparePlansForUpgrade(a, b) && comparePlansForUpgrade(b, a))
                << a.pid->toStdString() << " " << b.pid->toStdString();
        }
    }
    QList<Plan> first = mixed;
    sortPlansForUpgrade(first);
    EXPECT_EQ(pids(first).mid(0, 2), (QStringList { "g", "c" }));
    // Unequal plans land alike from any start; "a" and "b" tie and keep their order.
    QList<Plan> order = mixed;
    // next_permutation stops after the last order, so reaching them all needs a start from the
    // smallest one under the same comparison.
    std::sort(order.begin(), order.end(), [](const Plan &x, const Plan &y) { return *x.pid < *y.pid; });
    int permutations = 0;
    do {
        QList<Plan> sorted = order;
        sortPlansForUpgrade(sorted);
        QStringList got = pids(sorted);
        QStringList want = pids(first);
        // "a" and "b" may swap places from one start to the next; giving both one name leaves the
        // other positions to compare.
        got.replaceInStrings(QStringLiteral("b"), QStringLiteral("a"));
        want.replaceInStrings(QStringLiteral("b"), QStringLiteral("a"));
        ASSERT_EQ(got, want);
        ++permutations;
    } while (std::next_permutation(
        order.begin(), order.end(), [](const Plan &x, const Plan &y) { return *x.pid < *y.pid; }));
    // Seven distinct pids have 7! = 5040 orders, so a smaller count would mean that some were not
    // tried.
    EXPECT_EQ(permutations, 5040);
}
