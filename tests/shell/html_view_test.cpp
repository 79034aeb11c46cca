/*
 * Shows HtmlText items in a real window and checks what they draw, request, paint and open.
 * Layout, loading and painting happen after a property is set, so tests wait for a condition where
 * a change is due and let a fixed time pass where nothing may happen. The fixture gathers warnings
 * throughout, and its teardown fails a test if one of them mentions threads. Its two servers sit
 * on different loopback addresses, one that texts may load from and one that they may not.
 */
#include "core/app_values.h"
#include "platform/url_launcher.h"
#include "shell/controls/html_document.h"
#include "shell/controls/html_text_view.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/html_image_server.h"
#include "tests/shell/shell_test_print.h"
#include "tests/support/qml_harness.h"
#include "tests/support/task_wait.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Every warning of any kind, from any thread, while alive.
class AllWarnings
{
public:
    // The pointer is set before the handler goes in, so the first message already finds its
    // collector. There is one such pointer, so two collectors must not be alive together.
    AllWarnings()
    {
        s_active = this;
        m_previous = qInstallMessageHandler(&AllWarnings::handler);
    }
    // Reverse order of the constructor: the old handler is back before the pointer is cleared.
    ~AllWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    // Returns a filtered copy, so the caller can read it after the lock is gone while other
    // threads go on adding messages.
    QStringList matching(const QString &part) const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages.filter(part, Qt::CaseInsensitive);
    }

private:
    // Static because Qt takes a plain function pointer; the object is reached through s_active.
    // The lock ends before the printing, and debug and info messages are printed but not kept.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_active && type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&s_active->m_mutex);
            s_active->m_messages << message;
        }
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    static inline AllWarnings *s_active = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

class HtmlView : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A view must never touch its objects from the render thread.
        EXPECT_TRUE(warnings.matching(QStringLiteral("thread")).isEmpty())
            << warnings.matching(QStringLiteral("thread")).join(QLatin1Char('\n')).toStdString();
    }
    // Returns the inner HtmlText, or null when the QML fails to load; callers then report the
    // harness's errors.
    QQuickItem *show(const QString &html)
    {
        // One view on screen at a time.
        if (m_shown)
            m_shown->setVisible(false);
        // The text starts empty and is set as a property afterwards, so markup with quotes needs
        // no escaping inside the QML source.
        QObject *object = harness.createFromText(
            "import QtQuick\nimport Korvinet\nItem { width: 400; height: 700; property alias view: view\n"
            "HtmlText { id: view; html: \"\" } }\n");
        m_shown = qobject_cast<QQuickItem *>(object);
        auto *view = object ? qvariant_cast<QQuickItem *>(object->property("view")) : nullptr;
        if (view)
            view->setProperty("html", html);
        return view;
    }
    // Grabbing the window renders it first, so the count reflects the current scene and not an
    // older frame.
    int redPixels()
    {
        const QImage shot = harness.window()->grabWindow();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Thresholds instead of an exact match let slightly blended red count. White text
                // fails on green and blue, black text fails on red.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    ++count;
            }
        }
        return count;
    }

    // Declared first, so it is built before the harness and also catches warnings from the
    // harness's start.
    AllWarnings warnings;
    QmlHarness harness;
    QQuickItem *m_shown = nullptr;
    ImageServer listed { QHostAddress(QHostAddress::LocalHost), QSize(40, 30) };
    // Loopback too, but not a host server texts may name.
    ImageServer unlisted { QHostAddress(QStringLiteral("127.0.0.2")), QSize(40, 30) };
};

