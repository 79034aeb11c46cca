// The side menu and the account menu: their rows, gaps, sizes, trailing
// texts and taps.
#include "account/user_model.h"
#include "api/remote_config.h"
#include "core/app_values.h"
#include "core/user.h"
#include "shell/pages/account_menu_page_state.h"
#include "shell/pages/menu_page_state.h"
#include "shell/routes/remote_menus.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/route_fixture.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QJsonObject>
#include <QQuickItem>

namespace {

// Fixture for both menus. It mounts its own user model among the root models, which is how a page
// state made without arguments gets at the user. The QML harness is made only when a test loads a
// view, so tests of the state alone run without one.
class MenuPages : public RouteFixture
{
protected:
    void SetUp() override
    {
        // The remote configuration and the two menus are kept outside the fixture, so what an
        // earlier test set has to go before a page state builds its rows.
        RouteFixture::SetUp();
        RemoteConfig::resetForTests();
        resetRemoteMenusForTests();
        users = new UserModel(nullptr, prefs, nullptr);
        RootModels models;
        models.user = users;
        models.locale = &LocaleModel::instance();
        mountedModels = std::make_unique<MountedRootModels>(models);
    }
    void TearDown() override
    {
        // The order matters: the loaded views go first, while the user model they show still
        // exists, and warnings raised as they go are still counted by the check below. The model
        // is deleted only after it has been unmounted.
        harness.reset();
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.warnings().join('\n').toStdString();
        mountedModels.reset();
        delete users;
        resetRemoteMenusForTests();
        RemoteConfig::resetForTests();
        // The brand and language test changes these process-wide values. The theme is reset after
        // the app id, so that it is not left on the other brand.
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        resetBrandTheme();
        RouteFixture::TearDown();
    }
    // Wraps the settings in the shape of a successful server reply, so they pass through the same
    // entry point as a real configuration.
    void applyConfig(const QJsonObject &config)
    {
        RemoteConfig::applyRemoteConfig({ { "status", "ok" }, { "config", config } }, QStringLiteral("en"));
    }
    // Signs in without a request, by parsing a reply made here. The plan end lies in 2099, so the
    // plan has not run out, and the reply names no plan type.
    void signIn(const QString &name = QStringLiteral("alice"))
    {
        const QJsonObject reply { { "status", "ok" }, { "reason", "" },
            { "token", QJsonObject { { "id", "t-1" }, { "token", "tok" } } },
            { "user",
                QJsonObject { { "uid", 1001 }, { "name", name }, { "endtime", "2099-01-02 03:04:05" } } } };
        users->setUser(User::fromReply(reply));
        // Setting the user is followed by a notification throughout these tests, so that page
        // states which already exist follow the change.
        users->notifyListeners();
    }
    // Flattens the rows into one list, with a gap written as its height, such as "gap:24". A
    // single comparison then checks the order, the place of the gaps and their size.
    static QStringList keys(const MenuRowsModel *rows)
    {
        QStringList out;
        for (const MenuRow &row : rows->rows())
            out << (row.gap ? QStringLiteral("gap:%1").arg(row.gapHeight) : row.key);
        return out;
    }
    // The result points into the model's own list, so it must be read before the rows are built
    // again. It is null when no row has the key.
    static const MenuRow *row(const MenuRowsModel *rows, const QString &key)
    {
        for (const MenuRow &r : rows->rows()) {
            if (r.key == key)
                return &r;
        }
        return nullptr;
    }
    // Gives the position that tapRow() takes, counting gap rows too, or -1 when the key is
    // missing.
    static int indexOf(const MenuRowsModel *rows, const QString &key)
    {
        for (int i = 0; i < rows->rows().size(); ++i) {
            if (rows->rows().at(i).key == key)
                return i;
        }
        return -1;
    }
    // Returns null when the view can't be created, so callers check the result before they make it
    // the parent of the state. That parenting comes after loading and ties the state's life to the
    // view's.
    QQuickItem *load(const QString &view, QObject *state)
    {
        if (!harness)
            harness = std::make_unique<QmlHarness>();
        auto *item = qobject_cast<QQuickItem *>(
            harness->create(view, { { "pageState", QVariant::fromValue(state) } }));
        QmlHarness::settle(50);
        return item;
    }
    // Searches depth first through the visual children, which also reaches the items a Repeater
    // makes, as those need not be QObject children of the page. A null root gives null, so a
    // failed load can be passed in.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *hit = find(child, name))
                return hit;
        }
        return nullptr;
    }

    // Built together with the fixture, before any harness, so it is in place for every view a test
    // loads.
    QmlWarningGuard guard;
    std::unique_ptr<QmlHarness> harness;
    UserModel *users = nullptr;
    std::unique_ptr<MountedRootModels> mountedModels;
};

