// The tour overlay on the dialog layer, driven with key events and clicks.
#include "platform/guarded_zone.h"
#include "shell/controls/network_image_provider.h"
#include "shell/page/tour_overlay_state.h"
#include "tests/shell/dialog_fixture.h"

#include <QQuickWindow>

namespace {

// Opens the tour overlay through the dialog host and checks what a user would see and get back:
// where the buttons sit, where the focus goes and which answer the dialog ends with. A test builds
// its steps, calls show, and then drives the window with keys and clicks or moves the state
// directly. The coroutine started by show writes the dialog's result into the fixture's answer, so
// an empty answer means that the overlay has not ended yet. Layout needs time in the event loop,
// which is why most actions are followed by a settle before anything is measured.
class TourOverlayView : public DialogFixture
{
protected:
    void SetUp() override
    {
        // The harness is already there before the base set-up runs, so its engine has the image
        // providers before the base class does any of its own preparation.
        addNetworkImageProviders(&harness.engine());
        DialogFixture::SetUp();
    }
    void TearDown() override
    {
        // The base class goes first so that warnings raised while the overlay is being closed are
        // also in the list when it is checked.
        DialogFixture::TearDown();
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.warnings().join('\n').toStdString();
    }
    // The answer lives in the fixture: the overlay closes at tear-down at the latest.
    TourOverlayState *show(int steps)
    {
        QList<TourStep> list;
        for (int i = 0; i < steps; ++i) {
            TourStep step;
            // The picture points at a port on the local machine that these tests do not serve, so
            // the layout is tested without a loaded image.
            step.media = QStringLiteral("http://127.0.0.1:1/step%1.png").arg(i);
            // Where a step without settings puts its parts.
            step.skip.top = 0;
            step.skip.right = 0;
            step.controller.bottom = 0;
            list << step;
        }
        return show(list);
    }
    // Returns while the overlay is still open, so the caller can act on the state. The result
    // arrives later in m_answer.
    TourOverlayState *show(const QList<TourStep> &list)
    {
        std::optional<QVariant> *answer = &m_answer;
        // Some tests call show several times in a loop. Without this reset, the answer of the
        // previous round would pass for the answer of the new one.
        m_answer.reset();
        auto *state = new TourOverlayState(list, QColor(Qt::black), 0.8, QString(), QString());
        // The lambda captures nothing and takes its pointers as parameters, because a coroutine
        // copies its parameters into its frame, while captures stay in the lambda object, which is
        // gone after this statement.
        spawnGuarded([](TourOverlayState *s, std::optional<QVariant> *out) -> QCoro::Task<> {
            QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("TourOverlay"), s);
            *out = co_await std::move(shown);
        }(state, answer));
        QmlHarness::settle(60);
        return state;
    }
    QString focused()
    {
        // The focus may lie on an unnamed inner item of a button, so the search climbs to the
        // nearest ancestor with an object name. An empty string means that nothing has the focus
        // or that no item on the way up is named.
        QQuickItem *item = harness.window()->activeFocusItem();
        while (item && item->objectName().isEmpty())
            item = item->parentItem();
        return item ? item->objectName() : QString();
    }
    std::optional<QVariant> m_answer;
    // A second name for m_answer, bound to the member itself, so tests see the coroutine's write
    // without copying anything.
    std::optional<QVariant> &answer = m_answer;
    void key(Qt::Key k)
    {
        // A key click sends press and release. The pause afterwards lets focus changes and
        // bindings take effect before the test reads them.
        QTest::keyClick(harness.window(), k);
        QmlHarness::settle(20);
    }
};

// From step to step the buttons keep their line and stay whole inside the window.
TEST_F(TourOverlayView, TheButtonsKeepTheirLineAndStayInsideFromStepToStep)
{
    TourOverlayState *state = show(3);
    const QSizeF window = harness.window()->size();
    // Filled by the first visible button of the first step. Both buttons in all three steps are
    // then compared with that one top edge, so a shift between steps shows up as well as a shift
    // between the two buttons.
    std::optional<qreal> line;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        QmlHarness::settle(60);
        for (const char *name : { "tourNext", "tourPrevious" }) {
            QQuickItem *button
                = harness.window()->contentItem()->findChild<QQuickItem *>(QLatin1String(name));
            // The previous button is not shown on the first step, so a missing or hidden button is
            // passed over here.
            if (!button || !button->isVisible())
                continue;
            const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_GE(box.left(), 0.0) << name;
            EXPECT_GE(box.top(), 0.0) << name;
            EXPECT_LE(box.right(), window.width()) << name;
            EXPECT_LE(box.bottom(), window.height()) << name;
            // A button squeezed below its implicit height would still lie inside the window, so
            // the four edge checks alone would miss a clipped label.
            EXPECT_GE(button->height(), button->implicitHeight()) << name << " is cut";
            if (!line)
                line = box.top();
            EXPECT_EQ(box.top(), *line) << name << " jumped";
        }
        // With this variable set to a folder, each step is also saved there as a picture; without
        // it the test only measures.
        const QString folder = qEnvironmentVariable("KORV_SHOTS");
        if (!folder.isEmpty())
            harness.window()->grabWindow().save(folder + QStringLiteral("/TourOverlay_step%1.png").arg(step));
        // Three steps need two moves. A third call would finish the tour and close the overlay
        // that is being measured.
        if (step < 2)
            state->next();
    }
    state->skip();
    QmlHarness::settle(30);
}

