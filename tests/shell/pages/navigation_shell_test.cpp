/*
 * Exercises the bottom bar's state class: which entry is highlighted, where a tap leads, when the
 * bar shows at all, and whether its view loads and reacts to a real click. The pure helpers get
 * hand-built lists, while the fixture tests drive a state through a router. Brand, language and
 * remote menus are shared by the whole process, so the fixture puts them back after each test.
 * Tests that need a bar switch to the tesmo brand first and only then build the state.
 */
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/pages/navigation_shell_state.h"
#include "shell/routes/remote_menus.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/route_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>
#include <QTest>

namespace {

// Makes bar entries that carry a route and nothing else, which is all the index lookup needs. The
// order given here is the index the tests expect.
QVariantList entries(std::initializer_list<const char *> routes)
{
    QVariantList out;
    for (const char *route : routes)
        out << QVariantMap { { "route", QString::fromLatin1(route) } };
    return out;
}

// Depth-first search that gives up on a hidden item together with everything below it, so an entry
// in a hidden bar counts as absent. A null root gives null.
QQuickItem *findVisible(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *hit = findVisible(child, name))
            return hit;
    return nullptr;
}

TEST(NavigationShellIndex, LocationsAndEntries)
{
    // Home sits at 2 and answers for both "/" and "/home". "/store/x" belongs to store by its
    // first segment, but "/storeVip" must not match just because it begins with the same letters.
    const QVariantList bar = entries({ "topSites", "store", "home", "helpMenu", "accountMenu" });
    const std::vector<std::pair<QString, int>> rows = {
        { "/", 2 },
        { "/home", 2 },
        { "/store", 1 },
        { "/store/x", 1 },
        { "/storeVip", -1 },
        { "/setting", -1 },
        { "/topSites", 0 },
        { "/accountMenu", 4 },
        { "", -1 },
    };
    for (const auto &[location, index] : rows)
        EXPECT_EQ(NavigationShellState::currentIndex(location, bar), index) << location.toStdString();
    // With no entries even the root location has no index.
    EXPECT_EQ(NavigationShellState::currentIndex("/", {}), -1);
}

class NavigationShell : public RouteFixture
{
protected:
    void SetUp() override
    {
        RouteFixture::SetUp();
        resetRemoteMenusForTests();
    }
    void TearDown() override
    {
        // The view goes first, because its state still points at the router that the base fixture
        // takes down at the end.
        harness.reset();
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        resetBrandTheme();
        resetRemoteMenusForTests();
        RouteFixture::TearDown();
    }
    // Id and install source move together, and the theme is reset after them so that none of the
    // previous brand's theme stays in use.
    void brand(const QString &id)
    {
        AppValues::setAppId(id);
        AppValues::setInstallSource(id);
        resetBrandTheme();
    }
    // Starts a new harness for each view. Once the view has loaded it becomes the parent of the
    // state, so the two end together; a failed load returns null and the callers must check for
    // it.
    QQuickItem *show(NavigationShellState *state)
    {
        harness = std::make_unique<QmlHarness>();
        QObject *view = harness->create(QStringLiteral("NavigationShell"),
            { { "pageState", QVariant::fromValue(state) }, { "width", 420 }, { "height", 720 } });
        if (view)
            state->setParent(view);
        ::settle(20);
        return qobject_cast<QQuickItem *>(view);
    }

