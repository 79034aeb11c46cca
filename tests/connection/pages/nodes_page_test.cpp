/*
 * Checks the nodes page in two layers. The first tests call the free functions that order regions,
 * choose tabs and format rows, with plain values and no models. The later ones fill the fixture's
 * users and nodes, then call setType, rebuild or a page method on the state objects and read the
 * rows, popups or requests that result. Two of them bring a node model or a router of their own,
 * and these must undo their changes to the host, the chosen country and the navigator key before
 * they end, because that state is shared by the whole process.
 */
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "connection/pages/node_chooser_card_state.h"
#include "connection/pages/node_list_rules.h"
#include "connection/pages/nodes_page_state.h"
#include "platform/router_navigator_key.h"
#include "shell/dialogs/app_dialog_state.h"
#include "tests/connection/pages/connection_pages_fixture.h"
#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/task_wait.h"

#include <QJsonObject>

#include <utility>

namespace {

TEST(NodeListRules, RegionsSortGroupAndMaskAsTheyAreListed)
{
    // "us" and "us_la" share weight 2, "jp" has 1 and "de" has none. Lower weights come first,
    // ties go by code, and a region without a weight goes last.
    const QMap<QString, int> weights { { "us_la", 2 }, { "jp", 1 }, { "us", 2 } };
    QStringList regions { "us_la", "de", "jp", "us" };
    std::stable_sort(regions.begin(), regions.end(),
        [&](const QString &a, const QString &b) { return compareRegions(a, b, weights); });
    EXPECT_EQ(regions, QStringList({ "jp", "us", "us_la", "de" }));
    const CountryGroups groups = groupRegionsByCountry(regions);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(1).first, "us");
    EXPECT_EQ(groups.at(1).second, QStringList({ "us", "us_la" }));
    // The index is the country's place in the list, followed by the region's place for all but the
    // country's first region. "us" is the second country and gets "2"; "us_la", the second region
    // in it, gets "2 - 2".
    const QMap<QString, QString> masked = maskedIndexes(groups);
    EXPECT_EQ(masked.value("jp"), "1");
    EXPECT_EQ(masked.value("us"), "2");
    EXPECT_EQ(masked.value("us_la"), "2 - 2");
    EXPECT_EQ(masked.value("de"), "3");
    // Equal weights go by the lower-cased code; "tw" stays its own country.
    EXPECT_TRUE(compareRegions("AB", "ac", { { "AB", 1 }, { "ac", 1 } }));
    EXPECT_EQ(groupRegionsByCountry({ "tw", "cn" }).first().first, "tw");
}

TEST(NodeListRules, TabsForEachKindOfUser)
{
    const QSet<QString> translated { "node_free", "node_vip", "node_svip", "node_admin_free_signup" };
    // Returns the first key that has a translation and otherwise the last one, so the labels below
    // show which candidates nodesTabs offers and in what order. The list must not be empty,
    // because last() needs an element.
    const TranslateFirst first = [&](const QStringList &keys) {
        for (const QString &key : keys)
            if (translated.contains(key))
                return key;
        return keys.last();
    };
    struct Row
    {
        bool admin;
        bool freeSignup;
        QStringList types;
        QStringList labels;
    };
    // An administrator gets a fourth tab with the free list that the first tab does not show:
    // free_signup in the third row, free in the fourth. In the second row the list behind the
    // first tab changes but its label does not.
    const std::vector<Row> rows = {
        { false, false, { "free", "regular", "vip" }, { "node_free", "node_vip", "node_svip" } },
        { false, true, { "free_signup", "regular", "vip" }, { "node_free", "node_vip", "node_svip" } },
        { true, false, { "free", "regular", "vip", "free_signup" },
            { "node_free", "node_vip", "node_svip", "node_admin_free_signup" } },
        { true, true, { "free_signup", "regular", "vip", "free" },
            { "node_free", "node_vip", "node_svip", "node_free" } },
    };
    for (const Row &row : rows) {
        QStringList types, labels;
        for (const NodesTab &tab : nodesTabs(row.admin, row.freeSignup, first))
            types << tab.type, labels << tab.label;
        EXPECT_EQ(types, row.types) << row.admin << row.freeSignup;
        EXPECT_EQ(labels, row.labels) << row.admin << row.freeSignup;
    }
    // Not a new user: never the free-signup list, whatever the server sends.
    EXPECT_FALSE(freeSignupShown(false, false, false, false));
    EXPECT_FALSE(freeSignupShown(false, true, false, false));
    // For a new user either the second or the fourth argument is enough in these calls; the third
    // one alone is not.
    EXPECT_TRUE(freeSignupShown(true, false, false, true));
    EXPECT_FALSE(freeSignupShown(true, false, true, false));
    EXPECT_TRUE(freeSignupShown(true, true, true, false));
}