TEST_F(HtmlView, ImagesComeOnlyFromListedHosts)
{
    ASSERT_TRUE(unlisted.listening());
    const struct
    {
        const char *name;
        const char *markup; // %1: the picture's address
        bool fromListed;
        int requests;
    } cases[] = {
        // An unclosed quote hides the tag from a tag pattern, not from Qt.
        { "unclosed attribute, unlisted host", "<p>a</p><img src=\"%1\" alt='x>", false, 0 },
        { "unclosed attribute, listed host", "<p>a</p><img src=\"%1\" alt='x>", true, 1 },
        { "well-formed, unlisted host", "<p>a <img src=\"%1\"></p>", false, 0 },
        { "table background, unlisted host", "<table background=\"%1\"><tr><td>x</td></tr></table>", false,
            0 },
        { "cell background, unlisted host", "<table><tr><td background=\"%1\">x</td></tr></table>", false,
            0 },
        { "style sheet link, unlisted host", "<link rel=\"stylesheet\" href=\"%1\"><p>x</p>", false, 0 },
    };
    // Gives each case its own path, /case1.png, /case2.png and so on, so a picture cached for one
    // case can't answer for another.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageServer &server = c.fromListed ? listed : unlisted;
        // The servers live as long as the test and serve several cases, so a case is judged by the
        // difference, not the total.
        const int before = server.requests;
        const QString url = server.url(QStringLiteral("/case%1.png").arg(++n));
        QQuickItem *view = show(QString::fromLatin1(c.markup).arg(url));
        ASSERT_TRUE(view) << harness.lastErrors().toStdString();
        if (c.requests > 0) {
            EXPECT_TRUE(waitUntil([&] { return server.requests > before && redPixels() > 0; }, 3000));
        } else {
            // There is no event to wait for when nothing should load, so the test gives a
            // forbidden request time to show up before it looks.
            settle(400);
            EXPECT_EQ(redPixels(), 0);
        }
        // The exact difference also catches a picture that was asked for twice.
        EXPECT_EQ(server.requests - before, c.requests);
    }
}

TEST_F(HtmlView, AFailedImageLeavesNoHole)
{
    listed.missing << "/missing.png";
    listed.garbage << "/garbage.png";
    // The same two paragraphs without a picture give the height that the failed pictures must fall
    // back to.
    QQuickItem *reference = show(QStringLiteral("<p>a</p><p>b</p>"));
    ASSERT_TRUE(reference) << harness.lastErrors().toStdString();
    settle(50);
    const qreal expected = reference->implicitHeight();
    // Without this guard, views that were never laid out would all have height 0 and compare as
    // equal.
    ASSERT_GT(expected, 0);
    for (const QString &src : { listed.url(QStringLiteral("/missing.png")),
             listed.url(QStringLiteral("/garbage.png")), unlisted.url(QStringLiteral("/away.png")) }) {
        SCOPED_TRACE(src.toStdString());
        QQuickItem *view
            = show(QStringLiteral("<p>a<img src=\"%1\" width=\"200\" height=\"150\"></p><p>b</p>").arg(src));
        ASSERT_TRUE(view);
        // The markup declares a height of 150, so a space kept for the picture would miss the
        // reference by far more than the pixel allowed. The wait is needed because a failure is
        // known only after the answer has arrived.
        EXPECT_TRUE(waitUntil([&] { return qAbs(view->implicitHeight() - expected) < 1; }, 3000))
            << view->implicitHeight() << " vs " << expected;
    }
    EXPECT_EQ(unlisted.requests, 0);
}