    // As a member it is in place before the first view is created, and being declared ahead of the
    // harness it also outlives it.
    QmlWarningGuard guard;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(NavigationShell, TheSiblingBrandHighlightsTheShownLocation)
{
    brand("tesmo");
    NavigationShellState state(router.get());
    ASSERT_TRUE(state.barShown());
    EXPECT_EQ(state.items().size(), 5);
    // The router starts at the root, so home, the third of the five entries, is highlighted.
    EXPECT_EQ(state.selectedIndex(), 2);
    router->push(QStringLiteral("/store"));
    EXPECT_EQ(state.selectedIndex(), 1);
    // A page with no item keeps the last highlight.
    router->push(QStringLiteral("/setting"));
    EXPECT_EQ(state.selectedIndex(), 1);
    router->go(QStringLiteral("/home"));
    EXPECT_EQ(state.selectedIndex(), 2);
}

TEST_F(NavigationShell, ATapReplacesTheStackWithTheItemsRoute)
{
    brand("tesmo");
    NavigationShellState state(router.get());
    router->push(QStringLiteral("/about"));
    router->push(QStringLiteral("/faq"));
    state.tap(1);
    EXPECT_EQ(location(), QStringLiteral("/store"));
    // The two pushed pages must be gone: keeping them under the store would make the stack deeper
    // than 2.
    EXPECT_LE(depth(), 2);
    // Tapping the entry already shown leaves the location as it is.
    state.tap(1);
    EXPECT_EQ(location(), QStringLiteral("/store"));
    state.tap(2);
    // The home entry leads to "/" and not to "/home".
    EXPECT_EQ(location(), QStringLiteral("/"));
    // An index past the five entries is ignored.
    state.tap(9);
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST_F(NavigationShell, BarSizeAndBrand)
{
    brand("tesmo");
    ConfigConsts::set("bottom_navbar_menus", R"([{"route":"home"}])");
    waitOrThrow(loadMenusFromConfigAndWait());
    // One entry is too few for a bar; the two loaded next are enough.
    EXPECT_FALSE(NavigationShellState(router.get()).barShown());
    ConfigConsts::set("bottom_navbar_menus", R"([{"route":"home"},{"route":"store"}])");
    waitOrThrow(loadMenusFromConfigAndWait());
    EXPECT_TRUE(NavigationShellState(router.get()).barShown());
    // The two-entry menu is still loaded here, so it is the brand alone that empties the bar.
    brand("korvinet");
    NavigationShellState main(router.get());
    EXPECT_FALSE(main.barShown());
    EXPECT_TRUE(main.items().isEmpty());
}

TEST_F(NavigationShell, AnAssetTakesThePlaceOfTheIcon)
{
    const QVariantList bar = NavigationShellState::barEntries(
        { QVariantList { QVariantMap { { "route", "home" }, { "title", "menu_home" }, { "icon", 0xe318 } },
            QVariantMap { { "route", "store" }, { "title", "menu_plan" },
                { "asset", "assets/images/alias/{{source}}/logo{{lang}}.png" } } } });
    ASSERT_EQ(bar.size(), 2);
    EXPECT_FALSE(bar.at(0).toMap().value("glyph").toString().isEmpty());
    EXPECT_TRUE(bar.at(0).toMap().value("asset").toString().isEmpty());
    // Only the prefix is checked, since what replaces the two placeholders depends on the settings
    // in force.
    EXPECT_TRUE(bar.at(1).toMap().value("asset").toString().startsWith("qrc:/assets/images/"));
}

TEST_F(NavigationShell, ViewLoadsInBothBrandsAndLanguagesAndTapsNavigate)
{
    for (const QString &id : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            SCOPED_TRACE((id + "/" + lang).toStdString());
            brand(id);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            // A tesmo round ends on the store page, so each round has to return to the root before
            // its view is built.
            router->go(QStringLiteral("/"));
            QQuickItem *view = show(new NavigationShellState(router.get()));
            ASSERT_TRUE(view);
            QQuickItem *store = findVisible(view, QStringLiteral("bottomNavItem_store"));
            // The korvinet brand shows no bar, so the lookup must fail there and succeed for
            // tesmo.
            EXPECT_EQ(store != nullptr, id == QLatin1String("tesmo"));
            if (store) {
                // The click needs window coordinates, so the item's centre is mapped to the scene
                // first.
                QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                    store->mapToScene(QPointF(store->width() / 2, store->height() / 2)).toPoint());
                ::settle(10);
                EXPECT_EQ(location(), QStringLiteral("/store"));
            }
        }
    }
    // Checked once after the loop, so it covers all four combinations of brand and language.
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
