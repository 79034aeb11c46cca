/*
 * Checks the mailbox, message, FAQ, contact, help and backup pages in two ways. SupportPages
 * drives the page states from C++ on a mounted router and reads back the location, the recorded
 * launches and the logged events. SupportPagesLoad puts the same kinds of state, without a router,
 * behind their QML views. Both mark the FAQ request as in flight, so a FAQ page works from the
 * sections the test puts into LocaleModel. That mark and the FAQ map are process-wide, so they are
 * set before a page is built and cleared afterwards.
 */
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "app/feature_wiring.h"
#include "app/root_view_models.h"
#include "content/faq_loader.h"
#include "content/in_app_messages.h"
#include "content/pages/backup_domain_dialog_state.h"
#include "content/pages/content_pages.h"
#include "content/pages/faq_page_state.h"
#include "content/pages/in_app_messages_page_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/builtin_config.h"
#include "shell/routes/remote_menus.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/route_fixture.h"
#include "tests/support/page_test.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Builds a message dated a number of days before now. A negative daysAgo leaves the date unset,
// which is how the tests get an undated message. The id is a JSON value because the tests mix
// numbers and strings, such as 1 and "2".
InAppMessage message(const QJsonValue &id, const QString &title, const QString &body, int daysAgo,
    std::optional<QString> route = std::nullopt)
{
    InAppMessage m;
    m.id = id;
    m.title = title;
    m.message = body;
    if (daysAgo >= 0)
        m.date = QDateTime::currentDateTime().addDays(-daysAgo);
    m.route = std::move(route);
    return m;
}

// The name and token are derived from the uid, so users with different uids differ in all three.
// The end time lies 30 days ahead, so it has not passed while a test runs.
User signedInUser(const QString &uid)
{
    User user;
    user.uid = uid;
    user.name = QStringLiteral("user-") + uid;
    user.token = QStringLiteral("tok-") + uid;
    user.data = QJsonObject { { "status", "ok" } };
    user.endTime = QDateTime::currentDateTime().addDays(30);
    return user;
}

// Two sections in the shape the FAQ pages read: one with two entries and an escaped ampersand in
// its category, one with a single entry. Each entry has both a web and an app answer, so a test
// can tell which one is shown.
QVariantList faqSections()
{
    const auto item = [](const QString &title, const QVariant &links = {}) {
        QVariantMap out { { "title", title }, { "field_category", "Start" }, { "body", "<p>Web answer</p>" },
            { "field_app_content",
                "<p>App answer with <a href=\"https://127.0.0.1:9451/x\">a link</a></p>" } };
        // The default argument is an invalid QVariant, so an entry made without links lacks the
        // key altogether instead of holding an empty value.
        if (links.isValid())
            out.insert("field_links", links);
        return QVariant(out);
    };
    // One link with a title and a uri, one without a title, and one that is plain text instead of
    // an object.
    const QVariantList links { QVariantMap { { "title", "Store" }, { "uri", "store" } },
        QVariantMap { { "uri", "https://127.0.0.1:9451/none" } }, QVariant("text") };
    return { QVariantMap { { "category", "Start &amp; go" },
                 { "items", QVariantList { item("How do I connect?", links), item("Connect at login") } } },
        QVariantMap { { "category", "Plans" }, { "items", QVariantList { item("Refunds", "{not json") } } } };
}

// The mailbox page, the message page, the FAQ page, the contact and help
// pages and the backup card, against a mounted router with a recording
// launcher.
class SupportPages : public RouteFixture
{
protected:
    void SetUp() override
    {
        RouteFixture::SetUp();
        AppValues::setCurrentLanguage("en");
        // The pages find a FAQ load running and show what the model holds.
        ApiService::instance().inFlight()[kFaqKey] = true;
        users = std::make_unique<UserModel>();
        RouteEnv env;
        addContentPages(env);
        // The box belonging to this user model needs the fixture's store before a test marks
        // anything read, because the read marks are written there.
        InAppMessages::of(*users).setPrefs(prefs);
    }
    void TearDown() override
    {
        // The user model goes first, before the base fixture takes down what the model's message
        // box was given. The in-flight mark lives in a singleton and would otherwise stay set for
        // later tests.
        users.reset();
        ApiService::instance().inFlight()[kFaqKey] = false;
        RouteFixture::TearDown();
    }
    std::unique_ptr<UserModel> users;
};