TEST_F(MenuPages, TheLastRowSignsInOrOut)
{
    // The page state is made before the sign-in and kept, so the checks below also show that its
    // last row follows the user both ways.
    MenuPageState page(router.get());
    EXPECT_EQ(page.action(), QStringLiteral("login"));
    EXPECT_EQ(page.actionTitle(), locale->translate("login"));
    signIn();
    EXPECT_EQ(page.action(), QStringLiteral("logout"));
    users->setUser(std::nullopt);
    users->notifyListeners();
    // The menu is opened as a route so that the tap has a page to replace. A push would leave the
    // depth one greater than before.
    router->go(router->namedLocation(QStringLiteral("menu")));
    ::settle(20);
    const int before = depth();
    page.tapAction();
    ::settle(20);
    EXPECT_EQ(location(), QStringLiteral("/login")) << "the login page replaces the menu";
    EXPECT_EQ(depth(), before);
}

TEST_F(MenuPages, GroupsAreSeparatedOnlyWhenBothHoldRows)
{
    // The margin comes as text and turns up as the height of the gap row.
    applyConfig({ { "menu_region_margin", "24" } });
    // The empty middle group must not add a second gap: three groups, two of them with rows, give
    // one gap.
    waitOrThrow(
        setSideMenu(QStringLiteral(R"([[{"route":"store"}],[],[{"route":"share"},{"route":"setting"}]])")));
    MenuPageState page(router.get());
    EXPECT_EQ(keys(page.rows()), (QStringList { "menu_store", "gap:24", "menu_share", "menu_setting" }));
    // Here the empty group comes first. A gap placed before each group but the first would wrongly
    // open the list with one.
    waitOrThrow(setSideMenu(QStringLiteral(R"([[],[{"route":"store"}],[{"route":"share"}]])")));
    LocaleModel::instance().switchLanguage(QStringLiteral("zh_hans"));
    EXPECT_EQ(keys(page.rows()), (QStringList { "menu_store", "gap:24", "menu_share" }))
        << "rebuilt on the language switch; no gap before the first rows";
}

TEST_F(MenuPages, TheFontScaleSizesIconsAndLabelsUnlessAnItemSetsItsSize)
{
    // The scale multiplies the base sizes: labels go from 20 to 30 and icons from 24 to 36. The
    // share row's own size of 12 is taken as it is and does not become 18.
    applyConfig({ { "menu_font_scale", "1.5" } });
    waitOrThrow(setSideMenu(QStringLiteral(R"([[{"route":"store"},{"route":"share","font_size":12}]])")));
    auto *page = new MenuPageState(router.get());
    EXPECT_DOUBLE_EQ(page->fontScale(), 1.5);
    EXPECT_DOUBLE_EQ(row(page->rows(), "menu_store")->fontSize, 30);
    EXPECT_DOUBLE_EQ(row(page->rows(), "menu_share")->fontSize, 12);
    QQuickItem *view = load(QStringLiteral("MenuPage"), page);
    ASSERT_NE(view, nullptr) << harness->lastErrors().toStdString();
    page->setParent(view);
    QQuickItem *store = find(view, QStringLiteral("menu_store"));
    ASSERT_NE(store, nullptr);
    EXPECT_DOUBLE_EQ(find(store, QStringLiteral("menuRowIcon"))->property("size").toReal(), 36);
    EXPECT_DOUBLE_EQ(
        find(store, QStringLiteral("menuRowLabel"))->property("font").value<QFont>().pixelSize(), 30);
    // The sign-in row is not part of the configured menu, yet its label has to follow the same
    // scale.
    QQuickItem *action = find(view, QStringLiteral("route_action"));
    ASSERT_NE(action, nullptr);
    EXPECT_DOUBLE_EQ(
        find(action, QStringLiteral("menuRowLabel"))->property("font").value<QFont>().pixelSize(), 30);
}