TEST_F(TourOverlayView, ArrowKeysMoveBetweenTheButtons)
{
    TourOverlayState *state = show(3);
    // Stops the test here if the overlay did not open, since every later focus check would fail
    // for the same reason; the message carries the errors of the harness.
    ASSERT_TRUE(shown(QStringLiteral("tourOverlay"))) << harness.lastErrors().toStdString();
    EXPECT_EQ(focused(), QStringLiteral("tourSkip")) << "the skip button takes the focus";
    EXPECT_FALSE(shown(QStringLiteral("tourPrevious")));
    EXPECT_FALSE(shown(QStringLiteral("tourImage"))) << "a picture that cannot load shows nothing";
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("tourNext"));
    // On the first step there is no button to the left, so the focus has to stay where it is and
    // not get lost.
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), QStringLiteral("tourNext")) << "no previous button on the first step";
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), QStringLiteral("tourSkip"));
    // Up and Down go round between the two rows: Up from the skip button leads to the next button,
    // just as Down did.
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), QStringLiteral("tourNext"));
    // Space presses the focused button, so this goes through the button itself and not through the
    // state's next method.
    key(Qt::Key_Space);
    EXPECT_EQ(state->index(), 1) << "next moves one step on";
    EXPECT_TRUE(shown(QStringLiteral("tourPrevious")));
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), QStringLiteral("tourPrevious"));
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), QStringLiteral("tourNext"));
    // From next, Left reaches the previous button and Down then leads to skip, so the way back to
    // skip also works from the previous button.
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("tourSkip"));
    // Moving the focus and going one step on must leave the dialog open, so there is no answer
    // yet.
    EXPECT_FALSE(answer.has_value());
}

TEST_F(TourOverlayView, GoBackOnAnyButtonSkips)
{
    for (const Qt::Key nav : { Qt::Key_Escape, Qt::Key_Back }) {
        // The second round needs a fresh overlay, because the first key has closed the one before.
        show(2);
        key(Qt::Key_Down);
        ASSERT_EQ(focused(), QStringLiteral("tourNext"));
        key(nav);
        EXPECT_TRUE(answer.has_value()) << nav;
        EXPECT_EQ(open(), 0);
        // The failed expectation above would not stop the test, so value_or avoids reading an
        // empty optional. The exact value is left open; it just must not count as a finished tour.
        EXPECT_NE(answer.value_or(QVariant()).toString(), QStringLiteral("finish"));
    }
}