TEST_F(SupportPages, TheMailboxIsASnapshotAndAClosedMessageIsRead)
{
    users->setUser(signedInUser("1001"));
    InAppMessages &box = InAppMessages::of(*users);
    // Message 3 is marked read for this user before the list arrives. Of the three messages set
    // next, 1 and 2 therefore count as unread.
    waitOrThrow(box.saveInAppMessageReadMeta({ { "3", QVariantMap() } }), 5s);
    box.setInAppMessages({ message(1, "<b>New</b> regions", "<p>Tokyo &amp; more</p>", 1),
        message("2", "Coupon", "20%   off\n today", 0), message(3, "Old", "Read before", 5) });
    ASSERT_EQ(box.unreadCount(), 2);

    InAppMessagesPageState page(router.get(), users.get());
    InAppMessageListModel &rows = *page.messages();
    ASSERT_EQ(rows.rowCount(), 3);
    const auto role = [&](int row, int r) { return rows.data(rows.index(row), r); };
    // Rows run from newest to oldest, not in the order given: message 2 is from today, message 1
    // from yesterday and message 3 from five days ago. Titles and previews lose their tags, and
    // the run of spaces and the line break in "20%   off\n today" shrink to single spaces. The
    // entity in "Tokyo &amp; more" is left as it is.
    EXPECT_EQ(role(0, InAppMessageListModel::TitleRole).toString(), "Coupon");
    EXPECT_EQ(role(0, InAppMessageListModel::PreviewRole).toString(), "20% off today");
    EXPECT_EQ(role(1, InAppMessageListModel::TitleRole).toString(), "New regions");
    EXPECT_EQ(role(1, InAppMessageListModel::PreviewRole).toString(), "Tokyo &amp; more");
    EXPECT_EQ(role(0, InAppMessageListModel::DateRole).toString(),
        QDateTime::currentDateTime().toString("yyyy-MM-dd"));
    EXPECT_TRUE(role(0, InAppMessageListModel::UnreadRole).toBool());
    EXPECT_FALSE(role(2, InAppMessageListModel::UnreadRole).toBool());

    // Later changes of the model do not reach the open page.
    box.setInAppMessages({ message(9, "Newer", "x", 0) });
    EXPECT_EQ(rows.rowCount(), 3);
    // The first list goes back in because the box now holds message 9 alone. Without this, closing
    // message 1 could not bring the unread count from 2 down to 1.
    box.setInAppMessages({ message(1, "<b>New</b> regions", "<p>Tokyo &amp; more</p>", 1),
        message("2", "Coupon", "20%   off\n today", 0), message(3, "Old", "Read before", 5) });

    // The argument is a row, not an id. Row 1 holds message 1 after the sorting.
    page.openMessage(1);
    ASSERT_NE(page.detail(), nullptr);
    EXPECT_TRUE(page.detail()->titleIsHtml());
    EXPECT_TRUE(role(1, InAppMessageListModel::UnreadRole).toBool()) << "read only once closed";
    waitOrThrow(page.closeDetailTask(), 5s);
    EXPECT_EQ(page.detail(), nullptr);
    EXPECT_FALSE(role(1, InAppMessageListModel::UnreadRole).toBool());
    EXPECT_EQ(box.unreadCount(), 1) << "the badge drops";
    // The setting is one JSON object keyed by uid, and under each uid by message id. Key "3" was
    // saved at the start and "1" was added by closing the message, so a new mark must extend the
    // old ones and not replace them. The numeric id 1 becomes a text key.
    const QJsonObject stored
        = QJsonDocument::fromJson(prefs->getString(kReadInAppMetaSetting)->toUtf8()).object();
    EXPECT_EQ(stored.value("1001").toObject().keys(), QStringList({ "1", "3" }));
}

TEST_F(SupportPages, AGuestsReadsLastOnlyAsLongAsTheList)
{
    // No user is set on the model, which makes this the guest case. Closing the message marks the
    // row read in the open page, but the box still counts 1 unread and nothing is written to the
    // store.
    InAppMessages &box = InAppMessages::of(*users);
    box.setInAppMessages({ message(1, "Hello", "x", 0) });
    InAppMessagesPageState page(router.get(), users.get());
    page.openMessage(0);
    waitOrThrow(page.closeDetailTask(), 5s);
    EXPECT_FALSE(
        page.messages()->data(page.messages()->index(0), InAppMessageListModel::UnreadRole).toBool());
    EXPECT_EQ(box.unreadCount(), 1);
    EXPECT_FALSE(prefs->getString(kReadInAppMetaSetting).has_value());
}