TEST(NodeListRules, CountryButtonRule)
{
    // The rule is a list split at "|". ALL covers every country, even an unknown one, and the
    // other entries are compared without regard to case.
    EXPECT_TRUE(countryButtonHidden("us|ALL", "gb", false));
    EXPECT_TRUE(countryButtonHidden("us|ALL", "", false));
    EXPECT_TRUE(countryButtonHidden("us|gb", "GB", false));
    EXPECT_TRUE(countryButtonHidden("US|GB", "gb", false));
    EXPECT_FALSE(countryButtonHidden("us|gb", "jp", false));
    EXPECT_FALSE(countryButtonHidden("", "jp", false));
    // The same rule hides the button in the first check; true as the last argument keeps it
    // visible.
    EXPECT_FALSE(countryButtonHidden("us|ALL", "us", true));
    // An empty entry never matches, not even an unknown country.
    EXPECT_FALSE(countryButtonHidden("", "", false));
    EXPECT_FALSE(countryButtonHidden("us||gb", "", false));
}

TEST(NodeListRules, SubtitleLinesTitlesAndColours)
{
    Node n;
    // A node with nothing set has no lines at all, so each line below is there because of a field
    // set here.
    EXPECT_TRUE(nodeSubtitleLines(n).isEmpty());
    n.disabled = true;
    n.isp = QStringList { "a", "b" };
    n.tlsMode = "tls13";
    n.version = "2";
    n.coreVersions = QMap<QString, QString> { { "h1", "1.0" }, { "h2", "2.0" } };
    n.totalMs = 120;
    n.mismatchMs = 7;
    n.lastTestError = "timeout";
    // The delay was not set, yet it is printed as 0ms, because the total brings the whole timing
    // line with it. The mismatch carries its sign.
    EXPECT_EQ(nodeSubtitleLines(n),
        QStringList({ "Disabled", "isp: a, b", "tls: tls13  ver: 2", "hops: h1 1.0, h2 2.0",
            "total: 120ms  delay: 0ms  mismatch: +7ms", "timeout" }));
    // One version makes no chain, so the hops line goes away.
    n.coreVersions = QMap<QString, QString> { { "h1", "1.0" } };
    n.tlsMode.reset();
    EXPECT_FALSE(nodeSubtitleLines(n).join('\n').contains("hops: "));
    // On a list, contains compares whole lines, so without a TLS mode the version must stand alone
    // with no gap left before it.
    EXPECT_TRUE(nodeSubtitleLines(n).contains("ver: 2"));

    // The title is the first of name, id and address that is set. Filling them in from the last to
    // the first shows each one replacing the one before.
    Node named;
    named.ip = "10.0.0.1";
    EXPECT_EQ(nodeRowTitle(named), "10.0.0.1");
    named.id = "n1";
    named.provider = "p";
    EXPECT_EQ(nodeRowTitle(named), "n1 (p)");
    named.name = "tokyo";
    EXPECT_EQ(nodeRowTitle(named), "tokyo (p)");

    EXPECT_EQ(nodeRowColour(named, false), "");
    EXPECT_EQ(nodeRowColour(named, true), "");
    // The second argument matters only for a disabled node: red without it, amber with it.
    named.disabled = true;
    EXPECT_EQ(nodeRowColour(named, false), "red");
    EXPECT_EQ(nodeRowColour(named, true), "amber");
}

