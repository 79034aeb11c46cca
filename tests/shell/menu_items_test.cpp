/*
 * Checks how menu entries, given as maps or as JSON text, turn into the lists a view draws. A
 * single entry goes through normalizeMenuItem, which settles route, title, icons and is_excluded,
 * and then through the awaited validateMenuItem, which can add valid_route and a link icon. Whole
 * menus go in through the setters or loadMenusFromConfigAndWait and come back from remoteMenu,
 * which reads state shared by the whole process. Loaded menus, app id and brand theme would
 * therefore leak from one test into the next, so the fixture puts them back.
 */
#include "account/user_model.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/user.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/remote_menus.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/shell/route_fixture.h"
#include "tests/support/mounted_root_models.h"

#include <QColor>
#include <QCoroTimer>
#include <QJsonDocument>

namespace {

class MenuItems : public RouteFixture
{
protected:
    void SetUp() override
    {
        RouteFixture::SetUp();
        resetRemoteMenusForTests();
    }
    void TearDown() override
    {
        // The id goes back before the theme is reset, the same order the variant test uses to
        // switch brands, so a theme worked out after this point belongs to korvinet and not to
        // tesmo.
        AppValues::setAppId(QStringLiteral("korvinet"));
        resetBrandTheme();
        resetRemoteMenusForTests();
        RouteFixture::TearDown();
    }
    static QVariantMap item(const QVariantMap &given) { return normalizeMenuItem(given); }
    // Reduces a menu to its route names and keeps the grouping, so one comparison covers both
    // order and nesting: a group holding faq followed by a plain about item becomes [["faq"],
    // "about"].
    static QVariantList routes(const QVariantList &list)
    {
        QVariantList out;
        for (const QVariant &entry : list) {
            // A group is wrapped in a QVariant before it is appended. Streaming a QVariantList
            // into another one appends its members instead, which would flatten the groups and
            // hide a wrong nesting.
            if (entry.metaType() == QMetaType::fromType<QVariantList>())
                out << QVariant(routes(entry.toList()));
            else
                out << entry.toMap().value("route");
        }
        return out;
    }
    static QVariantList list(std::initializer_list<const char *> names)
    {
        QVariantList out;
        for (const char *name : names)
            out << QString::fromLatin1(name);
        return out;
    }
};

// The hyphenated name becomes camel case, and the title is looked up for the variant rather than
// copied from the route. The icon also depends on the brand: the same input gives 0xe59c first and
// 0xf37d once the app id is tesmo and the theme has been reset.
TEST_F(MenuItems, RouteTitleAndIconOfAVariant)
{
    const QVariantMap done = item({ { "route", "store-vip" } });
    EXPECT_EQ(done.value("route").toString(), QStringLiteral("storeVip"));
    EXPECT_EQ(done.value("title").toString(), QStringLiteral("menu_plan"));
    EXPECT_EQ(done.value("icon").toInt(), 0xe59c);
    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    EXPECT_EQ(item({ { "route", "store-vip" } }).value("icon").toInt(), 0xf37d);
    const QVariantMap menu = item({ { "route", "menu" } });
    EXPECT_EQ(menu.value("icon").toInt(), 0xe669);
    EXPECT_TRUE(menu.value("icon_mirrored").toBool());
}

TEST_F(MenuItems, IconsGivenAsTextOrName)
{
    struct Row
    {
        QVariantMap given;
        QVariant icon; // invalid: none
    };
    // An icon may be hexadecimal text with 0x, decimal text or a glyph name. Text that is none of
    // these falls back to the icon of the route, so "nonsense" on faq gives 0xf00cf. A web link
    // has no icon of its own to fall back to, so a missing icon or a bare "0x" leaves it without
    // one. A trailing icon does not replace the leading one.
    const Row rows[] = {
        { { { "route", "faq" }, { "icon", "0xe88a" } }, 0xe88a },
        { { { "route", "faq" }, { "icon", "59000" } }, 59000 },
        { { { "route", "faq" }, { "icon", "nonsense" } }, 0xf00cf },
        { { { "route", "faq" }, { "icon", "home" } }, 0xe318 },
        { { { "route", "https://x.test" } }, {} },
        { { { "route", "https://x.test" }, { "icon", "0x" } }, {} },
        { { { "route", "about" }, { "trailing_icon", "logout" } }, 0xe33c },
    };
    for (const Row &row : rows) {
        const QVariantMap done = item(row.given);
        // Compared as QVariant and not through toInt, so that an absent icon matches the invalid
        // expected value instead of passing for 0.
        EXPECT_EQ(done.value("icon"), row.icon) << done.value("route").toString().toStdString();
    }
    EXPECT_EQ(
        item({ { "route", "about" }, { "trailing_icon", "logout" } }).value("trailing_icon").toInt(), 0xeaac);
    // Title keys are mapped by route, here with a changed stem as well as an underscore; a route
    // without a mapping is returned unchanged as its own key.
    EXPECT_EQ(menuTitleKey(QStringLiteral("tour-reset")), QStringLiteral("tours_reset"));
    EXPECT_EQ(menuTitleKey(QStringLiteral("something")), QStringLiteral("something"));
}

TEST_F(MenuItems, GlyphsAreDrawnByNameFromTheInstalledFont)
{
    EXPECT_EQ(menuIconGlyph(0xe318), materialGlyph(QStringLiteral("home")));
    // Two empty strings would satisfy the comparison above, so this makes sure that a glyph was
    // really found.
    EXPECT_FALSE(menuIconGlyph(0xe318).isEmpty());
    EXPECT_EQ(menuIconGlyph(kMenuLinkIcon), materialGlyph(QStringLiteral("link")));
    // A configured code point outside the table draws as itself.
    const char32_t own = 0xe0b0;
    EXPECT_EQ(menuIconGlyph(0xe0b0), QString::fromUcs4(&own, 1));
}

TEST_F(MenuItems, ColourAndFontSizeAreDroppedWhenNotNumbers)
{
    // The text is read as alpha, red, green, blue: 0xFF112233 is opaque with red 0x11, green 0x22
    // and blue 0x33.
    const QVariantMap good = item({ { "route", "faq" }, { "color", "0xFF112233" }, { "font_size", "14.5" } });
    EXPECT_EQ(good.value("color").value<QColor>().rgba(), 0xFF112233u);
    EXPECT_DOUBLE_EQ(good.value("font_size").toDouble(), 14.5);
    // 4278190335 is 0xFF000000 plus 255, an opaque blue. It is larger than a signed 32-bit integer
    // can hold, so the parser has to accept the full unsigned range.
    const QVariantMap decimal = item({ { "route", "faq" }, { "color", "4278190335" } });
    EXPECT_EQ(decimal.value("color").value<QColor>().rgba(), 0xFF0000FFu);
    // Here "red" is no number and so no colour, although QColor knows the name. The keys must be
    // gone rather than set to black or 0, so that a reader can tell "not given" from a real value.
    const QVariantMap bad = item({ { "route", "faq" }, { "color", "red" }, { "font_size", "big" } });
    EXPECT_FALSE(bad.contains("color"));
    EXPECT_FALSE(bad.contains("font_size"));
}

TEST_F(MenuItems, WhatHidesAnItem)
{
    struct Row
    {
        QVariantMap given;
        bool excluded;
    };
    // Each row adds one condition to the plain faq item, apart from the menu route, which is
    // hidden by itself. The tag macos counts as matching in this test and android does not. An
    // include list hides the item unless a tag matches, an exclude list hides it if one does, and
    // "*" matches without a platform name. Both lists may be given as a single text. The version
    // rows use bounds far outside the running version, so they hold across releases.
    const Row rows[] = {
        { { { "route", "faq" } }, false },
        { { { "route", "faq" }, { "title", "" } }, true },
        { { { "route", "menu" } }, true },
        { { { "route", "faq" }, { "include", QVariantList { "macos" } } }, false },
        { { { "route", "faq" }, { "include", "android" } }, true },
        { { { "route", "faq" }, { "exclude", "macos" } }, true },
        { { { "route", "faq" }, { "include", "*" } }, false },
        { { { "route", "faq" }, { "min_version", "999.0.0" } }, true },
        { { { "route", "faq" }, { "max_version", "0.0.1" } }, true },
        { { { "route", "faq" }, { "min_version", "0.0.1" } }, false },
        // A stale mark from the configuration never sticks.
        { { { "route", "faq" }, { "is_excluded", true } }, false },
    };
    for (const Row &row : rows) {
        const QVariantMap done = item(row.given);
        EXPECT_EQ(done.value("is_excluded").toBool(), row.excluded)
            << QJsonDocument::fromVariant(row.given).toJson().toStdString();
    }
    // A single text comes back as a list of one, so later readers have one form to handle; the tag
    // itself keeps its spelling here.
    EXPECT_EQ(item({ { "route", "faq" }, { "exclude", "logged-out" } }).value("exclude"),
        QVariant(QVariantList { "logged-out" }));
    // Lower-casing and dropping the space and punctuation let a tag written for people, such as
    // "Logged In", match the plain one.
    EXPECT_EQ(normalizeAudienceTag(QStringLiteral("Logged In!")), QStringLiteral("loggedin"));
}

TEST_F(MenuItems, ContactItemsCarryTheirConfiguredLink)
{
    // With no link configured the item keeps its route name and is marked external, so the check
    // runs on it and fails.
    QVariantMap chat = item({ { "route", "live-chat" } });
    EXPECT_EQ(chat.value("route").toString(), QStringLiteral("liveChat"));
    EXPECT_TRUE(chat.value("external").toBool());
    EXPECT_FALSE(waitOrThrow(validateMenuItem(chat)).value("valid_route").toBool());

    ConfigConsts::set("live_chat_link", "https://chat.korv.test/");
    // The item is built again because the link is put in during normalization; the map made
    // earlier still holds the old route. The camel case spelling is accepted as well as the
    // hyphenated one.
    chat = item({ { "route", "liveChat" } });
    EXPECT_EQ(chat.value("route").toString(), QStringLiteral("https://chat.korv.test/"));
    EXPECT_TRUE(waitOrThrow(validateMenuItem(chat)).value("valid_route").toBool());
}

TEST_F(MenuItems, LaunchableItemsWithoutIconGetTheLinkIcon)
{
    // Normalization leaves a web link without an icon, as the icon rows show, so the link icon
    // comes from the validation step.
    const QVariantMap web = waitOrThrow(validateMenuItem(item({ { "route", "https://x.test/" } })));
    EXPECT_EQ(web.value("icon").toInt(), kMenuLinkIcon);
    EXPECT_TRUE(web.value("valid_route").toBool());
    const QVariantMap unknown = waitOrThrow(validateMenuItem(item({ { "route", "nowhere" } })));
    EXPECT_FALSE(unknown.contains("icon"));
    EXPECT_FALSE(unknown.value("valid_route").toBool());
    // Inclusion and visibility are separate answers: no rule of the configuration excludes this
    // item, yet it is not shown, since its route leads nowhere.
    EXPECT_FALSE(isMenuItemVisible(unknown));
    EXPECT_TRUE(isMenuItemIncluded(unknown));
    // An item with an icon and no "external" is not checked.
    EXPECT_FALSE(waitOrThrow(validateMenuItem(item({ { "route", "faq" } }))).contains("valid_route"));
}

TEST_F(MenuItems, MenuParsing)
{
    struct Row
    {
        RemoteMenu menu;
        // An absent value is not the same as an empty menu: nullopt brings the default list, while
        // "[]" is a valid wish for no items.
        std::optional<QString> json;
        QVariantList routes;
    };
    // Without configured links five contact entries remain. The same default list shows eleven
    // once the links of the fake service are set, as a later test checks.
    const QVariantList defaultContact
        = list({ "notice", "toursReset", "repairNetwork", "faq", "backupDomain" });
    const QVariantList defaultSide = { list({ "account" }), list({ "store", "couponCenter" }),
        list({ "share", "refer" }), list({ "contact", "topSites", "setting", "about" }) };
    // Unreadable JSON, a wrong outer shape or a non-object among the items rejects the whole text
    // and brings the default. A contact route that fails its check costs just that entry. The side
    // menu takes a flat list as one group, skips a stray text or an empty group between groups,
    // and drops a group whose only item is hidden. Rows run in order on shared state: "{bad"
    // follows "[]", so its result shows a return to the default and not to the last good list.
    const Row rows[] = {
        { RemoteMenu::Contact, std::nullopt, defaultContact },
        { RemoteMenu::Contact, "[]", {} },
        { RemoteMenu::Contact, "{bad", defaultContact },
        { RemoteMenu::Contact, R"([{"route":"faq"}, 3])", defaultContact },
        { RemoteMenu::Contact, R"([{"route":"faq"}, {"route":"nowhere"}, {"route":"https://x.test"}])",
            list({ "faq", "https://x.test" }) },
        { RemoteMenu::HomeActions, std::nullopt, {} },
        { RemoteMenu::HomeActions, R"([{"route":"notice"},{"route":"inAppMessage"}])",
            list({ "notice", "inAppMessage" }) },
        { RemoteMenu::Side, std::nullopt, defaultSide },
        { RemoteMenu::Side, "[]", {} },
        { RemoteMenu::Side, R"({"route":"faq"})", defaultSide },
        { RemoteMenu::Side, R"([{"route":"faq"},{"route":"about"}])", { list({ "faq", "about" }) } },
        { RemoteMenu::Side, R"([[{"route":"faq"}], "x", [], [{"route":"menu"}], [{"route":"about"}]])",
            { list({ "faq" }), list({ "about" }) } },
        { RemoteMenu::Side, R"([[{"route":"faq"}, 7]])", defaultSide },
        // Grouped menus keep failed links; the view shows them disabled.
        { RemoteMenu::Help, R"([[{"route":"liveChat"},{"route":"faq"}]])", { list({ "liveChat", "faq" }) } },
    };
    for (const Row &row : rows) {
        // All rows fail at the same source line, so the trace names the menu and its text.
        SCOPED_TRACE(
            remoteMenuConfigKey(row.menu).toStdString() + " " + row.json.value_or("(absent)").toStdString());
        switch (row.menu) {
        case RemoteMenu::Contact:
            waitOrThrow(setContactMenu(row.json));
            break;
        case RemoteMenu::HomeActions:
            waitOrThrow(setHomeActionMenu(row.json));
            break;
        case RemoteMenu::Side:
            waitOrThrow(setSideMenu(row.json));
            break;
        case RemoteMenu::Help:
            waitOrThrow(setHelpMenu(row.json));
            break;
        default:
            break;
        }
        EXPECT_EQ(routes(remoteMenu(row.menu)), row.routes);
    }
}

TEST_F(MenuItems, ReloadReadsTheConfiguration)
{
    // Read before a load of this test, the bottom bar already answers with its default, one group
    // of five.
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::BottomNav)),
        QVariantList { list({ "topSites", "store", "home", "helpMenu", "accountMenu" }) });
    ConfigConsts::set("bottom_navbar_menus", R"([{"route":"home"},{"route":"setting"}])");
    ConfigConsts::set("contact_menus", "[]");
    waitOrThrow(loadMenusFromConfigAndWait());
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::BottomNav)), QVariantList { list({ "home", "setting" }) });
    EXPECT_TRUE(remoteMenu(RemoteMenu::Contact).isEmpty());
}