TEST_F(TourOverlayView, TapsOutsideTheControlsDoNothingAndTheLastNextFinishes)
{
    TourOverlayState *state = show(2);
    // A point near the middle of the window, away from the buttons at its edges.
    click(QPoint(200, 360));
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(state->index(), 0);
    click(QStringLiteral("tourNext"));
    EXPECT_EQ(state->index(), 1);
    click(QStringLiteral("tourPrevious"));
    EXPECT_EQ(state->index(), 0);
    click(QStringLiteral("tourNext"));
    // The tour has two steps: the click before this one moved from index 0 to 1, so this click
    // presses next on the last step and ends the tour.
    click(QStringLiteral("tourNext"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toString(), QStringLiteral("finish"));
    EXPECT_EQ(open(), 0);
}

TEST_F(TourOverlayView, TheSkipButtonSkips)
{
    show(2);
    click(QStringLiteral("tourSkip"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toString(), QStringLiteral("skip"));
}

// Wherever a step puts its controller, both buttons are at least 180 x 50 and
// the row sits where the step's sides say, inside the window.
TEST_F(TourOverlayView, ControllerButtonsAreAtLeastTheirMinimumWherever)
{
    const struct
    {
        const char *name;
        // The four values are top, bottom, left and right. With bottom 40 and both sides 10, a row
        // 70 high starts at 720 - 40 - 70 = 610 and is 420 - 20 = 400 wide.
        TourBox controller;
        QRectF row; // in a 420 x 720 window; the height is the row's own
    } rows[] = {
        { "bottom", { std::nullopt, 0, std::nullopt, std::nullopt }, { 0, 720 - 70, 420, 70 } },
        { "both sides", { std::nullopt, 40, 10, 10 }, { 10, 720 - 40 - 70, 400, 70 } },
        { "right only", { 30, std::nullopt, std::nullopt, 0 }, { 0, 30, 420, 70 } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QList<TourStep> steps;
        for (int i = 0; i < 2; ++i) {
            TourStep step;
            step.media = QStringLiteral("http://127.0.0.1:1/step%1.png").arg(i);
            step.controller = row.controller;
            steps << step;
        }
        TourOverlayState *state = show(steps);
        // The previous button appears from the second step on, so the test moves there to measure
        // both buttons in one row.
        state->next();
        QmlHarness::settle(30);
        QQuickItem *controller = find(QStringLiteral("tourController"));
        ASSERT_TRUE(controller);
        const QRectF placed(controller->mapToScene(QPointF(0, 0)), controller->size());
        EXPECT_EQ(placed, row.row) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                   << placed.height();
        for (const char *name : { "tourPrevious", "tourNext" }) {
            QQuickItem *button = find(QLatin1String(name));
            ASSERT_TRUE(button) << name;
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_GE(button->width(), 180) << name;
            EXPECT_GE(button->height(), 50) << name;
        }
        // Closes the overlay before the next row of the table opens its own; the answer confirms
        // that it has ended.
        click(QStringLiteral("tourSkip"));
        ASSERT_TRUE(answer.has_value());
    }
}

// Wherever a step puts its skip button and its controller (past an edge,
// beyond the window, in a span too narrow for the buttons, on top of each
// other), every button is whole inside the window, clear of the others, and
// the controls keep their place from step to step.
TEST_F(TourOverlayView, EveryButtonStaysWholeAndApartWhereverTheStepPutsIt)
{
    // Stands for a side that the step does not set, which differs from 0: a side of 0 pins the box
    // to that edge.
    const std::optional<qreal> none;
    const struct
    {
        const char *name;
        TourBox skip;
        // A controller 200 in from the left leaves 420 - 200 = 220, too little for two buttons of
        // 180, so these rows force the layout to depart from the given sides.
        TourBox controller;
    } rows[] = {
        { "defaults", { 0, none, none, 0 }, { none, 0, none, none } },
        { "controller from the left, far in", { 0, none, none, 0 }, { none, 30, 200, none } },
        { "controller from the right, far in", { 0, none, none, 0 }, { none, 30, none, 200 } },
        { "controller in a narrow span", { 0, none, none, 0 }, { none, 30, 0, 200 } },
        { "controller below the window", { 0, none, none, 0 }, { 700, none, none, none } },
        { "controller past the bottom", { 0, none, none, 0 }, { none, -40, none, none } },
        { "controller above the window", { 0, none, none, 0 }, { none, 700, none, none } },
        { "skip past the corner", { -20, none, none, -20 }, { none, 0, none, none } },
        { "skip beyond the window", { 900, none, 900, none }, { none, 0, none, none } },
        { "skip on the controls", { none, 10, none, 30 }, { none, 0, none, none } },
        { "skip on the controls, at the top", { 10, none, none, 30 }, { 0, none, none, none } },
    };
    const QRectF window(QPointF(0, 0), harness.window()->size());
    // Gives the item's box in window coordinates, or nothing if the button is not found, as can
    // happen with the previous button on the first step.
    const auto placed = [this](const char *name) -> std::optional<QRectF> {
        QQuickItem *item = find(QLatin1String(name));
        if (!item)
            return std::nullopt;
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QList<TourStep> steps;
        for (int i = 0; i < 3; ++i) {
            TourStep step;
            step.media = QStringLiteral("http://127.0.0.1:1/step%1.png").arg(i);
            step.skip = row.skip;
            step.controller = row.controller;
            steps << step;
        }
        TourOverlayState *state = show(steps);
        // Kept apart from secondNext because the next button stands alone on the first step and
        // may have another width or left edge there. Its top must match from the first step on,
        // its whole box from the second.
        std::optional<QRectF> firstNext;
        std::optional<QRectF> secondNext;
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            QmlHarness::settle(30);
            QList<std::pair<const char *, QRectF>> boxes;
            for (const char *name : { "tourSkip", "tourPrevious", "tourNext" }) {
                const std::optional<QRectF> box = placed(name);
                if (!box)
                    continue;
                boxes << std::pair(name, *box);
                EXPECT_TRUE(window.contains(*box)) << name << " at " << box->x() << "," << box->y() << " "
                                                   << box->width() << "x" << box->height();
                // An empty rectangle does not intersect anything, so a collapsed button would slip
                // through the overlap check below.
                EXPECT_GT(box->width(), 0) << name;
                EXPECT_GT(box->height(), 0) << name;
            }
            // Compares each pair once. Boxes that merely share an edge do not count as
            // overlapping, so buttons may touch.
            for (qsizetype a = 0; a < boxes.size(); ++a)
                for (qsizetype b = a + 1; b < boxes.size(); ++b)
                    EXPECT_FALSE(boxes[a].second.intersects(boxes[b].second))
                        << boxes[a].first << " and " << boxes[b].first << " overlap";
            const std::optional<QRectF> next = placed("tourNext");
            ASSERT_TRUE(next);
            EXPECT_GE(next->width(), 180);
            EXPECT_GE(next->height(), 50);
            if (step == 0)
                firstNext = next;
            else if (!secondNext)
                secondNext = next;
            else
                EXPECT_EQ(*next, *secondNext) << "the next button moved between steps";
            if (firstNext)
                EXPECT_EQ(next->top(), firstNext->top()) << "the row moved between steps";
            // The loop stays on the last step after measuring it, so that the skip button is still
            // there to close the overlay.
            if (step < 2)
                state->next();
        }
        click(QStringLiteral("tourSkip"));
        ASSERT_TRUE(answer.has_value());
    }
}

} // namespace