TEST(NodeListRules, CountryNamesAndTheCountryMessage)
{
    EXPECT_EQ(countryNameFor("jp", "en"), "Japan");
    EXPECT_EQ(countryNameFor("JP", "zh_hans"), QString::fromUtf8("日本"));
    EXPECT_EQ(countryNameFor("", "en"), "");
    // An unknown code gives an empty name and not the code itself.
    EXPECT_EQ(countryNameFor("qq", "en"), "");
    EXPECT_EQ(countryMessageRichText("in {{country}} now", "Japan"), "in <b>Japan</b> now");
    // The result is rich text, so the name is escaped: "A&B" becomes "A&amp;B" inside the bold
    // tags, at both places where it is filled in.
    EXPECT_EQ(
        countryMessageRichText("{{country}} and {{country}}", "A&B"), "<b>A&amp;B</b> and <b>A&amp;B</b>");
    EXPECT_EQ(countryMessageRichText("no name", "Japan"), "no name");
}

using NodesPage = ConnectionPagesFixture;

TEST_F(NodesPage, RegionListAsUserAndAdministrator)
{
    signIn();
    nodes->regionWeights = { { "us_la", 2 }, { "jp", 1 }, { "us", 2 } };
    addNodes("vip", "us_la");
    addNodes("vip", "de");
    addNodes("vip", "jp", 2);
    addNodes("vip", "us");
    // The only region with nothing but disabled nodes, and so the one that tells the user's list
    // from the administrator's.
    addNodes("vip", "fr", 1, true);
    NodeSelectListState list;
    list.setType("vip");
    QStringList seen;
    for (const NodeListRow &row : list.rows())
        seen << row.kind + ":" + (row.region.isEmpty() ? row.title : row.region);
    // "us" has two regions and gets a country row above them. "jp" and "de" have one each and are
    // listed without such a row; the two nodes of "jp" make no difference.
    EXPECT_EQ(seen, QStringList({ "region:jp", "country:us", "region:us", "region:us_la", "region:de" }));

    signIn("vip", { "admin" });
    // The list was filled for the earlier user, so it is rebuilt after the sign-in to take in the
    // new role.
    list.rebuild();
    QStringList admin;
    for (const NodeListRow &row : list.rows())
        if (row.kind == "divider" || row.kind == "adminCountry")
            admin << row.kind + ":" + row.title;
    // A country of disabled nodes only is missing above and present below.
    EXPECT_EQ(admin.first(), "divider:");
    // One divider without a title and the four countries jp, us, de and fr. "us" counts once in
    // spite of its two regions.
    EXPECT_EQ(admin.size(), 1 + 4);
    EXPECT_TRUE(admin.contains("adminCountry:fr"));
    // The search relies on rows() giving the same container at each call, so the list must not be
    // rebuilt while the iterator is in use.
    const auto it = std::find_if(list.rows().cbegin(), list.rows().cend(),
        [](const NodeListRow &row) { return row.kind == "node" && row.region == "fr"; });
    ASSERT_NE(it, list.rows().cend());
    EXPECT_EQ(it->colour, "red");
    EXPECT_EQ(it->subtitle.value(0), "Disabled");
}