// Markup that asks for a huge drawing: pictures of any declared size and a
// very long document cost no more than the part in view.
TEST_F(HtmlView, HugePicturesAndLongTextsCostOnlyWhatIsInView)
{
    // A device pixel ratio of 2 doubles both directions, so a band has 2 times 2, or 4, times the
    // pixels; that is one of the two factors of four.
    const qsizetype bandBytes = qsizetype(420 * HtmlTextView::kBandHeight * 4 * 4); // dpr up to 2
    const struct
    {
        const char *name;
        QString markup;
        // The factor 1.5 leaves room above the line height of 1.38. For the wide picture, a 40 by
        // 30 shape shrunk to a width of 400 is 300 high, which gives a limit of 450. The line
        // break row is free to be tall, so its 1e9 is no real limit.
        qreal maxHeight;
    } cases[] = {
        { "tall picture",
            QStringLiteral("<p>a</p><img src=\"%1\" height=\"200000\"><p>b</p>").arg(listed.url("/tall.png")),
            1.5 * (HtmlDocument::kMaxImageSide + 100) },
        { "huge picture",
            QStringLiteral("<img src=\"%1\" width=\"5000000\" height=\"5000000\">")
                .arg(listed.url("/huge.png")),
            1.5 * (HtmlDocument::kMaxImageSide + 100) },
        { "wide picture", QStringLiteral("<img src=\"%1\" width=\"100000\">").arg(listed.url("/wide.png")),
            1.5 * 300 },
        { "80 KB of line breaks",
            QStringLiteral("a") + QStringLiteral("<br>").repeated(20000) + QStringLiteral("z"), 1e9 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        // Started before the item exists, so the limit below covers creation, parsing, loading and
        // layout together.
        clock.start();
        // Owned by the harness; hidden when done, so one is on screen at a time.
        QObject *holder = harness.createFromText(
            "import QtQuick\nimport Korvinet\nItem { width: 400; height: 700; property alias view: view\n"
            "HtmlText { id: view; width: 400 } }\n");
        ASSERT_TRUE(holder) << harness.lastErrors().toStdString();
        auto *view = qvariant_cast<QQuickItem *>(holder->property("view"));
        // The same object seen twice: as an item for its QML properties and as the C++ class for
        // its document and paint figures.
        auto *item = qobject_cast<HtmlTextView *>(view);
        ASSERT_TRUE(item);
        view->setProperty("html", c.markup);
        EXPECT_TRUE(waitUntil([&] { return item->document().pendingImages() == 0; }, 3000));
        settle(50);
        EXPECT_LT(clock.elapsed(), 10000);
        // Lines are 1.38 times as high as what they hold.
        EXPECT_LE(view->implicitHeight(), c.maxHeight);
        // Qt keeps a picture in the document as a character with an image format, so walking the
        // fragments finds the size each picture was finally given, whatever the markup declared.
        for (QTextBlock block = item->document().begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    EXPECT_LE(format.toImageFormat().width(), 400);
                    EXPECT_LE(format.toImageFormat().height(), HtmlDocument::kMaxImageSide);
                }
            }
        }
        // Makes the upper limit below meaningful, since a view that painted nothing would meet it
        // too.
        EXPECT_GT(item->paintedBytes(), 0);
        // The window shows 720 px: at most the bands it touches and one beyond.
        EXPECT_LE(item->paintedBytes(), 3 * bandBytes);
        holder->setProperty("visible", false);
    }
}

// Scrolling a long text paints the part that comes into view.
TEST_F(HtmlView, ScrollingPaintsWhatComesIntoView)
{
    QObject *object = harness.createFromText(
        "import QtQuick\nimport Korvinet\nFlickable { width: 400; height: 700; clip: true; "
        "contentHeight: view.implicitHeight; property alias view: view\n"
        "HtmlText { id: view; width: 400 } }\n");
    ASSERT_TRUE(object) << harness.lastErrors().toStdString();
    auto *view = qvariant_cast<QQuickItem *>(object->property("view"));
    auto *item = qobject_cast<HtmlTextView *>(view);
    ASSERT_TRUE(item);
    view->setProperty(
        "html", QStringLiteral("top") + QStringLiteral("<br>").repeated(20000) + QStringLiteral("end"));
    settle(50);
    // Makes sure that the jump to 50000 further down lands inside the text.
    ASSERT_GT(view->implicitHeight(), 100000);
    EXPECT_TRUE(item->paintedArea().contains(QRectF(0, 0, 400, 700)));
    // The first screen is painted, yet the painted part ends within four bands although the text
    // is far longer.
    EXPECT_LT(item->paintedArea().bottom(), 4 * HtmlTextView::kBandHeight);
    // Jumps far down, to the very end and back near the top, so painting has to work in both
    // directions and not just for small steps.
    for (const qreal y : { 50000.0, view->implicitHeight() - 700, 1000.0 }) {
        SCOPED_TRACE(y);
        object->setProperty("contentY", y);
        // The document may end a fraction of a pixel above the item's end.
        const QRectF shown(0, y, 400, 699);
        EXPECT_TRUE(waitUntil([&] { return item->paintedArea().contains(shown); }, 2000))
            << item->paintedArea().top() << ".." << item->paintedArea().bottom();
        // The painted area has to move with the view: if it grew to join the old and new
        // positions, it would soon exceed four bands.
        EXPECT_LE(item->paintedArea().height(), 4 * HtmlTextView::kBandHeight);
    }
}

// Stands in for the system's launcher, so that a click in the test leaves an address in the list
// and opens nothing.
class RecordingLauncher : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

