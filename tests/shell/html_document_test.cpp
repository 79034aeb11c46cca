/*
 * Builds HtmlDocument objects from markup and looks at the finished text document: font sizes,
 * block margins, painted pixels and loaded pictures. A common helper builds and lays out at a
 * fixed width, because line heights and drawing depend on the layout. Others then find a block by
 * its text or collect the names of the pictures left in the document. Picture tests run small
 * local servers and wait until no picture is pending before they judge the result.
 */
#include "shell/controls/html_document.h"
#include "shell/controls/html_text.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/html_image_server.h"
#include "tests/shell/shell_test_print.h"
#include "tests/support/task_wait.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Picked by name, so the tests do not depend on the app id that is set in the process.
const auto kMain = BrandTheme::pick(QStringLiteral("korvinet"));

QFont viewFont()
{
    QFont font(brandFontFamily());
    // The base for the heading sizes expected below when no body size is given.
    font.setPixelSize(16);
    return font;
}

// Built as the view builds it: its font, its merge of the overrides.
void build(HtmlDocument &doc, const QString &html, const QVariantMap &bodyStyle = {})
{
    doc.build(html, *kMain, HtmlText::mergeOverrides({}, bodyStyle), viewFont());
    // Fixes where lines wrap and how far the alert backgrounds reach: the sample at x = 390 needs
    // this width of 400.
    doc.setTextWidth(400);
    doc.size(); // lays it out
}

// The whole text has to match, so H1 does not find the block "H1 small". With no match the
// returned block is invalid.
QTextBlock blockWithText(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.text() == text)
            return block;
    }
    return {};
}

QStringList imageNames(const QTextDocument &doc)
{
    QStringList names;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A text document keeps a picture as a character with an image format, whose name is
            // the key used later to look the picture up. A picture taken out of the document
            // leaves no such fragment.
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names << format.toImageFormat().name();
        }
    }
    return names;
}

TEST(HtmlDocument, HeadingsTakeTheStyleSheetSizes)
{
    const QString html
        = QStringLiteral("<h1>H1</h1><h2>H2</h2><h3>H3</h3><h4>H4</h4><h5>H5</h5><h6>H6</h6>"
                         "<p class=\"h2\">P2</p><h1>H1 <font size=\"1\">small</font></h1><p>P</p>");
    // Sizes grow with the body size: h1 is 22 for 16 and 28 for 20, about 1.4 times in both, while
    // h6 equals the body size. An empty body leaves the size of viewFont in force.
    const struct
    {
        const char *body;
        int sizes[7]; // h1 .. h6, then the paragraph of class "h2"
    } cases[] = {
        { "", { 22, 21, 21, 20, 20, 16, 21 } },
        { "20px", { 28, 27, 26, 26, 25, 20, 27 } },
    };
    const char *const names[] = { "H1", "H2", "H3", "H4", "H5", "H6", "P2" };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        HtmlDocument doc;
        QVariantMap body;
        if (*c.body)
            body.insert(QStringLiteral("font-size"), QString::fromLatin1(c.body));
        build(doc, html, body);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(names[i]);
            const QTextBlock block = blockWithText(doc, QString::fromLatin1(names[i]));
            ASSERT_TRUE(block.isValid());
            EXPECT_EQ(block.begin().fragment().charFormat().font().pixelSize(), c.sizes[i]);
        }
        // The laid-out lines follow: a heading line is as much taller than a
        // paragraph line as its font is larger.
        const QTextBlock h1 = blockWithText(doc, QStringLiteral("H1"));
        const QTextBlock p = blockWithText(doc, QStringLiteral("P"));
        // The body size of this case, 20 or 16 in spite of the name. For h1 the expected ratios
        // are 22 / 16 = 1.375 and 28 / 20 = 1.4; the tolerance leaves room for rounded line
        // heights.
        const qreal body16 = *c.body ? 20 : 16;
        EXPECT_NEAR(
            h1.layout()->lineAt(0).height() / p.layout()->lineAt(0).height(), c.sizes[0] / body16, 0.12);
    }
    // A size the markup sets inside a heading stays.
    HtmlDocument doc;
    build(doc, html);
    const QTextBlock mixed = blockWithText(doc, QStringLiteral("H1 small"));
    ASSERT_TRUE(mixed.isValid());
    // Starts above the sizes in the block, so the smallest fragment wins; the small text has to
    // stay below 16 although the heading is 22.
    int smallest = 100;
    for (auto it = mixed.begin(); !it.atEnd(); ++it)
        smallest = qMin(smallest, it.fragment().charFormat().font().pixelSize());
    EXPECT_LT(smallest, 16);
}

TEST(HtmlDocument, RowChildrenKeepTheirSpaceBelow)
{
    HtmlDocument doc;
    build(doc, QStringLiteral("<div class=\"row\"><p>r1</p><div>r2</div></div><p>after</p>"));
    // A p and a div inside the row both get the margin, and the paragraph after them shows that it
    // does not spread past the row.
    EXPECT_GE(blockWithText(doc, QStringLiteral("r1")).blockFormat().bottomMargin(), 30);
    EXPECT_GE(blockWithText(doc, QStringLiteral("r2")).blockFormat().bottomMargin(), 30);
    EXPECT_LT(blockWithText(doc, QStringLiteral("after")).blockFormat().bottomMargin(), 30);
}