TEST_F(NodesPage, MaskingNumbersRegionsAndStoresTheIndexes)
{
    signIn();
    // The setting is JSON inside a string, not a nested object. It has to be applied before
    // setType, which builds the rows and the indexes.
    applyConfig({ { "node_region_masking", R"({"*":"1"})" } });
    ASSERT_TRUE(RemoteConfig::regionMasking());
    nodes->regionWeights = { { "us_la", 2 }, { "jp", 1 }, { "us", 2 } };
    // The regions are added out of order, so the indexes checked below must come from the sorted
    // list: "de" has no weight, ends up as the third country and is stored as "3".
    for (const char *region : { "us_la", "de", "jp", "us" })
        addNodes("free", region);
    NodeSelectListState list;
    list.setType("free");
    EXPECT_EQ(nodes->maskedRegionIndex.value("free").value("us_la"), "2 - 2");
    // The fixture's write finishes without suspending, so the test reads the stored value with no
    // wait. It is keyed by type and then by region.
    const QJsonObject stored = QJsonDocument::fromJson(secure.value("maskedNoded").toUtf8()).object();
    EXPECT_EQ(stored.value("free").toObject().value("de").toString(), "3");
    // The tiles read the masked name and show no country's own flag.
    for (const NodeListRow &row : list.rows()) {
        EXPECT_FALSE(row.title.contains("us_la")) << row.title.toStdString();
        EXPECT_FALSE(row.flag.contains("/flags/")) << row.flag.toStdString();
    }

    // The card shows the selected region outside the list, so it has to hide the real code and the
    // flag on its own.
    nodes->selection = NodeSelection { "free", "us_la", nodes->nodesByType["free"]["us_la"].first() };
    NodeChooserCardState card;
    EXPECT_FALSE(card.centreText().contains("us_la"));
    EXPECT_FALSE(card.flag().contains("/flags/"));
}

TEST_F(NodesPage, ThePopupShowsOnTapsOfTheThirdTabUpToTheLimit)
{
    signIn();
    // Tabs count from 0, so 2 is the third tab.
    NodesPageState page(nullptr, "vip", 2);
    EXPECT_EQ(page.initialTab(), 2);
    EXPECT_TRUE(popups.isEmpty()); // opening on it shows nothing
    waitOrThrow(page.onTabTapped(1));
    EXPECT_TRUE(popups.isEmpty());
    // Four taps show three popups. The limit is 3 and the count is kept in the settings, where the
    // fourth tap finds it used up.
    for (int i = 0; i < 4; ++i)
        waitOrThrow(page.onTabTapped(2));
    EXPECT_EQ(popups.size(), 3);
    EXPECT_EQ(prefs->getInt("nodeDiffPopupCount").value_or(-1), 3);

    // The user's way to stop it: the dialog's box, under the accent header
    // and title.
    ASSERT_FALSE(shownPopups.isEmpty());
    const PopupLook &look = shownPopups.first();
    EXPECT_EQ(popups.first(), LocaleModel::instance().translate("regular_vs_vip_title"));
    EXPECT_EQ(look.headerView, "AccentDialogIcon");
    EXPECT_EQ(look.titleColor, currentTheme()->accentColor().rgba());
    EXPECT_EQ(look.dismissLabel, LocaleModel::instance().translate("popup_dismiss"));
    EXPECT_TRUE(look.hasCheckbox);
    EXPECT_EQ(look.checkboxLabel, LocaleModel::instance().translate("not_show_again"));
    EXPECT_EQ(look.checkboxValue, QVariant(false));

    // Ticking the box once stores the limit at once.
    ASSERT_TRUE(waitOrThrow(prefs->setInt("nodeDiffPopupCount", 0)));
    popups.clear();
    tickNotShowAgain = true;
    // A new page object shows that the count lives in the settings and not in the page. The count
    // was put back to 0, so the first tap shows the popup, and the tick raises it straight to 3
    // and silences the second tap.
    NodesPageState again;
    waitOrThrow(again.onTabTapped(2));
    waitOrThrow(again.onTabTapped(2));
    EXPECT_EQ(popups.size(), 1);
    EXPECT_EQ(prefs->getInt("nodeDiffPopupCount").value_or(-1), 3);
}

