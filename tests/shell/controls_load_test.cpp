/*
 * Creates the shared QML views from short inline sources and checks that they load without
 * warnings and behave as a page expects. The parameterised suite runs each entry of the view table
 * for two brands and two languages, with a new harness each time. The other tests mostly use the
 * dialog fixture's window: they create a control, change a property or run an action, let the
 * event loop settle and then look at the visible items. Brand and language are process-wide, so a
 * brand change is followed by resetBrandTheme, and a test that changes them puts them back.
 */
#include "core/app_values.h"
#include "shell/controls/clipboard_notice.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"
#include "tests/shell/dialog_fixture.h"
#include "tests/shell/shell_test_print.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QCoroTask>

namespace {

class ControlsLoad : public ::testing::TestWithParam<const char *>
{
protected:
    // The dialogs among the views ask the graph's HTML pattern.
    void SetUp() override { m_graph.build(); }
    // Runs even when an ASSERT left the test body early, so a failed view cannot pass its brand or
    // language on to the next test. The values go back first because the theme is picked from
    // them.
    void TearDown() override
    {
        AppValues::resetForTests();
        resetBrandTheme();
    }

    TestAppGraph m_graph;
};

// Every shared view, as a page would place it.
const char *const kViews[] = {
    "Glyph { name: \"close\" }",
    "ErrorBadgeIcon {}",
    "WarningDialogIcon {}",
    "SuccessDialogIcon {}",
    "ErrorImage {}",
    "PlanIcon { kind: \"vip\" }",
    "PlanBadge { kind: \"regular\" }",
    "CrashErrorGlyph {}",
    "FutureAssetImage { pathTemplate: \"assets/images/themes/{{theme}}/loading.png\" }",
    "ArrowScrollView { width: 200; height: 100; Column { width: parent.width; Text { text: \"a\" } } }",
    "AppButton { text: \"Go\" }",
    "AppButton { text: \"Stop\"; kind: \"alert\"; enabled: false }",
    "PopupDialog { dialogState: PopupDialogState { title: \"T\"; message: \"<b>m</b>\"; closeButton: true } "
    "}",
    "AppDialog { dialogState: AppDialogState { title: \"T\"; contentTexts: [\"a\"] } }",
    "LoadingOverlayView { dialogState: LoadingOverlayViewState { message: \"Wait\" } }",
    "AppPage { titleText: \"Settings\"; Text { text: \"body\" } }",
    "SubmitButton { label: \"Sign in\" }",
    "ProgressRing { value: 0.4 }",
    "MenuGroup { MenuItemTile { title: \"One\"; leadingIcon: \"settings\"; trailingText: \"x\" } }",
    "BulletLinkRow { link: \"https://127.0.0.1/\" }",
    "SmallGlyph {}",
    "AppTextField { hint: \"E-mail\"; errorText: \"Wrong\"; grey: true }",
    "HtmlText { html: \"<div class='alert alert-info'>x</div><ul><li>a</li></ul>\" }",
    "BrandBackground {}",
    "DnsTestPanel { width: 360 }",
    "PortCheckButton {}",
    "PortCheckDialog { dialogState: PortCheckDialogState { report: \"1234: closed\\n9876: OPEN\" } }",
};

TEST_P(ControlsLoad, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            // Made before the harness, so that warnings raised while the engine loads the view are
            // caught as well as later ones.
            QmlWarningGuard guard;
            QmlHarness harness;
            QObject *object
                = harness.createFromText(QByteArray("import QtQuick\nimport Korvinet\n") + GetParam() + "\n");
            ASSERT_TRUE(object) << harness.lastErrors().toStdString();
            // Some bindings and loads finish only after creation; the wait lets their warnings
            // arrive before the guard is read.
            QmlHarness::settle(30);
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
}

// googletest wants unique names made of letters, digits and underscores. The lambda takes the text
// up to the first space and adds the index, so the two AppButton entries become AppButton_10 and
// AppButton_11. An entry must therefore start with a plain type name and a space.
INSTANTIATE_TEST_SUITE_P(
    Views, ControlsLoad, ::testing::ValuesIn(kViews), [](const ::testing::TestParamInfo<const char *> &info) {
        // The view's type name, numbered to keep names unique.
        const QString text = QString::fromLatin1(info.param);
        return text.section(QLatin1Char(' '), 0, 0).toStdString() + "_" + std::to_string(info.index);
    });

using Controls = DialogFixture;

// The viewport is 300 high. Content of 50 fits and shows no arrow; content of 1000 can scroll from
// 0 to 1000 - 300 = 700, and an arrow is expected only on a side where content is still hidden.
TEST_F(Controls, ArrowsShowOnlyWhereThereIsMore)
{
    QObject *shortView = harness.createFromText(
        "import QtQuick\nimport Korvinet\nArrowScrollView { width: 200; height: "
        "300; Column { width: parent.width; Rectangle { width: 10; height: 50 } } }\n");
    ASSERT_TRUE(shortView);
    auto *item = qobject_cast<QQuickItem *>(shortView);
    QmlHarness::settle(20);
    EXPECT_FALSE(find(item, QStringLiteral("arrowUp")));
    EXPECT_FALSE(find(item, QStringLiteral("arrowDown")));

    QObject *longView = harness.createFromText(
        "import QtQuick\nimport Korvinet\nArrowScrollView { width: 200; height: "
        "300; Column { width: parent.width; Rectangle { width: 10; height: 1000 } } }\n");
    auto *longItem = qobject_cast<QQuickItem *>(longView);
    QmlHarness::settle(20);
    EXPECT_FALSE(find(longItem, QStringLiteral("arrowUp")));
    EXPECT_TRUE(find(longItem, QStringLiteral("arrowDown")));
    longView->setProperty("contentY", 300);
    QmlHarness::settle(20);
    EXPECT_TRUE(find(longItem, QStringLiteral("arrowUp")));
    EXPECT_TRUE(find(longItem, QStringLiteral("arrowDown")));
    longView->setProperty("contentY", 700);
    QmlHarness::settle(20);
    EXPECT_FALSE(find(longItem, QStringLiteral("arrowDown")));
}

TEST_F(Controls, SubmitButtonShrinksIntoASpinner)
{
    QObject *button = harness.createFromText("import QtQuick\nimport Korvinet\nItem { width: 420; property "
                                             "alias b: b; SubmitButton { id: b; label: \"Go\" } }\n");
    ASSERT_TRUE(button);
    auto *b = qvariant_cast<QQuickItem *>(button->property("b"));
    // The expected widths fall evenly from 400 to 50 over the first 0.15 of progress and then
    // stay. At 0.075, half way, that gives 400 - 350 / 2 = 225; at 0.15 * 325 / 350 it gives 400 -
    // 325 = 75. The label has already given way to the spinner at 75, and the last step checks the
    // way back to full size.
    const struct
    {
        qreal progress;
        qreal width;
        bool label;
    } steps[] = { { 0, 400, true }, { 0.075, 225, true }, { 0.15 * 325 / 350, 75, false }, { 0.5, 50, false },
        { 0, 400, true } };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.progress);
        b->setProperty("progress", s.progress);
        QmlHarness::settle(10);
        EXPECT_NEAR(b->width(), s.width, 0.01);
        EXPECT_EQ(bool(find(b, QStringLiteral("submitLabel"))), s.label);
        EXPECT_EQ(bool(find(b, QStringLiteral("submitSpinner"))), !s.label);
    }
    // The loop ended at progress 0, where no spinner is visible, so it is brought back first.
    b->setProperty("progress", 0.5);
    QmlHarness::settle(10);
    QQuickItem *spinner = find(b, QStringLiteral("submitSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->property("strokeWidth").toReal(), 1.0) << "a thin ring inside the small button";
}

// Under the main brand the root view makes the controls' text white; the
// white dialogs must not inherit that.
TEST_F(Controls, DialogsKeepDarkControlTextUnderAWhiteForeground)
{
    QObject *root = harness.createFromText(
        "import QtQuick\nimport QtQuick.Controls.Material\nimport Korvinet\n"
        "Item { Material.theme: Material.Dark; Material.foreground: \"white\"\n"
        " property color popupText: p.Material.foreground; property color appText: a.Material.foreground\n"
        " PopupDialog { id: p; dialogState: PopupDialogState { title: \"T\" } }\n"
        " AppDialog { id: a; dialogState: AppDialogState { title: \"T\" } } }\n");
    ASSERT_TRUE(root) << harness.lastErrors().toStdString();
    for (const char *name : { "popupText", "appText" }) {
        SCOPED_TRACE(name);
        const QColor text = root->property(name).value<QColor>();
        // Lightness and alpha run from 0 to 255. The inherited white would have lightness 255; the
        // alpha bound keeps a dark but nearly transparent colour from passing.
        EXPECT_LT(text.lightness(), 60);
        EXPECT_GT(text.alpha(), 200);
    }
}

TEST_F(Controls, MenuRowShowsTheChevronByDefault)
{
    QObject *tile
        = harness.createFromText("import QtQuick\nimport Korvinet\nMenuItemTile { title: \"Help\" }\n");
    // Only the title is set, so this icon is the row's default. It is drawn as text, and that text
    // must be a single character from the private use range.
    auto *chevron = find(qobject_cast<QQuickItem *>(tile), QStringLiteral("menuTrailingIcon"));
    ASSERT_TRUE(chevron);
    EXPECT_EQ(chevron->property("text").toString(), QString(QChar(0xe5cc)));
}

// Menu rows are the program's list tiles: the theme's tile shape and text
// colour, in both brands.
TEST_F(Controls, MenuRowTakesTheListTileShapeAndColour)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        SCOPED_TRACE(app);
        AppValues::setAppId(QString::fromLatin1(app));
        resetBrandTheme();
        // Read after the reset, so the expected radius and colour belong to the brand just set.
        const ThemeData d = BrandTheme::themeData(*currentTheme());
        auto *tile = qobject_cast<QQuickItem *>(
            harness.createFromText("import QtQuick\nimport Korvinet\nMenuItemTile { title: \"Help\" }\n"));
        ASSERT_TRUE(tile);
        QQuickItem *background = find(tile, QStringLiteral("menuTileBackground"));
        QQuickItem *title = find(tile, QStringLiteral("menuTitle"));
        ASSERT_TRUE(background && title);
        EXPECT_EQ(background->property("radius").toReal(), d.dialogRadius);
        EXPECT_EQ(title->property("color").value<QColor>(), d.listTileTextColor);
    }
    // The fixture's TearDown leaves the brand alone, so the test itself puts it back.
    AppValues::resetForTests();
    resetBrandTheme();
}