TEST_F(MenuPages, ARowWhoseLinkCheckFailedIsGreyAndDoesNothing)
{
    waitOrThrow(
        setSideMenu(QStringLiteral(R"([[{"route":"store","valid_route":false},{"route":"share"}]])")));
    auto *page = new MenuPageState(router.get());
    ASSERT_NE(row(page->rows(), "menu_store"), nullptr);
    EXPECT_FALSE(row(page->rows(), "menu_store")->enabled);
    // The failed row is tapped first, while the location is still the root. The tap on the share
    // row then shows that taps do work, so the first result is not empty proof.
    page->tapRow(indexOf(page->rows(), "menu_store"));
    ::settle(20);
    EXPECT_EQ(location(), QStringLiteral("/"));
    page->tapRow(indexOf(page->rows(), "menu_share"));
    ::settle(20);
    EXPECT_EQ(location(), QStringLiteral("/share"));
    QQuickItem *view = load(QStringLiteral("MenuPage"), page);
    ASSERT_NE(view, nullptr);
    page->setParent(view);
    QQuickItem *failed = find(view, QStringLiteral("menu_store"));
    ASSERT_NE(failed, nullptr);
    // QColor made from a plain RGB number is fully opaque, so the label's alpha is compared too.
    EXPECT_EQ(
        find(failed, QStringLiteral("menuRowLabel"))->property("color").value<QColor>(), QColor(0x9E9E9E));
}