// The reload is the node model's own load: here one that asks a fake host.
TEST_F(NodesPage, ANewChosenCountryReloadsButNeverTheFirstLook)
{
    FakeService fake;
    FakeHost *host = fake.addHost();
    const QString savedHost = currentApiHost();
    setCurrentHost(host->httpBase());
    activeHosts() = { host->httpBase() };
    setAppContextReady(true);
    // A fetch time left by an earlier test could hold back the list request that this test counts.
    ApiService::instance().clearFetchTimes();
    NodeModel live(&ApiService::instance(), nullptr);
    NodeModel::Storage storage;
    // Nothing is read back and each write succeeds, so the model starts without stored nodes and
    // leaves nothing behind.
    storage.read = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    storage.write = [](QString, std::optional<QString>) -> QCoro::Task<bool> { co_return true; };
    storage.setAnalyticsDefaults = [](const QVariantMap &) {};
    storage.contextReady = [] { return appContextReady(); };
    live.setStorage(storage);
    // The fixture's model is kept to be put back at the end. TearDown deletes whatever nodes
    // points to, and that must not be this object on the stack.
    NodeModel *fixtureNodes = std::exchange(nodes, &live);
    // The page finds its model among the mounted ones, so that entry is switched along with the
    // fixture's pointer.
    mountedModels->shown.nodes = nodes;
    const auto lists = [host] { return host->requestsTo(QStringLiteral("/api/v3/node/get")).size(); };

    NodeModel::setChosenCountry("jp");
    NodesPageState page;
    // The first look only takes note of "jp". The short wait after it gives an unwanted request
    // time to reach the host and be counted.
    page.checkChosenCountry();
    settle(50);
    EXPECT_EQ(lists(), 0);
    NodeModel::setChosenCountry("us");
    // The signal makes the page look again. "us" differs from "jp" and brings one request; the
    // second signal finds "us" unchanged, so the count stays at 1.
    Q_EMIT LocaleModel::instance().changed();
    EXPECT_TRUE(waitUntil([&] { return lists() == 1; }, 5000)) << lists();
    Q_EMIT LocaleModel::instance().changed();
    settle(100);
    EXPECT_EQ(lists(), 1);

    // The request still running uses the model and the fake host, which both go at the end of this
    // test, so it has to finish first.
    EXPECT_TRUE(waitUntil([] { return !ApiService::instance().inFlight().value("node_list"); }, 5000));
    NodeModel::setChosenCountry("");
    nodes = fixtureNodes;
    mountedModels->shown.nodes = nodes;
    ApiService::instance().clearFetchTimes();
    activeHosts().clear();
    setAppContextReady(false);
    setCurrentHost(savedHost);
}