TEST_F(MenuItems, ANewerLoadWinsOverASlowerOlderOne)
{
    // The handler makes the older link launchable. Without it that link would be dropped by the
    // check, and a late overwrite would show as an empty list instead of the old entry.
    launcher.handlers = { "tg" };
    launcher.lookupDelay = std::chrono::milliseconds(150);
    // The older load waits on a scheme look-up; the newer one has none.
    auto older = setContactMenu(QStringLiteral(R"([{"route":"tg://resolve?domain=old"}])"));
    // A QCoro task starts when it is created, so the older load is already under way when the
    // newer one is issued.
    launcher.lookupDelay = std::chrono::milliseconds(0);
    waitOrThrow(setContactMenu(QStringLiteral(R"([{"route":"faq"}])")));
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::Contact)), list({ "faq" }));
    // The older load is run to its end, because only then could its late result replace the newer
    // list.
    waitOrThrow(std::move(older));
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::Contact)), list({ "faq" }));
}

TEST_F(MenuItems, TheUserKindDecidesAtLoadTime)
{
    // The model is declared before the mounted models that point to it, so it is destroyed after
    // them.
    UserModel users;
    RootModels models;
    models.user = &users;
    const MountedRootModels mounted(models);
    const QVariantMap hideSignedOut { { "route", "faq" }, { "exclude", "logged-out" } };
    const QVariantMap vipOnly { { "route", "faq" }, { "include", QVariantList { "VIP" } } };
    const QVariantMap signedInOnly { { "route", "faq" }, { "include", "Logged In" } };
    // Signed out, all three items are hidden, each for its own reason: one excludes this state and
    // two ask for a state that is not reached.
    EXPECT_EQ(users.userKind(), QStringLiteral("anonymous"));
    EXPECT_TRUE(item(hideSignedOut).value("is_excluded").toBool());
    EXPECT_TRUE(item(vipOnly).value("is_excluded").toBool());
    EXPECT_TRUE(item(signedInOnly).value("is_excluded").toBool());

    const QJsonObject reply = QJsonDocument::fromJson(R"({"status": "ok", "reason": "",
        "token": {"id": "t-1", "token": "tok"},
        "user": {"uid": 1001, "name": "alice", "access": {"type": "vip"}, "endtime": "2099-01-02 03:04:05"}})")
                                  .object();
    // The maps stay the same and are normalized again after the sign-in, because is_excluded is
    // worked out during normalization and does not follow the user afterwards.
    users.setUser(User::fromReply(reply));
    ASSERT_TRUE(users.isSignedIn());
    ASSERT_EQ(users.userKind(), QStringLiteral("vip"));
    EXPECT_FALSE(item(hideSignedOut).value("is_excluded").toBool());
    EXPECT_FALSE(item(vipOnly).value("is_excluded").toBool());
    EXPECT_FALSE(item(signedInOnly).value("is_excluded").toBool());

    // Without a mounted root view the user is not asked.
    router->setMounted(false);
    EXPECT_TRUE(item(vipOnly).value("is_excluded").toBool());
    router->setMounted(true);
}

