/*
 * Feeds markup, style overrides and links to the HTML text helpers and compares the strings, maps
 * and flags that come back, with one alert also laid out by a QTextDocument. Rewriting and style
 * sheets depend on the brand passed in, so two themes are picked once and shared by the tests. The
 * launcher and the configuration are global state: the tests that change them restore them as
 * their last step.
 */
#include "api/config_consts.h"
#include "core/helpers.h"
#include "platform/url_launcher.h"
#include "shell/controls/html_text.h"
#include "shell/controls/html_text_support.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/shell_test_print.h"
#include "tests/support/test_app_graph.h"

#include <QList>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Picked while the program's statics are initialised, so pick() has to work before an application
// object or a test exists. The tests dereference both results without a check.
const auto kMain = BrandTheme::pick(QStringLiteral("korvinet"));
const auto kSibling = BrandTheme::pick(QStringLiteral("tesmo"));

TEST(HtmlRewrite, Cases)
{
    struct Case
    {
        const char *name;
        QString in;
        QString out;
    };
    // Outputs are compared whole, so attribute order and quoting count too. The hidden block holds
    // a nested div: if the inner end tag ended the hiding, the paragraph with "deep" would show up
    // between a and b. In the d-none-ish row the hidden class has to match as a whole name, not as
    // a prefix.
    const Case cases[] = {
        { "plain stays", QStringLiteral("<p>Hello <b>you</b></p>"),
            QStringLiteral("<p>Hello <b>you</b></p>") },
        { "hidden block dropped with its content",
            QStringLiteral("<p>a</p><div class=\"x d-none\"><div>in</div><p>deep</p></div><p>b</p>"),
            QStringLiteral("<p>a</p><p>b</p>") },
        { "hidden inline element", QStringLiteral("keep <span class='d-none'>gone</span>this"),
            QStringLiteral("keep this") },
        { "class name that only contains d-none stays", QStringLiteral("<span class=\"d-none-ish\">x</span>"),
            QStringLiteral("<span class=\"d-none-ish\">x</span>") },
        { "scripts and styles dropped", QStringLiteral("a<script>alert(1)</script><style>p{}</style>b"),
            QStringLiteral("ab") },
        { "event handlers dropped", QStringLiteral("<a href=\"https://x.test\" onclick=\"go()\">x</a>"),
            QStringLiteral("<a href=\"https://x.test\">x</a>") },
        { "unclosed element closed at the end", QStringLiteral("<b>bold"), QStringLiteral("<b>bold</b>") },
        { "stray end tag dropped", QStringLiteral("a</div>b"), QStringLiteral("ab") },
        { "empty image source renders nothing", QStringLiteral("x<img src=\"\">y"), QStringLiteral("xy") },
        { "local and inline images are not loaded",
            QStringLiteral("<img src=\"file:///etc/passwd\"><img src=\"data:image/png;base64,AA\"><img "
                           "src=\"qrc:/a.png\">"),
            QString() },
        { "network image through the cache",
            QStringLiteral("<img src=\"https://127.0.0.1/a.png\" width=\"20\">"),
            QStringLiteral(
                "<img src=\"image://netimage/https%3A%2F%2F127.0.0.1%2Fa.png\" style=\"vertical-align: "
                "bottom\" width=\"20\">") },
        { "lone less-than is text", QStringLiteral("1 < 2"), QStringLiteral("1 < 2") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlText::rewrite(c.in, *kMain), c.out);
    }
}

TEST(HtmlRewrite, AlertsBecomeOneCellTables)
{
    struct Case
    {
        QString classes;
        QString text, background, border;
    };
    // The warning row names its classes in reverse order, so the lookup must not depend on alert
    // coming first.
    const Case cases[] = {
        { QStringLiteral("alert alert-success"), QStringLiteral("#005300"), QStringLiteral("#cce8cc"),
            QStringLiteral("#b3dcb3") },
        { QStringLiteral("alert alert-info"), QStringLiteral("#055160"), QStringLiteral("#cff4fc"),
            QStringLiteral("#b6effb") },
        { QStringLiteral("alert-warning alert"), QStringLiteral("#664d03"), QStringLiteral("#fff3cd"),
            QStringLiteral("#ffecb5") },
        { QStringLiteral("alert alert-danger"), QStringLiteral("#842029"), QStringLiteral("#f8d7da"),
            QStringLiteral("#f5c2c7") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.classes.toStdString());
        // The bold text checks that inner markup survives inside the cell, and the trailing word
        // checks that the cell and table close where the div ended, leaving later text outside.
        const QString out = HtmlText::rewrite(
            QStringLiteral("<div class=\"%1\">Heads <b>up</b></div>after").arg(c.classes), *kMain);
        EXPECT_TRUE(out.startsWith(QLatin1String("<table "))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("border-color: ") + c.border));
        EXPECT_TRUE(out.contains(QStringLiteral("background-color: ") + c.background));
        EXPECT_TRUE(out.contains(
            QStringLiteral("<td style=\"color: ") + c.text + QStringLiteral("\">Heads <b>up</b>")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("</td></tr></table>"))) << out.toStdString();
        // The text after the alert has to follow an end of paragraph, not the table's own end tag
        // directly.
        EXPECT_TRUE(out.endsWith(QLatin1String("</p>after"))) << out.toStdString();
    }
    // A plain alert takes the brand's colours.
    const QString plain = HtmlText::rewrite(QStringLiteral("<div class=\"alert\">x</div>"), *kSibling);
    EXPECT_TRUE(plain.contains(QStringLiteral("border-color: #f8b500"))) << plain.toStdString();

    // Qt's renderer really draws it as one table with one cell.
    QTextDocument doc;
    // Uses prepare() instead of rewrite() because the result goes straight into a document. A
    // table adds line breaks around its cell in the plain text, hence the trimming.
    doc.setHtml(HtmlText::prepare(QStringLiteral("<div class=\"alert alert-info\">x</div>"), *kMain));
    EXPECT_EQ(doc.toPlainText().trimmed(), QStringLiteral("x"));
}