TEST_F(MenuPages, AccountMenuTrailingTexts)
{
    User user;
    user.endTime = QDateTime(QDate(2030, 5, 6), QTime(12, 0));
    user.point = 42;
    user.deviceCount = 2;
    Access access;
    access.link = 3;
    user.access = access;
    // Each variant is a copy that differs in one field, so a changed text can be traced to that
    // field. A link value of 0 stands for no device limit.
    User noLimit = user;
    noLimit.access->link = 0;
    User unknownCount = user;
    unknownCount.deviceCount = std::nullopt;
    User bare;
    bare.endTime = std::nullopt;
    const QString na = locale->translate("not_applicable");
    struct Case
    {
        const char *name;
        QString selector;
        QVariantMap item;
        std::optional<User> user;
        // An empty optional means the item has no trailing text at all, which differs from an
        // optional holding an empty string, as expected for devices without a limit or a count.
        std::optional<QString> text;
    };
    // The device text is the count over the limit, 2 and 3 giving "2/3", and it is empty when
    // either side is unknown or unlimited. Selectors without a rule of their own hand back the
    // item's "trailing" entry unchanged, or nothing.
    const Case cases[] = {
        { "plan end", "myPlans", {}, user, QStringLiteral("2030-05-06") },
        { "no end time", "myPlans", {}, bare, na },
        { "no user", "myPlans", {}, std::nullopt, na },
        { "points", "share", {}, user, QStringLiteral("42") },
        { "points without a user", "share", {}, std::nullopt, QStringLiteral("0") },
        { "devices", "unbind", {}, user, QStringLiteral("2/3") },
        { "devices without a limit", "unbind", {}, noLimit, QString() },
        { "devices not counted", "unbind", {}, unknownCount, QString() },
        { "deletion", "deleteAccount", { { "trailing", "deleteAccount" } }, user,
            QStringLiteral("deleteAccount") },
        { "other with text", "faq", { { "trailing", "new" } }, user, QStringLiteral("new") },
        { "other without", "faq", {}, user, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(accountMenuTrailingText(c.selector, c.item, c.user), c.text) << c.name;
}

TEST_F(MenuPages, AccountMenuLeavesOutDeletionWhileItIsOff)
{
    const QString menu = QStringLiteral(
        R"([[{"route":"myPlans"},{"route":"unbind"}],[{"route":"deleteAccount"}],[{"route":"share"}]])");
    waitOrThrow(setAccountMenu(menu));
    {
        AccountMenuPageState page;
        EXPECT_FALSE(page.deletionAllowed());
        EXPECT_EQ(keys(page.rows()),
            (QStringList { "account_menu_myPlans", "account_menu_unbind", "gap:10", "account_menu_share" }))
            << "the emptied group is dropped with its gap";
        // Three groups were configured. The one that held only the deletion row no longer counts,
        // so the page makes no empty card for it.
        EXPECT_EQ(page.groupCount(), 2);
    }
    // The setting's value is itself JSON text inside the configuration, hence the raw string. The
    // menu is then set again and a new page state made, so the rows are built with deletion
    // switched on.
    applyConfig({ { "acc_deletion_status", R"({"status":"on","macos":"all"})" } });
    waitOrThrow(setAccountMenu(menu));
    AccountMenuPageState page;
    EXPECT_TRUE(page.deletionAllowed());
    EXPECT_TRUE(keys(page.rows()).contains("account_menu_deleteAccount"));
    EXPECT_EQ(page.groupCount(), 3);
}

TEST_F(MenuPages, AccountMenuGreetsVisitorsAndShowsPhoneNamesPlain)
{
    AccountMenuPageState page;
    EXPECT_EQ(page.greeting(),
        locale->translate("user_greeting", std::nullopt, { { "username", locale->translate("visitor") } }));
    EXPECT_EQ(page.badgeKind(), QStringLiteral("free"));
    // The country code and the spaces are dropped: "+86 138 0013 8000" becomes "13800138000".
    signIn(QStringLiteral("+86 138 0013 8000"));
    EXPECT_EQ(page.userName(), QStringLiteral("13800138000"));
    User vip = *users->user();
    vip.type = QStringLiteral("vip");
    users->setUser(vip);
    users->notifyListeners();
    EXPECT_EQ(page.badgeKind(), QStringLiteral("vip"));
    // A trial plan has no badge of its own and falls back to the free one, while planType() still
    // reports the real type.
    vip.type = QStringLiteral("trial");
    users->setUser(vip);
    users->notifyListeners();
    EXPECT_EQ(page.badgeKind(), QStringLiteral("free"));
    EXPECT_EQ(page.planType(), QStringLiteral("trial"));
}

// Each group's card is built from that group's rows alone, and a tap on a row
// opens that row's route.
TEST_F(MenuPages, AccountMenuCardsHoldOnlyTheirOwnRows)
{
    waitOrThrow(setAccountMenu(QStringLiteral(
        R"([[{"route":"myPlans"},{"route":"unbind"}],[{"route":"share"}],[{"route":"store"}]])")));
    signIn();
    auto *page = new AccountMenuPageState;
    QQuickItem *view = load(QStringLiteral("AccountMenuPage"), page);
    ASSERT_NE(view, nullptr) << harness->lastErrors().toStdString();
    page->setParent(view);
    // The outer list follows the order of the configured groups, and its index is the number in
    // each card's object name.
    const QList<QStringList> expected { { "account_menu_myPlans", "account_menu_unbind" },
        { "account_menu_share" }, { "account_menu_store" } };
    for (qsizetype g = 0; g < expected.size(); ++g) {
        SCOPED_TRACE(g);
        QQuickItem *card = find(view, QStringLiteral("accountMenuGroup_%1").arg(g));
        ASSERT_NE(card, nullptr);
        QStringList made;
        for (QQuickItem *holder : card->childItems()) {
            // The rows sit in a column inside the card. The class name is searched for a part
            // only, because QML types often carry a generated suffix.
            if (!QByteArray(holder->metaObject()->className()).contains("Column"))
                continue;
            for (QQuickItem *item : holder->childItems()) {
                // A Repeater is itself a child item of the column beside the rows it makes, so it
                // has to be left out of the list.
                if (QByteArray(item->metaObject()->className()).contains("Repeater"))
                    continue;
                // An item without a name is listed too, so that a stray one makes the comparison
                // fail instead of going unseen.
                made << (item->objectName().isEmpty() ? QStringLiteral("(unnamed)") : item->objectName());
            }
        }
        EXPECT_EQ(made, expected.at(g));
    }
    EXPECT_EQ(find(view, QStringLiteral("accountMenuGroup_3")), nullptr);
    QQuickItem *share = find(view, QStringLiteral("account_menu_share"));
    ASSERT_NE(share, nullptr);
    // Raises the row's signal by name, so the page's own handler runs without any mouse position.
    // The call returns false if the row has no such signal.
    ASSERT_TRUE(QMetaObject::invokeMethod(share, "tapped"));
    ::settle(20);
    EXPECT_EQ(location(), QStringLiteral("/share"));
}

TEST_F(MenuPages, ThePagesLoadInEveryBrandAndLanguage)
{
    applyConfig({ { "acc_deletion_status", R"({"status":"on","macos":"all"})" } });
    // The store row fails its link check on purpose, so the greyed form of a row is loaded in each
    // brand and language as well.
    waitOrThrow(
        setSideMenu(QStringLiteral(R"([[{"route":"account"}],[{"route":"store","valid_route":false}]])")));
    waitOrThrow(setAccountMenu(
        QStringLiteral(R"([[{"route":"myPlans"},{"route":"unbind"}],[{"route":"deleteAccount"}]])")));
    signIn();
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            // The app id and language are set before the theme is reset and the pages are made, so
            // both pages are built wholly with the new values. QML warnings from any round fail
            // the test in TearDown().
            AppValues::setAppId(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            SCOPED_TRACE((brand + '/' + lang).toStdString());
            auto *menu = new MenuPageState(router.get());
            QQuickItem *menuView = load(QStringLiteral("MenuPage"), menu);
            ASSERT_NE(menuView, nullptr) << harness->lastErrors().toStdString();
            menu->setParent(menuView);
            EXPECT_NE(find(menuView, QStringLiteral("menu_account")), nullptr);
            auto *account = new AccountMenuPageState;
            QQuickItem *accountView = load(QStringLiteral("AccountMenuPage"), account);
            ASSERT_NE(accountView, nullptr) << harness->lastErrors().toStdString();
            account->setParent(accountView);
            EXPECT_NE(find(accountView, QStringLiteral("account_menu_unbind")), nullptr);
        }
    }
}

// What the plan badge shows: "none" while its picture's path is on its
// way, "picture:<file>" once it is known, "icon" where nothing was found.
QString badgeShows(QQuickItem *badge)
{
    // Collects what is visible instead of stopping at the first hit, so a badge showing glyph and
    // picture together gives both, joined by a comma, and fails the comparison.
    QStringList shown;
    for (QQuickItem *child : badge->childItems()) {
        const QByteArray kind = child->metaObject()->className();
        if (kind.contains("Loader")) {
            // A Loader that has loaded nothing has a null item, which counts as showing nothing.
            if (auto *item = child->property("item").value<QQuickItem *>(); item && item->isVisible())
                shown << QStringLiteral("icon");
        } else if (kind.contains("Image") && child->isVisible()) {
            shown << QStringLiteral("picture:") + child->property("source").toUrl().fileName();
        }
    }
    return shown.isEmpty() ? QStringLiteral("none") : shown.join(QLatin1Char(','));
}

// The account menu's badge shows nothing until its picture's path is known,
// also when the plan changes; then the picture of the plan.
TEST_F(MenuPages, ThePlanBadgeShowsNothingUntilItsPictureIsKnown)
{
    signIn();
    if (!harness)
        harness = std::make_unique<QmlHarness>();
    auto *page = new AccountMenuPageState;
    auto *view = qobject_cast<QQuickItem *>(
        harness->create(QStringLiteral("AccountMenuPage"), { { "pageState", QVariant::fromValue(page) } }));
    ASSERT_NE(view, nullptr) << harness->lastErrors().toStdString();
    page->setParent(view);
    QQuickItem *badge = find(view, QStringLiteral("accountMenuBadge"));
    ASSERT_NE(badge, nullptr);
    QmlHarness::settle(100);
    EXPECT_EQ(badgeShows(badge), QStringLiteral("picture:free_badge.png"));

    User vip = *users->user();
    vip.type = QStringLiteral("vip");
    users->setUser(vip);
    users->notifyListeners();
    // Read without letting the event loop run, so the look-up for the new plan can't have
    // finished. The free picture must already be gone, or the old plan's badge would show for a
    // moment.
    EXPECT_EQ(badgeShows(badge), QStringLiteral("none"));
    QmlHarness::settle(100);
    EXPECT_EQ(badgeShows(badge), QStringLiteral("picture:vip_badge.png"));
}

// A plan kind the theme has no picture for shows the plan's glyph, once the
// look-up has found nothing, and nothing before.
TEST_F(MenuPages, APlanBadgeWithoutAPictureShowsTheGlyph)
{
    if (!harness)
        harness = std::make_unique<QmlHarness>();
    // The badge is made alone from QML text, without a page or a user, so its kind can be set
    // directly to a value the theme doesn't know.
    auto *badge = qobject_cast<QQuickItem *>(harness->createFromText(
        "import QtQuick\nimport Korvinet\nPlanBadge { width: 50; height: 50; kind: \"vip\" }"));
    ASSERT_NE(badge, nullptr) << harness->lastErrors().toStdString();
    QmlHarness::settle(100);
    EXPECT_EQ(badgeShows(badge), QStringLiteral("picture:vip_badge.png"));
    // The change starts from a badge that shows a picture, so the next check also proves that the
    // old picture does not stay on during the look-up.
    badge->setProperty("kind", QStringLiteral("svip"));
    EXPECT_EQ(badgeShows(badge), QStringLiteral("none"));
    QmlHarness::settle(100);
    EXPECT_EQ(badgeShows(badge), QStringLiteral("icon"));
}

} // namespace