TEST_F(SupportPages, TheDateShowsTheUsersStartWhenTheMessageIsLater)
{
    User user = signedInUser("1001");
    // The start lies between the two dated messages: one is from today, the other 2000 days old.
    // The earlier of start and message date is shown, so row 0 gets the start and row 1 keeps its
    // own date. The undated message sorts last and shows empty text, not the start.
    user.init = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
    users->setUser(user);
    InAppMessages::of(*users).setInAppMessages(
        { message(1, "After", "x", 0), message(2, "Before", "x", 2000), message(3, "Undated", "x", -1) });
    InAppMessagesPageState page(router.get(), users.get());
    const auto date = [&](int row) {
        return page.messages()->data(page.messages()->index(row), InAppMessageListModel::DateRole).toString();
    };
    EXPECT_EQ(date(0), "2026-03-04");
    EXPECT_EQ(date(1), QDateTime::currentDateTime().addDays(-2000).toString("yyyy-MM-dd"));
    EXPECT_EQ(date(2), "");
}

TEST_F(SupportPages, TheMessagePageOpensItsRouteOrLink)
{
    // One message to tap: the route it carries, where the router must stand afterwards and how
    // many launches must be recorded.
    struct Case
    {
        std::optional<QString> route;
        QString location;
        int launches;
    };
    // A route name moves the router and launches nothing. A web link is launched and leaves the
    // router where it was. A message without a route does neither.
    const Case cases[] = {
        { QString("couponCenter"), "/couponCenter", 0 },
        { QString("https://127.0.0.1:9451/news"), "/", 1 },
        { std::nullopt, "/", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route.value_or("none").toStdString());
        // Each case starts from the root page with empty records, since the case before may have
        // navigated, launched or logged. The records are cleared after the settling, so what the
        // reset itself causes is not counted.
        router->go("/");
        ::settle(20);
        launcher.launched.clear();
        events->events.clear();
        InAppMessageDetailPageState detail(router.get(), message(1, "T", "B", 0, c.route), QString());
        EXPECT_EQ(detail.hasRoute(), c.route.has_value());
        detail.tap();
        ::settle(60);
        EXPECT_EQ(location(), c.location);
        EXPECT_EQ(launcher.launched.size(), c.launches);
        // The event belongs to the launch of a link alone, so it must be missing when the tap led
        // to an app page or nowhere.
        EXPECT_EQ(eventNames().contains("launch_url_route"), c.launches > 0);
    }
}

TEST_F(SupportPages, TheFaqOpensTheEntriesTheQuestionNames)
{
    struct Case
    {
        std::optional<QString> title;
        bool contain;
        QStringList open;
    };
    const Case cases[] = {
        { QString("HOW DO I CONNECT?"), false, { "How do I connect?" } },
        { QString("connect"), true, { "How do I connect?", "Connect at login" } },
        { QString("connect"), false, {} },
        { std::nullopt, false, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.value_or("none").toStdString());
        QVariantList sections = faqSections();
        // What an earlier visit left open is closed by the new start.
        QVariantMap plans = sections[1].toMap();
        // QVariant hands out copies, so the entry is taken out, changed and put back level by
        // level. Changing the nested map in place would not reach the sections list.
        QVariantMap refunds = plans["items"].toList()[0].toMap();
        refunds.insert("expanded", true);
        plans.insert("items", QVariantList { refunds });
        sections[1] = plans;
        // Sections are stored per language, so they go in under the current one, and before the
        // page is built.
        LocaleModel::instance().faq.insert(LocaleModel::instance().language(), sections);
        FaqArgs args;
        args.title = c.title;
        args.contain = c.contain;
        FaqPageState page(router.get(), args);
        ASSERT_TRUE(waitUntil([&] { return !page.loading(); }, 3000));
        // Titles are collected in page order across both sections. "Refunds" was marked expanded
        // above, so it would turn up here and fail the comparison if the old state survived.
        QStringList open;
        for (const QVariant &section : page.sections())
            for (const QVariant &entry : section.toMap().value("entries").toList())
                if (entry.toMap().value("expanded").toBool())
                    open << entry.toMap().value("title").toString();
        EXPECT_EQ(open, c.open);
    }
    // The links: only titled objects become buttons; a broken text none.
    const QVariantList sections = FaqPageState(router.get(), {}).sections();
    const QVariantList first = sections[0].toMap()["entries"].toList();
    // Of the three links in the fixture data only "Store" has a title, which leaves one button.
    EXPECT_EQ(first[0].toMap()["links"].toList().size(), 1);
    // The app answer is taken although the entry also has a web answer in its body.
    EXPECT_TRUE(first[0].toMap()["content"].toString().contains("App answer"));
    // The links of "Refunds" are text that does not parse as JSON. The entry still appears, just
    // with an empty list.
    EXPECT_TRUE(sections[1].toMap()["entries"].toList()[0].toMap()["links"].toList().isEmpty());
    LocaleModel::instance().faq.clear();
}

