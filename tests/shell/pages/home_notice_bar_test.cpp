/*
 * Loads a HomeNoticeBar 420 wide from QML text and watches its running property and the x of its
 * text item. A line that fits must stay at 0, while a longer one moves left in whole points, and
 * only as long as the window is showing.
 */
#include "tests/support/page_test.h"

#include <QQuickWindow>

// The home notice bar moves its line only while it can be seen moving.
class HomeNoticeBar : public PageTest
{
protected:
    QQuickItem *bar(const QString &text)
    {
        auto *item = qobject_cast<QQuickItem *>(m_harness.createFromText(
            "import QtQuick\nimport Korvinet\nHomeNoticeBar { width: 420 }", { { "text", text } }));
        EXPECT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
        return item;
    }
    static bool running(QQuickItem *item) { return item->property("running").toBool(); }
    static qreal lineX(QQuickItem *item) { return findItem(item, QStringLiteral("homeNoticeText"))->x(); }
};

TEST_F(HomeNoticeBar, RunsOnlyWhenTheLineIsLongerThanTheBar)
{
    const struct
    {
        QString text;
        bool runs;
    } cases[] = {
        { QStringLiteral("Short notice"), false },
        { QStringLiteral("A notice far longer than the bar is wide, which has to run past to be read "
                         "from its first word to its last"),
            true },
    };
    // Each row builds its own bar, so a position reached by one text cannot affect the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QQuickItem *item = bar(c.text);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(running(item), c.runs);
        if (!c.runs) {
            // Gives a line that wrongly moves 200 ms to leave 0.
            m_harness.settle(200);
            EXPECT_EQ(lineX(item), 0) << "a line that fits stands still at the start";
        }
    }
}

TEST_F(HomeNoticeBar, MovesByWholePointsAndStopsWhileTheWindowIsHiddenOrMinimised)
{
    QQuickItem *item = bar(QString(200, QLatin1Char('x')));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(running(item));
    const qreal start = lineX(item);
    // Moving left lowers x, so any value below the start proves motion.
    ASSERT_TRUE(waitUntil([&] { return lineX(item) < start; }, 2000));
    // Compares x with its rounded self: -3 passes, -3.5 would not. No events run between the two
    // reads, so the line cannot move in the middle of the check.
    EXPECT_EQ(lineX(item), qRound(lineX(item)));

    QQuickWindow *window = m_harness.window();
    window->hide();
    EXPECT_TRUE(waitUntil([&] { return !running(item); }));
    window->show();
    EXPECT_TRUE(waitUntil([&] { return running(item); }));
    window->showMinimized();
    EXPECT_TRUE(waitUntil([&] { return !running(item); }));
    // Read only once running is false; an earlier reading could be out of date before the line
    // stopped.
    const qreal still = lineX(item);
    m_harness.settle(200);
    EXPECT_EQ(lineX(item), still);
    window->showNormal();
    EXPECT_TRUE(waitUntil([&] { return running(item); }));
}