TEST(HtmlRewrite, StyleSheetBodyMergesOverrides)
{
    const QString base = HtmlText::styleSheet(*kMain);
    // Pins the complete body rule, order of properties included; the next check shows that the
    // text colour comes from the brand.
    EXPECT_TRUE(base.contains(QStringLiteral("body { line-height: 138%; color: #ffffff; margin: 0 }")))
        << base.toStdString();
    EXPECT_TRUE(HtmlText::styleSheet(*kSibling).contains(QStringLiteral("color: #000000")));
    EXPECT_TRUE(base.contains(QStringLiteral("a { color: #0eba6c }")));
    EXPECT_TRUE(base.contains(QStringLiteral(".d-none { display: none }")));

    // Only the font size is given: line height and colour stay; headings
    // scale from it.
    const QString sized = HtmlText::styleSheet(*kMain,
        { { QStringLiteral("body"),
            QVariantMap { { QStringLiteral("font-size"), QStringLiteral("20px") } } } });
    EXPECT_TRUE(sized.contains(
        QStringLiteral("body { line-height: 138%; color: #ffffff; margin: 0; font-size: 20px }")))
        << sized.toStdString();
    // Heading sizes are derived from the body size: 20px times 1.4 gives 28px.
    EXPECT_TRUE(sized.contains(QStringLiteral(".h1, h1 { font-size: 28px }")));

    // Another selector replaces the built-in entry; values cannot break out.
    const QString replaced = HtmlText::styleSheet(*kMain,
        { { QStringLiteral("a"), QVariantMap { { QStringLiteral("color"), QStringLiteral("red") } } },
            { QStringLiteral("p"), QStringLiteral("color: blue } body { display: none") } });
    EXPECT_TRUE(replaced.contains(QStringLiteral("a { color: red }")));
    EXPECT_FALSE(replaced.contains(QStringLiteral("a { color: #0eba6c }")));
    EXPECT_FALSE(replaced.contains(QStringLiteral("display: none }\nbody")));
    // The value given for p holds a closing brace and a new body rule. Copied as it is, it would
    // end the p rule early and hide the whole text.
    EXPECT_FALSE(replaced.contains(QStringLiteral("body { display")));
}