// Where the character at `position` of the block with `text` is drawn.
QPoint characterAt(QQuickItem *view, const QString &text, int position)
{
    const auto *item = qobject_cast<HtmlTextView *>(view);
    for (QTextBlock block = item->document().begin(); block.isValid(); block = block.next()) {
        if (block.text() != text)
            continue;
        // The line's coordinates are relative to its block's layout, and the layout's position is
        // relative to the document. Adding both and mapping to the scene gives the window position
        // that the mouse functions expect.
        const QTextLine line = block.layout()->lineForTextPosition(position);
        // Two pixels right of the character's left edge and halfway down the line, so the point
        // lies inside the glyph's cell and not on a border.
        const QPointF local(line.cursorToX(position) + 2, line.y() + line.height() / 2);
        return view->mapToScene(local + block.layout()->position()).toPoint();
    }
    // A null point tells the caller that no block has exactly this text.
    return {};
}

TEST_F(HtmlView, OnlyAPressAndReleaseOnALinkOpensIt)
{
    RecordingLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    const QString text = QStringLiteral("help here and plain after");
    QQuickItem *view
        = show(QStringLiteral("<p><a href=\"https://127.0.0.1/help\">help here</a> and plain after</p>"));
    ASSERT_TRUE(view);
    settle(50);
    // The link covers characters 0 to 8, "help here": position 1 is the e of help, and position 16
    // is the a of plain, well outside it.
    const QPoint onLink = characterAt(view, text, 1);
    const QPoint offLink = characterAt(view, text, 16);
    ASSERT_FALSE(onLink.isNull());

    QTest::mouseMove(harness.window(), onLink);
    EXPECT_TRUE(waitUntil(
        [&] { return view->property("hoveredLink").toString() == QLatin1String("https://127.0.0.1/help"); },
        1000));
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, onLink);
    settle(20);
    EXPECT_EQ(launcher.opened, QStringList { QStringLiteral("https://127.0.0.1/help") });

    QTest::mouseMove(harness.window(), offLink);
    // Waits for the hover to clear, which shows that the second point really is off the link
    // before it is clicked.
    EXPECT_TRUE(waitUntil([&] { return view->property("hoveredLink").toString().isEmpty(); }, 1000));
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, offLink);
    // Pressed on the link, released beside it: a drag, not a tap.
    QTest::mousePress(harness.window(), Qt::LeftButton, {}, onLink);
    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, offLink);
    settle(20);
    // Still the one launch from the first click, so neither the click on plain text nor the drag
    // added another.
    EXPECT_EQ(launcher.opened.size(), 1);
    UrlLauncher::setInstance(nullptr);
}

TEST_F(HtmlView, FollowsTheBrandAndTheBodyStyle)
{
    QQuickItem *view = show(QStringLiteral("<p>text</p>"));
    ASSERT_TRUE(view);
    // Reads the format of the first piece of text from the document instead of grabbing pixels.
    // The document is fetched anew on each call, so the lambda stays valid after the view rebuilds
    // its content.
    const auto colour = [view] {
        const auto &doc = qobject_cast<HtmlTextView *>(view)->document();
        return doc.begin().begin().fragment().charFormat().foreground().color().name();
    };
    const auto pixelSize = [view] {
        const auto &doc = qobject_cast<HtmlTextView *>(view)->document();
        return doc.begin().begin().fragment().charFormat().font().pixelSize();
    };
    // The id is set before the theme is reset, so that the theme picked next is the one for the
    // new id.
    AppValues::setAppId(QStringLiteral("korvinet"));
    resetBrandTheme();
    settle(20);
    EXPECT_EQ(colour(), QStringLiteral("#ffffff"));
    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    settle(20);
    EXPECT_EQ(colour(), QStringLiteral("#000000"));

    // The body style is laid over the overrides' body.
    view->setProperty("styleOverrides",
        QVariantMap { { QStringLiteral("body"),
            QVariantMap { { QStringLiteral("color"), QStringLiteral("#123456") },
                { QStringLiteral("font-size"), QStringLiteral("30px") } } } });
    // No settling here: the new colour has to be in the document as soon as the property is set.
    EXPECT_EQ(colour(), QStringLiteral("#123456"));
    EXPECT_EQ(pixelSize(), 30);
    view->setProperty("bodyStyle", QVariantMap { { QStringLiteral("font-size"), QStringLiteral("18px") } });
    // The body style names just the font size, so 18px replaces the override's 30px while its
    // colour #123456 stays.
    EXPECT_EQ(colour(), QStringLiteral("#123456"));
    EXPECT_EQ(pixelSize(), 18);
    // The id and the theme are global, so both are put back for later tests, again with the id
    // first.
    AppValues::resetForTests();
    resetBrandTheme();
}

} // namespace
