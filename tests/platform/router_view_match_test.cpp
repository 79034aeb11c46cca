/*
 * Checks how a navigator's entries are matched before and after a change, and how the top-most
 * dialog is closed. The matching is tested on plain lists of pointers into a pool, with no router
 * behind them: a table pairs each change with the kept count, places and gone indexes it must
 * give. The dialog tests go through a real Router: they show dialogs, close them through
 * dismissTop or an entry's own dismiss, then read the navigator's list again. A dialog closed this
 * way must also finish the task from showDialog, with an invalid QVariant.
 */
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_view_match.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Entries named by letters; a change turns the letters shown into the letters now.
struct Change
{
    const char *shown;
    const char *now;
    // Length of the run, counted from the bottom, that is equal in both lists. It ends at the
    // first difference: "abc" to "ac" keeps 1, though c is still there.
    int kept;
    // One item for each letter of now: its index in shown, or -1 if it is new.
    QList<int> places;
    // Indexes into shown of the letters that now lacks; a mere move leaves this empty.
    QList<int> gone;
};

const Change kChanges[] = {
    { "", "", 0, {}, {} },
    { "", "ab", 0, { -1, -1 }, {} },
    { "ab", "ab", 2, { 0, 1 }, {} },
    { "ab", "abc", 2, { 0, 1, -1 }, {} },
    { "abc", "ab", 2, { 0, 1 }, { 2 } },
    { "abc", "", 0, {}, { 0, 1, 2 } },
    // A replaced top: the rest stays.
    { "abc", "abd", 2, { 0, 1, -1 }, { 2 } },
    // A new bottom: a stack view rebuilds all; dialog views keep theirs.
    { "ab", "xab", 0, { -1, 0, 1 }, {} },
    // One taken out from the middle.
    { "abc", "ac", 1, { 0, 2 }, { 1 } },
    // A reorder keeps the views of both, in their new places.
    { "ab", "ba", 0, { 1, 0 }, {} },
};

TEST(RouterViewMatch, ViewsKeepWhatTheStackStillHolds)
{
    // Only addresses matter: a letter gives the same object in both lists. Letters outside a to z
    // would index past the pool.
    QObject pool[26];
    const auto list = [&](const char *letters) {
        QList<QObject *> out;
        for (const char *c = letters; *c; ++c)
            out << &pool[*c - 'a'];
        return out;
    };
    for (const Change &c : kChanges) {
        SCOPED_TRACE(std::string(c.shown) + " -> " + c.now);
        const QList<QObject *> shown = list(c.shown), now = list(c.now);
        EXPECT_EQ(RouterViewMatch::keptCount(shown, now), c.kept);
        EXPECT_EQ(RouterViewMatch::placesIn(shown, now), c.places);
        EXPECT_EQ(RouterViewMatch::gone(shown, now), c.gone);
    }
}

// Escape closes only the top-most dialog, and only when it may be dismissed.
TEST(RouterViewMatch, DismissTopClosesADismissibleTopDialogOnly)
{
    struct Case
    {
        const char *name;
        QList<bool> dismissible; // bottom to top
        int closedAt; // -1: none closes
    };
    const Case cases[] = {
        { "no dialog", {}, -1 },
        { "one dismissible", { true }, 0 },
        { "busy overlay on top", { true, false }, -1 },
        { "dismissible over the overlay", { false, true }, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Router router { Router::Options {} };
        std::vector<QCoro::Task<QVariant>> answers;
        for (bool dismissible : c.dismissible) {
            Router::DialogOptions options;
            options.dismissible = dismissible;
            // Pushed in the order shown, so answers[i] belongs to the dialog at index i.
            answers.push_back(router.showDialog(RoutePage { "Dialog", new QObject }, options));
        }
        // Held from before the close, so closedAt still finds the entry; afterwards its pointer is
        // only compared, not followed.
        const QList<QObject *> dialogs = router.rootNavigator()->dialogs();
        ASSERT_EQ(dialogs.size(), c.dismissible.size());
        EXPECT_EQ(RouterViewMatch::dismissTop(dialogs), c.closedAt >= 0);
        const QList<QObject *> left = router.rootNavigator()->dialogs();
        EXPECT_EQ(left.size(), dialogs.size() - (c.closedAt >= 0 ? 1 : 0));
        if (c.closedAt >= 0) {
            EXPECT_FALSE(left.contains(dialogs.at(c.closedAt)));
            EXPECT_FALSE(QCoro::waitFor(std::move(answers[c.closedAt])).isValid());
        }
    }
}

TEST(RouterViewMatch, ABarrierTapLeavesANonDismissibleDialog)
{
    Router router { Router::Options {} };
    Router::DialogOptions busy;
    busy.dismissible = false;
    auto held = router.showDialog(RoutePage { "Dialog", new QObject }, busy);
    auto *entry = qobject_cast<RouterEntry *>(router.rootNavigator()->dialogs().value(0));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->dismiss());
    EXPECT_EQ(router.rootNavigator()->dialogs().size(), 1);

    auto open = router.showDialog(RoutePage { "Dialog", new QObject });
    // Default options leave this dialog dismissible, and it lies above the busy one, at index 1.
    auto *top = qobject_cast<RouterEntry *>(router.rootNavigator()->dialogs().value(1));
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->dismiss());
    EXPECT_FALSE(QCoro::waitFor(std::move(open)).isValid());
    EXPECT_EQ(router.rootNavigator()->dialogs().size(), 1);
}

} // namespace