TEST(HtmlRewrite, BodyStyleWinsOverTheBodyOverride)
{
    // The entry for a is there to show that merging a body style leaves other selectors alone.
    const QVariantMap overrides = {
        { QStringLiteral("body"),
            QVariantMap { { QStringLiteral("color"), QStringLiteral("#112233") },
                { QStringLiteral("font-size"), QStringLiteral("12px") } } },
        { QStringLiteral("a"), QVariantMap { { QStringLiteral("color"), QStringLiteral("red") } } },
    };
    // The two inputs are followed by the expected body entry. With an override of #112233 and 12px
    // and a body style of 16px, the result is #112233 and 16px: the merge goes property by
    // property. The last row gives the override as declaration text, which has to be split into
    // properties first, so that margin 0 can replace 2px while the colour stays.
    const struct
    {
        const char *name;
        QVariantMap overrides, bodyStyle, body;
    } cases[] = {
        { "nothing given", {}, {}, {} },
        { "body style alone", {}, { { QStringLiteral("font-size"), QStringLiteral("16px") } },
            { { QStringLiteral("font-size"), QStringLiteral("16px") } } },
        { "override alone", overrides, {}, overrides.value(QStringLiteral("body")).toMap() },
        { "body style wins, the rest of the override stays", overrides,
            { { QStringLiteral("font-size"), QStringLiteral("16px") } },
            { { QStringLiteral("color"), QStringLiteral("#112233") },
                { QStringLiteral("font-size"), QStringLiteral("16px") } } },
        { "override body as declarations",
            { { QStringLiteral("body"), QStringLiteral("color: #445566; margin: 2px") } },
            { { QStringLiteral("margin"), QStringLiteral("0") } },
            { { QStringLiteral("color"), QStringLiteral("#445566") },
                { QStringLiteral("margin"), QStringLiteral("0") } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap merged = HtmlText::mergeOverrides(c.overrides, c.bodyStyle);
        // A missing body entry and an empty one both read as an empty map here, so the first row
        // accepts either.
        EXPECT_EQ(merged.value(QStringLiteral("body")).toMap(), c.body);
        for (auto it = c.overrides.constBegin(); it != c.overrides.constEnd(); ++it) {
            if (it.key() != QLatin1String("body"))
                EXPECT_EQ(merged.value(it.key()), it.value());
        }
    }
}

// Keeps the addresses instead of opening them. It reports success each time, so a false result
// from openLink() can't stem from the launcher.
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

TEST(HtmlRewrite, OnlyWebAndMailLinksOpen)
{
    RecordingLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    HtmlTextSupport support(nullptr);
    // The accepted rows show that a port, a query and a mail address don't get in the way. The
    // last row has a permitted scheme but no host, so checking the scheme alone is not enough.
    const struct
    {
        const char *link;
        bool opens;
    } links[] = {
        { "https://127.0.0.1/help", true },
        { "http://127.0.0.1:8080/a?b=c", true },
        { "mailto:support@example.invalid", true },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "korvinet://store", false },
        { "", false },
        { "https://", false },
    };
    for (const auto &l : links) {
        SCOPED_TRACE(l.link);
        EXPECT_EQ(support.openLink(QString::fromLatin1(l.link)), l.opens);
    }
    // Three rows are expected to open. The count also catches a link that is reported as refused
    // but was launched all the same.
    EXPECT_EQ(launcher.opened.size(), 3);
    // The launcher is a local object, so its pointer has to be withdrawn before the function ends.
    UrlLauncher::setInstance(nullptr);
}

TEST(HtmlRewrite, EmptyDetectionPatternMeansPlainText)
{
    TestAppGraph graph;
    graph.build();
    HtmlTextSupport support(nullptr);
    // Establishes that the pattern in force recognises this markup, so the later false result
    // comes from emptying it.
    EXPECT_TRUE(support.looksLikeHtml(QStringLiteral("<b>x</b>")));
    // As a regular expression an empty pattern matches any text, which would turn each string into
    // HTML; the empty value therefore needs its own branch in looksLikeHtml().
    ConfigConsts::set(QStringLiteral("html_check_regex"), QString());
    EXPECT_FALSE(support.looksLikeHtml(QStringLiteral("<b>x</b>")));
    ConfigConsts::resetForTests();
}

} // namespace

TEST(HtmlRewrite, FactorsNoTextCanUseAreLeftAsWritten)
{
    // Rounding 1e300 to an integer would overflow; the value passes through
    // untouched and Qt ignores it.
    const QString sheet = HtmlText::styleSheet(*kMain,
        { { QStringLiteral("body"),
            QVariantMap { { QStringLiteral("line-height"), QStringLiteral("1e300") },
                { QStringLiteral("font-size"), QStringLiteral("1e300em") } } } });
    // 1e300 is a valid finite double, so parsing it succeeds; the range has to be checked before
    // the conversion to an integer, which is undefined in C++ for a value that doesn't fit.
    EXPECT_TRUE(sheet.contains(QStringLiteral("line-height: 1e300"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: 1e300em"))) << sheet.toStdString();
}

TEST(HtmlRewrite, ProductsNoIntegerCanHoldAreLeftAsWritten)
{
    // A huge base size times a small factor overflows as surely as a huge factor.
    const struct
    {
        const char *bodySize;
        const char *headingSize;
        const char *expected;
    } rows[] = {
        { "1e300px", "2em", "h1 { font-size: 2em }" },
        // A size below zero is no size: the base stays 16.
        { "-1e300px", "2em", "h1 { font-size: 32px }" },
        { "10px", "2em", "h1 { font-size: 20px }" },
    };
    // The heading's em is multiplied by the body size: 10px times 2 gives 20px. With -1e300px the
    // default applies, and 16 times 2 gives 32px. With 1e300px the product 2e300 is still a finite
    // double but fits no integer, so the heading keeps 2em.
    for (const auto &row : rows) {
        const QString sheet = HtmlText::styleSheet(*kMain,
            { { QStringLiteral("body"),
                  QVariantMap { { QStringLiteral("font-size"), QString::fromLatin1(row.bodySize) } } },
                { QStringLiteral("h1"),
                    QVariantMap {
                        { QStringLiteral("font-size"), QString::fromLatin1(row.headingSize) } } } });
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(row.expected))) << row.bodySize << "\n"
                                                                       << sheet.toStdString();
    }
}