TEST_F(SupportPages, TheMoreButtonNeedsAnOpenableLinkAndItsText)
{
    LocaleModel::instance().faq.insert(LocaleModel::instance().language(), faqSections());
    struct Case
    {
        const char *link;
        bool text;
        bool shown;
    };
    // The first two cases each lack one half, the link or the text, and the third has both. The
    // last has text and a value that is not an openable address, so having any link at all is not
    // enough.
    const Case cases[] = {
        { nullptr, true, false },
        { "https://127.0.0.1:9451/faq", false, false },
        { "https://127.0.0.1:9451/faq", true, true },
        { "store", true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link ? c.link : "no link");
        // The configuration outlasts a round, so the case without a link has to remove the value.
        if (c.link)
            ConfigConsts::set("faq_link", QString::fromLatin1(c.link));
        else
            ConfigConsts::remove("faq_link");
        // An empty translation stands for missing text. It is merged in explicitly because the
        // text from an earlier case would otherwise still be there.
        LocaleModel::instance().mergeRemoteTranslations(
            LocaleModel::instance().language(), { { "faq_more", c.text ? "More questions" : "" } });
        FaqPageState page(router.get(), {});
        ::settle(50);
        EXPECT_EQ(page.showMore(), c.shown);
        if (c.shown) {
            page.openMore();
            // The launch arrives later than the call, hence the wait. Exactly one is expected, as
            // the other cases never call openMore.
            EXPECT_TRUE(waitUntil([&] { return launcher.launched.size() == 1; }, 3000));
            EXPECT_TRUE(eventNames().contains("launch_url_faq_more"));
        }
    }
    LocaleModel::instance().faq.clear();
}

TEST_F(SupportPages, MenuItemsKeepDisabledOnesAndShowUntranslatedTitlesAsWritten)
{
    // An item whose route is not valid stays in the menu but is disabled. The title has no
    // translation, so it is shown as written with its placeholder filled in, and the font size
    // falls back to 16.
    const QVariantMap shown = SupportMenuPageState::shownItem(
        { { "title", "Mail {{platform}} support" }, { "route", "x" }, { "valid_route", false } });
    EXPECT_FALSE(shown.value("enabled").toBool());
    EXPECT_EQ(shown.value("title").toString(), fillPlaceholders(QString("Mail {{platform}} support")));
    EXPECT_FALSE(shown.value("title").toString().contains("{{"));
    EXPECT_EQ(shown.value("fontSize").toDouble(), 16.0);
    // Without a valid_route key the item counts as enabled, so only an explicit false disables it.
    EXPECT_TRUE(SupportMenuPageState::shownItem({ { "route", "faq" } }).value("enabled").toBool());

    // Loaded menus are shared state, so they are reset before the test and again at its end. The
    // load must finish before the page state is built, since its groups are read straight away.
    resetRemoteMenusForTests();
    ConfigConsts::set("help_menus", R"([[{"route":"faq"}],[],[{"route":"about"}]])");
    waitOrThrow(loadMenusFromConfigAndWait(), 5s);
    SupportMenuPageState page(router.get());
    EXPECT_EQ(page.helpGroups().size(), 2) << "an empty group is left out";
    resetRemoteMenusForTests();
}

TEST_F(SupportPages, TheBackupCardSavesUnderOneNameAndClosesItsDialog)
{
    // With no remote value set yet, the address comes from the built-in configuration. Once
    // "backup_domain" is configured, that value wins.
    EXPECT_EQ(BackupDomainDialogState::backupAddress(), BuiltinConfig::text("backup_domain"));
    EXPECT_TRUE(BuiltinConfig::text("backup_domain").startsWith("http://127.0.0.1"));
    ConfigConsts::set("backup_domain", "https://127.0.0.1:9451/mirror");
    EXPECT_EQ(BackupDomainDialogState::backupAddress(), "https://127.0.0.1:9451/mirror");

    // The app's saver (the poster exporter, tested with a drawn card in the
    // feature wiring tests); here without a card, so nothing is written.
    for (int i = 0; i < 2; ++i) {
        openRoute("backupDomain", router.get());
        ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }, 3000))
            << DialogHost::instance().openCount();
        // The route creates the state, so the test has to fetch it from the dialog's property. The
        // cast gives null if another kind of dialog is on top.
        auto *state
            = qobject_cast<BackupDomainDialogState *>(topDialog()->property("state").value<QObject *>());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->address(), "https://127.0.0.1:9451/mirror");
        state->save(nullptr);
        EXPECT_TRUE(eventNames().contains("save_backup_domain")) << "logged without waiting for the save";
        EXPECT_TRUE(waitUntil([&] { return topDialog() == nullptr; }, 3000)) << "closed once saved";
    }
    EXPECT_EQ(BackupDomainDialogState::kFileName, "korvinet_backup_qr_code.png");
}