// The country button asks first: a dialog naming the chosen country in bold,
// whose confirmation (and only that) opens the country page.
TEST_F(NodesPage, TheCountryButtonShowsTheCountryDialog)
{
    RouterRoute home;
    home.path = QStringLiteral("/");
    // Both routes build an empty page, since the test reads only the router's location.
    home.builder = [](Router &, const RouteState &) { return RoutePage {}; };
    RouterRoute country;
    country.path = QStringLiteral("/country");
    country.name = QStringLiteral("country");
    country.builder = home.builder;
    Router::Options options;
    options.routes = { home, country };
    Router root(options);
    root.setMounted(true);
    // The page reaches the router through this shared key, which must be unbound before root is
    // destroyed at the end of the test.
    rootNavigatorKey().bind(&root, root.rootNavigator());
    const struct
    {
        const char *chosen;
        bool confirm;
        const char *message;
        const char *location;
    } rows[] = {
        { "jp", true, "Locations are listed for <b>Japan</b>.", "/country" },
        { "jp", false, "Locations are listed for <b>Japan</b>.", "/" },
        { "", true, "Choose your country to see the locations meant for it.", "/country" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.chosen) + (row.confirm ? " confirm" : " cancel"));
        // A confirmed row leaves the router on /country, so each row starts from the home location
        // again.
        root.go(QStringLiteral("/"));
        NodeModel::setChosenCountry(QString::fromLatin1(row.chosen));
        NodesPageState page;
        QPointer<AppDialogState> dialog;
        // The fixture's handler answers only PopupDialogState, so this one picks up the confirm
        // dialog and leaves the answer to the test.
        const QMetaObject::Connection watch
            = QObject::connect(&DialogHost::instance(), &DialogHost::stackChanged, &answerer, [&] {
                  RouterEntry *top = dialogRouter.topEntry();
                  if (auto *state = top ? qobject_cast<AppDialogState *>(top->state()) : nullptr)
                      dialog = state;
              });
        page.openCountryDialog();
        ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }, 3000));
        // The handler writes to this round's local dialog pointer, so it must be gone before the
        // round ends.
        QObject::disconnect(watch);
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Your country"));
        EXPECT_EQ(dialog->contentRichText(), QString::fromUtf8(row.message));
        EXPECT_EQ(dialog->confirmLabel(), QStringLiteral("Change"));
        EXPECT_TRUE(dialog->property("showCancel").toBool());
        EXPECT_EQ(root.location(), QStringLiteral("/")) << "the page waits for the answer";
        row.confirm ? dialog->confirm() : dialog->cancel();
        EXPECT_TRUE(waitUntil([&] { return root.location() == QLatin1String(row.location); }, 3000))
            << root.location().toStdString();
        // After a cancel the location is "/" from the start and the wait above passes at once.
        // Only this second check, after a pause, shows that no navigation follows.
        settle(20);
        EXPECT_EQ(root.location(), QString::fromLatin1(row.location));
    }
    NodeModel::setChosenCountry(QString());
    rootNavigatorKey().unbind(&root);
}

TEST_F(NodesPage, TheCardPicksSilentlyForANewUserAndClearsAnOldFreeSignupChoice)
{
    signIn("free");
    users->setNewUser(true);
    addNodes("free_signup", "jp");
    NodeChooserCardState card;
    card.rebuild();
    // No entitlement: no pick.
    EXPECT_FALSE(card.autoPickState().has_value());
    EXPECT_EQ(card.avatar(), "icon");
    // One entry in the access list is enough to count as an entitlement, and the next rebuild
    // starts the pick.
    access->enabledAccess << Access();
    card.rebuild();
    ASSERT_TRUE(card.autoPickState().has_value());
    EXPECT_EQ(card.avatar(), "spinner");
    // The text still asks for a choice while the spinner turns, so the pick is not announced.
    EXPECT_EQ(card.centreText(), LocaleModel::instance().translate("region_select"));
    // Signed out: back to none, so a later build may try again.
    users->setUser(std::nullopt);
    card.rebuild();
    EXPECT_FALSE(card.autoPickState().has_value());
}

// Each view loads without a QML warning in both brands and languages.
TEST_F(NodesPage, PagesLoadWithoutWarnings)
{
    // An administrator is used so that the divider and the rows below it are loaded as well, the
    // disabled node included.
    signIn("vip", { "admin" });
    addNodes("vip", "jp", 2);
    addNodes("vip", "us");
    addNodes("vip", "us_la", 1, true);
    nodes->selection = NodeSelection { "vip", "jp", nodes->nodesByType["vip"]["jp"].first() };
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            // Brand and language are set before the theme is reset, so the theme is made anew from
            // the new values. The language is kept in two places and both have to change.
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            auto *state = new NodesPageState(nullptr, "vip", 2);
            QQuickItem *page = loadPage("NodesPage", state);
            ASSERT_TRUE(page);
            // From here the page item owns the state, so the two are destroyed together.
            state->setParent(page);
            QObject *card = m_harness.create("NodeChooserCard", {});
            ASSERT_TRUE(card) << m_harness.lastErrors().toStdString();
            QmlHarness::settle(30);
            // The list's object name ends in the type of its tab, so finding this one shows that
            // the opening tab was built.
            EXPECT_TRUE(findItem(page, "nodeSelectList_vip"));
        }
    }
}

} // namespace