// The configuration the local fake service serves, and the same with its
// menu values garbled.
TEST_F(MenuItems, TheFakeServicesMenusAndGarbledOnes)
{
    ConfigConsts::replaceAll(FakeRemoteConfig::defaultValues().toVariantMap());
    waitOrThrow(loadMenusFromConfigAndWait());
    // The last entry is setting where the built-in default has accountMenu, which shows that the
    // served list was used.
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::BottomNav)),
        QVariantList { list({ "topSites", "store", "home", "helpMenu", "setting" }) });
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::HomeActions)), list({ "notice", "inAppMessage" }));
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::Contact)),
        list({ "notice", "faq", "http://127.0.0.1:9451/chat", "http://127.0.0.1:9451/telegram",
            "http://127.0.0.1:9451/", "repairNetwork", "http://127.0.0.1:9451/bugs" }));
    EXPECT_EQ(remoteMenu(RemoteMenu::Side).size(), 4);

    // The null is what rejects these lists; a bad colour alone would only lose its key. Just the
    // menu values are overwritten, so the configured links stay in force for the default contact
    // list.
    for (const char *key :
        { "bottom_navbar_menus", "menu_regions", "contact_menus", "home_appbar_action_menus" })
        ConfigConsts::set(
            QString::fromLatin1(key), QStringLiteral(R"([{"route":"faq","color":"pink"}, null])"));
    waitOrThrow(loadMenusFromConfigAndWait());
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::BottomNav)), routes(defaultBottomNavMenu()));
    EXPECT_EQ(routes(remoteMenu(RemoteMenu::Side)), routes(defaultSideMenu()));
    EXPECT_TRUE(remoteMenu(RemoteMenu::HomeActions).isEmpty());
    // The default contact list, every link configured, so all eleven show.
    EXPECT_EQ(remoteMenu(RemoteMenu::Contact).size(), 11);
}

TEST_F(MenuItems, TopSitesAtAnyDepth)
{
    EXPECT_TRUE(menuHasTopSites(defaultBottomNavMenu()));
    // The hyphenated spelling must be found here as well, since these maps have not been
    // normalized.
    EXPECT_TRUE(
        menuHasTopSites({ QVariantList { QVariantList { QVariantMap { { "route", "top-sites" } } } } }));
    EXPECT_FALSE(menuHasTopSites({ QVariantList { QVariantMap { { "route", "store" } } } }));
    EXPECT_FALSE(menuHasTopSites({}));
}

} // namespace