// Every page here loads without a QML warning in both brands and languages,
// with content in it.
class SupportPagesLoad : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The app's graph: the pages' collaborators, the root view's models
        // (none mounted here) and the HTML pattern.
        m_graph.build();
    }
    void TearDown() override
    {
        // The test leaves the last pair of brand and language in place, also when an assertion
        // ends it early, so the defaults are restored here and not at the end of the loop.
        AppValues::setAppId("korvinet");
        AppValues::setInstallSource("korvinet");
        AppValues::setCurrentLanguage("en");
        LocaleModel::instance().setLanguage("en");
        LocaleModel::instance().faq.clear();
        ApiService::instance().inFlight()[kFaqKey] = false;
        resetBrandTheme();
        PageTest::TearDown();
    }

    TestAppGraph m_graph;
};

TEST_F(SupportPagesLoad, EveryPageInEveryBrandAndLanguage)
{
    UserModel users;
    for (const QString &brand : { QString("korvinet"), QString("tesmo") }) {
        for (const QString &lang : { QString("en"), QString("zh_hans") }) {
            SCOPED_TRACE((brand + '/' + lang).toStdString());
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            // The first message carries a route because the row looked up below, detailMoreRow, is
            // part of its detail view. The second has no date, so an undated row is drawn too.
            InAppMessages::of(users).setInAppMessages(
                { message(1, "<b>Title</b> one", "<p>Body</p>", 0, "faq"), message(2, "Plain", "Text", -1) });
            auto *inbox = new InAppMessagesPageState(nullptr, &users);
            QQuickItem *page = loadPage("InAppMessagesPage", inbox);
            ASSERT_NE(page, nullptr);
            // As with the other states in this loop, the view takes ownership once it has loaded,
            // so the state lives as long as the bindings that read it.
            inbox->setParent(page);
            inbox->openMessage(0);
            ASSERT_TRUE(waitUntil([&] { return findItem(page, "detailMoreRow") != nullptr; }));
            // The detail is closed and the event loop runs briefly, so warnings raised while the
            // detail view goes away are seen as well.
            inbox->closeDetail();
            QmlHarness::settle(20);

            // With neither a router nor a user model the page must still load and simply have
            // nothing to list.
            auto *empty = new InAppMessagesPageState(nullptr, nullptr);
            QQuickItem *emptyPage = loadPage("InAppMessagesPage", empty);
            ASSERT_NE(emptyPage, nullptr);
            empty->setParent(emptyPage);

            // The mark is set before the FAQ state is built, so that state uses the sections
            // inserted on the next line.
            ApiService::instance().inFlight()[kFaqKey] = true;
            LocaleModel::instance().faq.insert(lang, faqSections());
            FaqArgs args;
            // A title that matches an entry makes the page load with one answer open, so the
            // expanded layout is covered too.
            args.title = "How do I connect?";
            auto *faq = new FaqPageState(nullptr, args);
            QQuickItem *faqPage = loadPage("FaqPage", faq);
            ASSERT_NE(faqPage, nullptr);
            faq->setParent(faqPage);
            ASSERT_TRUE(waitUntil([&] { return !faq->loading(); }));

            // Both views work on the same state class, but each gets its own instance because each
            // page becomes the owner of its state.
            for (const QString &view : { QString("ContactPage"), QString("HelpPage") }) {
                auto *menus = new SupportMenuPageState(nullptr);
                QQuickItem *menuPage = loadPage(view, menus);
                ASSERT_NE(menuPage, nullptr);
                menus->setParent(menuPage);
            }

            auto *backup = new BackupDomainDialogState;
            QObject *dialog
                = m_harness.create("BackupDomainDialog", { { "dialogState", QVariant::fromValue(backup) } });
            ASSERT_NE(dialog, nullptr) << m_harness.lastErrors().toStdString();
            backup->setParent(dialog);
            // The code is looked up with a wait, as it need not exist at the moment the dialog has
            // been created.
            ASSERT_TRUE(waitUntil([&] { return findItem(dialog, "backupDomainQr") != nullptr; }));
        }
    }
}

} // namespace