QImage draw(const HtmlDocument &doc)
{
    // An empty document size would give a null image, which the caller checks. The transparent
    // fill means that a colour found later was painted by the document.
    QImage image(doc.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, 0), doc.size());
    doc.documentLayout()->draw(&painter, context);
    return image;
}

TEST(HtmlDocument, AlertsPaintTheirBackground)
{
    const struct
    {
        const char *classes;
        QColor background;
    } cases[] = {
        { "alert alert-info", QColor(0xcf, 0xf4, 0xfc) },
        { "alert alert-danger", QColor(0xf8, 0xd7, 0xda) },
        { "alert", BrandTheme::themeData(*kMain).primaryLight },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.classes);
        HtmlDocument doc;
        build(doc,
            QStringLiteral("<div class=\"%1\">Heads up, a longer line of text</div>")
                .arg(QString::fromLatin1(c.classes)));
        const QImage image = draw(doc);
        ASSERT_FALSE(image.isNull());
        // Inside the padding, left of the text and right of it.
        EXPECT_EQ(image.pixelColor(8, 8).name(), c.background.name());
        EXPECT_EQ(image.pixelColor(390, 20).name(), c.background.name());
    }
}

TEST(HtmlDocument, PicturesOnlyFromListedHostsThroughTheCache)
{
    ImageServer listed(QHostAddress(QHostAddress::LocalHost), QSize(40, 30));
    ImageServer unlisted(QHostAddress(QStringLiteral("127.0.0.2")));
    // If the second address could not be bound, its zero requests would prove nothing.
    ASSERT_TRUE(unlisted.listening());
    const QString localPicture = QStringLiteral(KORV_SOURCE_DIR "/assets/images/icon.png");
    const struct
    {
        const char *name;
        // In the unclosed cases the quote opened by alt is not closed, so the tag has no proper
        // end; the host rule must hold for such markup too.
        QString markup;
        int listedRequests;
        bool shown;
    } cases[] = {
        { "listed host", QStringLiteral("<p>a <img src=\"%1\"></p>").arg(listed.url("/one.png")), 1, true },
        { "listed host, unclosed attribute",
            QStringLiteral("<p>a</p><img src=\"%1\" alt='x>").arg(listed.url("/two.png")), 1, true },
        { "unlisted host", QStringLiteral("<p>a <img src=\"%1\"></p>").arg(unlisted.url("/a.png")), 0,
            false },
        { "unlisted host, unclosed attribute",
            QStringLiteral("<p>a</p><img src=\"%1\" alt='x>").arg(unlisted.url("/b.png")), 0, false },
        { "local file, unclosed attribute",
            QStringLiteral("<p>a</p><img src=\"file://%1\" alt='x>").arg(localPicture), 0, false },
        { "relative path, unclosed attribute",
            QStringLiteral("<p>a</p><img src=\"%1\" alt='x>").arg(localPicture), 0, false },
        { "inline data, unclosed attribute",
            QStringLiteral("<p>a</p><img src=\"data:image/png;base64,iVBORw0KGgo=\" alt='x>"), 0, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on over the cases, so the difference is what counts. The two listed
        // cases use different paths, and each has to cause one new request.
        const int before = listed.requests;
        HtmlDocument doc;
        build(doc, c.markup);
        EXPECT_TRUE(waitUntil([&] { return doc.pendingImages() == 0; }, 3000));
        EXPECT_EQ(listed.requests - before, c.listedRequests);
        const QStringList names = imageNames(doc);
        if (c.shown) {
            ASSERT_EQ(names.size(), 1);
            const QVariant picture = doc.resource(QTextDocument::ImageResource, QUrl(names.first()));
            EXPECT_EQ(qvariant_cast<QImage>(picture).size(), QSize(40, 30));
        } else {
            EXPECT_TRUE(names.isEmpty()) << names.join(QLatin1Char(' ')).toStdString();
        }
    }
    EXPECT_EQ(unlisted.requests, 0);

    // Nothing the document is asked for is read from the disk or the markup.
    HtmlDocument doc;
    // The markup names no picture, so even the listed address, which was served in the first case
    // above, has to give nothing here.
    build(doc, QStringLiteral("<p>x</p>"));
    for (const QUrl &url : { QUrl::fromLocalFile(localPicture), QUrl(localPicture),
             QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")), QUrl(listed.url("/one.png")) }) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, url).isValid());
        EXPECT_FALSE(doc.resource(QTextDocument::StyleSheetResource, url).isValid());
    }
}

TEST(HtmlDocument, AFailedPictureTakesNoRoom)
{
    ImageServer listed;
    listed.missing << "/missing.png";
    listed.garbage << "/garbage.png";
    HtmlDocument reference;
    build(reference, QStringLiteral("<p>a</p><p>b</p>"));
    for (const QString &src : { listed.url("/missing.png"), listed.url("/garbage.png"),
             QStringLiteral("http://127.0.0.2:9/x.png") }) {
        SCOPED_TRACE(src.toStdString());
        HtmlDocument doc;
        // With width and height given, a picture box left in the document would take 200 by 150
        // and make it taller than the reference.
        build(doc, QStringLiteral("<p>a<img src=\"%1\" width=\"200\" height=\"150\"></p><p>b</p>").arg(src));
        ASSERT_TRUE(waitUntil([&] { return doc.pendingImages() == 0; }, 3000));
        EXPECT_TRUE(imageNames(doc).isEmpty());
        EXPECT_EQ(doc.size(), reference.size());
    }
}

} // namespace