TEST_F(Controls, PageLineFollowsTheScrollAndIconStandsInForTheTitle)
{
    QObject *page
        = harness.createFromText("import QtQuick\nimport Korvinet\nAppPage { Flickable { anchors.fill: "
                                 "parent; contentHeight: 3000; Rectangle { width: 10; height: 3000 } } }\n");
    ASSERT_TRUE(page);
    auto *item = qobject_cast<QQuickItem *>(page);
    QmlHarness::settle(30);
    EXPECT_TRUE(find(item, QStringLiteral("pageAppIcon")));
    EXPECT_FALSE(find(item, QStringLiteral("pageTitle")));
    // The test does not set scrollSource: the page has to find the Flickable among its content on
    // its own.
    auto *flick = qvariant_cast<QQuickItem *>(page->property("scrollSource"));
    ASSERT_TRUE(flick);
    EXPECT_FALSE(page->property("scrolled").toBool());
    flick->setProperty("contentY", 120);
    // Read without settling: scrolled has to change together with contentY, not on a later turn of
    // the event loop.
    EXPECT_TRUE(page->property("scrolled").toBool());
    flick->setProperty("contentY", 0);
    EXPECT_FALSE(page->property("scrolled").toBool());
}

TEST_F(Controls, CopyNoticeOnlyWhileTheViewIsThere)
{
    // A static setting shared by the whole process, shortened to keep the wait brief and set again
    // at the end.
    ClipboardNotice::noticeDuration = std::chrono::milliseconds(50);
    // Created by hand instead of through the harness, because the caller of create() owns the
    // object and the test deletes it further down.
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nItem { width: 10; height: 10 }\n", QUrl());
    auto *context = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(context);
    context->setParentItem(harness.window()->contentItem());
    QCoro::waitFor(copyToClipboard(context, QStringLiteral("ABC-123"), QStringLiteral("code")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABC-123"));
    QmlHarness::settle(10);
    bool noticeShown = false;
    // Walks the whole window, since the notice need not be a child of the view that asked for it.
    // An item without a text property yields an empty string and does not match.
    std::function<void(QQuickItem *)> scan = [&](QQuickItem *i) {
        if (i->isVisible() && i->property("text").toString() == QLatin1String("Copied code"))
            noticeShown = true;
        for (QQuickItem *c : i->childItems())
            scan(c);
    };
    scan(harness.window()->contentItem());
    EXPECT_TRUE(noticeShown);

    // Once it has closed the notice is deleted, not just hidden.
    std::function<bool(QQuickItem *)> anyNotice = [&](QQuickItem *i) {
        // Visibility is not asked here, unlike in the scan above: an invisible leftover must count
        // too.
        if (i->property("text").toString() == QLatin1String("Copied code"))
            return true;
        const auto children = i->childItems();
        return std::any_of(children.begin(), children.end(), anyNotice);
    };
    // Up to 100 rounds of settling, but it stops as soon as the notice is gone, so a slow machine
    // gets time and a fast one does not wait.
    for (int i = 0; i < 100 && anyNotice(harness.window()->contentItem()); ++i)
        QmlHarness::settle(20);
    EXPECT_FALSE(anyNotice(harness.window()->contentItem()));

    // The pointer clears itself on delete, so the second copy is asked for with no view at all.
    // The text must still reach the clipboard.
    QPointer<QQuickItem> gone = context;
    delete context;
    QCoro::waitFor(copyToClipboard(gone, QStringLiteral("XYZ"), QStringLiteral("code")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("XYZ"));
    // Longer than the 50 ms notice, so that late work for the deleted view has time to raise a
    // warning before the guard is read.
    QmlHarness::settle(120);
    ClipboardNotice::noticeDuration = std::chrono::milliseconds(4000);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(Controls, MissingAssetShowsPlaceholderOrNothing)
{
    // The icon fallback is switched off, so what remains is the given placeholder, or nothing
    // where none is given.
    QObject *withPlaceholder = harness.createFromText(
        "import QtQuick\nimport Korvinet\nFutureAssetImage { fallbackToIcon: false; pathTemplate: "
        "\"assets/images/themes/{{theme}}/nowhere.png\"; placeholder: Component { Text { objectName: \"ph\"; "
        "text: "
        "\"?\" } } }\n");
    QObject *bare
        = harness.createFromText("import QtQuick\nimport Korvinet\nFutureAssetImage { fallbackToIcon: false; "
                                 "pathTemplate: \"assets/images/themes/{{theme}}/nowhere.png\" }\n");
    QmlHarness::settle(20);
    // Both flags false means the search has ended without a picture, not that it is still under
    // way.
    EXPECT_FALSE(withPlaceholder->property("found").toBool());
    EXPECT_FALSE(withPlaceholder->property("pending").toBool());
    EXPECT_TRUE(find(qobject_cast<QQuickItem *>(withPlaceholder), QStringLiteral("ph")));
    EXPECT_FALSE(bare->property("found").toBool());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
namespace {
// Qt 6.4 only calls a singleton factory when the class has no default constructor.
TEST(ControlsEngine, ImageProvidersComeWithTheSingletons)
{
    QmlHarness h;
    // QML creates a singleton when it is first used, so the binding touches both; the import alone
    // would not do it.
    h.createFromText(
        "import QtQuick\nimport Korvinet\nText { text: HtmlTextSupport.prepare('x') + AppTheme.folder }\n");
    EXPECT_TRUE(h.engine().imageProvider(QStringLiteral("netimage")));
    EXPECT_TRUE(h.engine().imageProvider(QStringLiteral("tinted")));
}
} // namespace
