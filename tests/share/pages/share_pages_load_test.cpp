/*
 * Loads the sharing pages over the fixture's app graph and checks what a user would see: the
 * views, the share menu, the file dialog, the scroll position and the poster's pictures. A test
 * makes a page's state, passes it to loadPage and then makes it a child of the loaded item. Brand
 * and language are settings of the whole process, so they are set before a page is loaded, and the
 * fixture's TearDown puts them back. Menus, dialogs and network answers arrive through the event
 * loop, hence the waits between a step and its check.
 */
#include "account/user_model.h"
#include "platform/share_sheet.h"
#include "share/pages/gift_card_page_state.h"
#include "share/pages/points_history_page_state.h"
#include "share/pages/refer_app_page_state.h"
#include "share/pages/referral_page_state.h"
#include "share/pages/share_poster_page_state.h"
#include "shell/theme/reward_styles.h"
#include "tests/fake_service/share_store.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include "tests/share/pages/share_fixture.h"
#include <QFile>

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// Every sharing view loads without a QML warning in both brands and both
// languages. With KORV_SHOTS set to a folder (under Xvfb), each view is also
// saved there as a picture.
namespace {
// Status goes into the raw data map, while the points and the token have fields of their own.
User signedInUser()
{
    User user;
    user.uid = QStringLiteral("1024");
    user.name = QStringLiteral("demo");
    user.token = QStringLiteral("demo-token");
    user.point = 1250;
    user.data.insert(QStringLiteral("status"), QStringLiteral("ok"));
    return user;
}

// Goes through the JSON parser, so the pages get a card with parsed fields. A "used" card also
// carries its redeemer, the time and the sender's message, which gives that view texts an unused
// card lacks.
StoreCredit card(const char *state)
{
    // The plan name is a string that itself holds JSON, with one name for each language.
    QJsonObject json { { QStringLiteral("number"), QStringLiteral("GIFT8842") },
        { QStringLiteral("plan_name"), QStringLiteral(R"({"en":"VIP month","cn":"VIP 月付"})") },
        { QStringLiteral("state"), QLatin1String(state) },
        { QStringLiteral("issuer"), QStringLiteral("demo") },
        { QStringLiteral("time"), QStringLiteral("2026-11-01 08:00:00") },
        { QStringLiteral("expiration_date"), QStringLiteral("2027-11-01 08:00:00") } };
    // The view compares the text; comparing the two char pointers would compare addresses.
    if (std::string_view(state) == "used") {
        json.insert(QStringLiteral("redeemer"), QStringLiteral("friend@example.invalid"));
        json.insert(QStringLiteral("redeem_time"), QStringLiteral("2026-12-02 09:30:00"));
        json.insert(QStringLiteral("sender_name"), QStringLiteral("Ming"));
        json.insert(QStringLiteral("message"), QStringLiteral("Happy holidays!"));
    }
    return StoreCredit::fromJson(json);
}
} // namespace

class SharePagesLoad : public ShareFixture
{
protected:
    // The graph again with the window's own share menu.
    void useTheWindowsShareMenu()
    {
        // With no presenter set, the graph uses the window's own menu. SetUp has already built the
        // graph with the recording one, so it is built again for the change to count. From then on
        // the fixture's sheets and answer play no part, and a test has to work the menu's items
        // instead.
        m_graph.boundaries().shareSheetPresenter = nullptr;
        m_graph.build();
    }
};

TEST_F(SharePagesLoad, EveryViewInEveryBrandAndLanguage)
{
    // The top-level name "invalid" is reserved and never resolves, so these links can be shown but
    // lead nowhere.
    ConfigConsts::set(QStringLiteral("store_credit_link"), QStringLiteral("https://k.invalid/gift"));
    ConfigConsts::set(QStringLiteral("referral_link"), QStringLiteral("https://k.invalid/r"));
    ConfigConsts::set(QStringLiteral("refer_app_link"), QStringLiteral("https://k.invalid/app"));
    UserModel signedIn;
    signedIn.setUser(signedInUser());
    // Stays without a user, for the "_out" views.
    UserModel signedOut;
    QList<HistoryEntry> entries;
    for (const QJsonValue &value : FakeShareStore::sampleHistory())
        entries.append(normalizeHistoryEntry(value.toObject()));
    // A stable sort, so entries that compare as equal keep the order of the sample.
    std::stable_sort(entries.begin(), entries.end(), compareHistoryEntries);
    // The history belongs to this user model, and the points page further down is made from the
    // same one.
    PointsHistory::of(&signedIn)->replaceEntries(entries);

    // A view's name with the maker of its state. The makers run again for each brand and language,
    // since a state belongs to the page it was loaded with and cannot serve twice. They hold the
    // models by reference, so the models must outlive the loops.
    const std::vector<std::pair<QString, std::function<QObject *()>>> pages {
        { QStringLiteral("GiftCardPage_unused"),
            [&] {
                auto *state
                    = new GiftCardPageState(GiftCodeArgs { card("enable"), {}, {} }, &signedIn, nullptr);
                // Opened here, so the load covers the controls for personalising the poster too.
                state->personalize()->setExpanded(true);
                return state;
            } },
        { QStringLiteral("GiftCardPage_used"),
            [&] {
                return new GiftCardPageState(GiftCodeArgs { card("used"), {}, {} }, &signedIn, nullptr);
            } },
        { QStringLiteral("GiftCardPage_number"),
            [&] {
                // Has a number but no card, so the page must load without any card data.
                return new GiftCardPageState(
                    GiftCodeArgs { {}, QStringLiteral("NOPE1"), {} }, &signedIn, nullptr);
            } },
        { QStringLiteral("SharePosterPage_in"),
            [&] { return new SharePosterPageState(SharePosterArgs {}, &signedIn, nullptr); } },
        { QStringLiteral("SharePosterPage_out"),
            [&] { return new SharePosterPageState(SharePosterArgs {}, &signedOut, nullptr); } },
        { QStringLiteral("ReferAppPage"), [] { return new ReferAppPageState; } },
        { QStringLiteral("PointsHistoryPage"), [&] { return new PointsHistoryPageState(&signedIn); } },
        { QStringLiteral("ReferralPage_in"),
            [&] { return new ReferralPageState(ShareArgs {}, &signedIn, nullptr); } },
        { QStringLiteral("ReferralPage_out"),
            [&] { return new ReferralPageState(ShareArgs {}, &signedOut, nullptr); } },
        { QStringLiteral("ReferralPage_active"),
            [&] {
                // Runs when the view's turn comes, not when the table is built, so the "_in" view
                // earlier in the same round still has no agent info.
                signedIn.setAgentInfo(AgentInfo::fromJson(QJsonObject { { "status", "active" } }));
                return new ReferralPageState(ShareArgs {}, &signedIn, nullptr);
            } },
        { QStringLiteral("ReferralPage_pending"),
            [&] {
                signedIn.setAgentInfo(AgentInfo::fromJson(QJsonObject { { "status", "pending" } }));
                return new ReferralPageState(ShareArgs {}, &signedIn, nullptr);
            } },
    };
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            // After the brand ids, so that the theme made next follows the new brand.
            resetBrandTheme();
            const QString suffix = QLatin1Char('_') + brand + QLatin1Char('_') + lang;
            for (const auto &[name, make] : pages) {
                SCOPED_TRACE((name + suffix).toStdString());
                QObject *state = make();
                // The text before the first underscore is the QML page: ReferralPage_out loads
                // ReferralPage, and the rest only tells the views apart.
                QQuickItem *item = loadPage(name.section(QLatin1Char('_'), 0, 0), state);
                ASSERT_NE(item, nullptr);
                // The page now owns the state, so the two go together.
                state->setParent(item);
                QmlHarness::settle(20);
                if (name.startsWith(QLatin1String("GiftCardPage"))
                    || name.startsWith(QLatin1String("SharePoster"))) {
                    // Both kinds of page have a poster, so their state must be a PosterPageState.
                    // By now the QML must have given it the item to capture, without which a save
                    // or a share fails.
                    auto *poster = qobject_cast<PosterPageState *>(state);
                    ASSERT_NE(poster, nullptr);
                    EXPECT_NE(poster->captureItem(), nullptr);
                }
                if (name == QLatin1String("ReferAppPage")) {
                    // The brand's accent, from the theme.
                    const QColor accent = currentTheme()->accentColor();
                    QQuickItem *card = findItem(item, QStringLiteral("referAppCard"));
                    QQuickItem *link = findItem(item, QStringLiteral("referAppLink"));
                    ASSERT_TRUE(card && link);
                    // The border is a grouped property: it is read as an object, which then has
                    // the colour.
                    EXPECT_EQ(card->property("border").value<QObject *>()->property("color").value<QColor>(),
                        accent);
                    EXPECT_EQ(link->property("color").value<QColor>(), accent);
                }
                if (name == QLatin1String("ReferralPage_active")) {
                    auto *referral = qobject_cast<ReferralPageState *>(state);
                    EXPECT_EQ(referral->rewardTabCount(), 2);
                    EXPECT_EQ(referral->agentStatus(), QStringLiteral("active"));
                }
                // Returns at once without KORV_SHOTS, so a plain run neither waits the extra 300
                // ms nor writes a picture.
                shoot(name + suffix);
                // The active and pending makers change the shared model. Cleared here, or
                // ReferralPage_in would start the next brand or language with the agent info of
                // the last view.
                signedIn.setAgentInfo(std::nullopt);
                if (name == QLatin1String("GiftCardPage_unused")
                    && !qEnvironmentVariableIsEmpty("KORV_SHOTS")) {
                    auto *gift = qobject_cast<GiftCardPageState *>(state);
                    // With pictures wanted, the poster as saved to Downloads is put beside the
                    // pictures of the window.
                    ASSERT_TRUE(waitOrThrow(gift->saveImageNow()));
                    // Dropping the first character takes off the underscore: "_korvinet_en" gives
                    // exported_korvinet_en.png.
                    const QString shot = qEnvironmentVariable("KORV_SHOTS") + QStringLiteral("/exported_")
                        + suffix.mid(1) + QStringLiteral(".png");
                    // QFile::copy does not overwrite, so a picture from an earlier run has to go
                    // first.
                    QFile::remove(shot);
                    QFile::copy(downloadsPath(gift->fileName()), shot);
                }
                // The page is only hidden here, not deleted; left visible, it could show up in the
                // next view's picture.
                item->setVisible(false);
            }
            // The button is not a page with a state, so the harness creates it directly, once for
            // each brand and language.
            QObject *button = m_harness.create(QStringLiteral("ShareHomeButton"));
            ASSERT_NE(button, nullptr) << m_harness.lastErrors().toStdString();
            shoot(QStringLiteral("ShareHomeButton") + suffix);
            qobject_cast<QQuickItem *>(button)->setVisible(false);
        }
    }
}

TEST_F(SharePagesLoad, TheShareMenuOverThePage)
{
    // Comes before a page is made, so the page works on the rebuilt graph.
    useTheWindowsShareMenu();
    for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
        LocaleModel::instance().setLanguage(lang);
        auto *state = new GiftCardPageState(
            GiftCodeArgs {
                StoreCredit::fromJson(QJsonObject { { QStringLiteral("number"), QStringLiteral("MENU1") },
                    { QStringLiteral("state"), QStringLiteral("enable") } }),
                {}, {} },
            nullptr, nullptr);
        QQuickItem *item = loadPage(QStringLiteral("GiftCardPage"), state);
        ASSERT_NE(item, nullptr);
        state->setParent(item);
        QmlHarness::settle(30);
        // Left running on purpose: it opens the menu and can finish only after the click further
        // down.
        QCoro::Task<> sharing = state->shareImageNow();
        QQuickItem *copy = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The item is missing until the menu is up. The assignment inside the condition
                // keeps the item found last for the click.
                return (copy
                    = findItem(m_harness.window()->contentItem(), QStringLiteral("shareAction_copy_image")));
            },
            5000));
        ASSERT_NE(
            findItem(m_harness.window()->contentItem(), QStringLiteral("shareAction_save_as")), nullptr);
        shoot(QStringLiteral("ShareSheetMenu_") + lang);
        // Emptied first, or the PNG from the first language would pass for the second one's.
        QGuiApplication::clipboard()->clear();
        // Goes through the item's own clicked signal, so the menu's handler makes the choice and
        // not a direct call on the sheet.
        QMetaObject::invokeMethod(copy, "clicked");
        waitOrThrow(std::move(sharing));
        EXPECT_TRUE(notices.isEmpty());
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_TRUE(mime->hasFormat(QStringLiteral("image/png"))) << "the menu's choice was carried out";
        item->setVisible(false);
    }
}

// "Save as…" opens the desktop's file dialog (the Qt Quick one here), which
// loads with no QML warning: it needs the folder-list module set-up installs.
TEST_F(SharePagesLoad, SaveAsOpensTheFileDialogWithoutAWarning)
{
    useTheWindowsShareMenu();
    LocaleModel::instance().setLanguage(QStringLiteral("en"));
    auto *state = new GiftCardPageState(
        GiftCodeArgs {
            StoreCredit::fromJson(QJsonObject { { QStringLiteral("number"), QStringLiteral("SAVE1") },
                { QStringLiteral("state"), QStringLiteral("enable") } }),
            {}, {} },
        nullptr, nullptr);
    QQuickItem *item = loadPage(QStringLiteral("GiftCardPage"), state);
    ASSERT_NE(item, nullptr);
    state->setParent(item);
    QmlHarness::settle(30);
    QCoro::Task<> sharing = state->shareImageNow();
    QQuickItem *saveAs = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (
                saveAs = findItem(m_harness.window()->contentItem(), QStringLiteral("shareAction_save_as")));
        },
        5000));
    // The share goes on waiting after this, now for the place to save to.
    QMetaObject::invokeMethod(saveAs, "clicked");
    // The dialog made its Qt Quick implementation (which needs the folder-list module).
    QObject *dialog = nullptr;
    // The dialog object alone does not prove that its Qt Quick implementation was made, so both
    // must be found. The implementation is looked up by class name, as it is a private type of Qt.
    ASSERT_TRUE(waitUntil(
        [&] {
            dialog = m_harness.window()->findChild<QObject *>(QStringLiteral("saveAsDialog"));
            for (QObject *object : m_harness.window()->findChildren<QObject *>())
                if (object->inherits("QQuickFileDialogImpl"))
                    return dialog != nullptr;
            return false;
        },
        5000));
    // Time for warnings that come only after the dialog was created, before the guard is read.
    QmlHarness::settle(200);
    EXPECT_TRUE(m_guard.warnings().isEmpty()) << m_guard.report().toStdString();
    shoot(QStringLiteral("SaveAsDialog"));
    // Closed with nothing chosen, as the dialog's cancel does.
    QObject *menu = m_harness.window()->findChild<QObject *>(QStringLiteral("shareSheetMenu"));
    ASSERT_NE(menu, nullptr);
    // The fixture records no sheet while the window's own menu is in use, so the sheet is taken
    // from the menu's property.
    auto *sheet = menu->property("sheet").value<ShareSheet *>();
    ASSERT_NE(sheet, nullptr);
    // An empty URL means that no place was chosen. The share needs this answer to end; without it
    // the wait on the next line would not be met.
    sheet->saveTo(QUrl());
    waitOrThrow(std::move(sharing));
}

// The agent card in the rewards' look: the title in the title style, the
// pending icon in the alert colour, the agent-page button on the card box;
// and a cold open that asks for the agent card lands with the card at the top.
TEST_F(SharePagesLoad, TheAgentCardLooksLikeTheRewardsAndAColdOpenScrollsToItsTop)
{
    // One model serves both brands; its agent info is set anew in each round.
    UserModel signedIn;
    signedIn.setUser(signedInUser());
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        SCOPED_TRACE(brand.toStdString());
        AppValues::setAppId(brand);
        AppValues::setInstallSource(brand);
        resetBrandTheme();
        signedIn.setAgentInfo(AgentInfo::fromJson(QJsonObject { { "status", "in_review" } }));
        auto *state = new ReferralPageState(ShareArgs { QStringLiteral("agent") }, &signedIn, nullptr);
        QQuickItem *page = loadPage(QStringLiteral("ReferralPage"), state);
        ASSERT_NE(page, nullptr);
        state->setParent(page);
        // The service's "in_review" counts as "pending" on the page, and the checks below rely on
        // that.
        ASSERT_EQ(state->agentStatus(), QStringLiteral("pending"));
        QQuickItem *icon = findItem(page, QStringLiteral("agentStatusIcon"));
        QQuickItem *title = findItem(page, QStringLiteral("agentTitle"));
        QQuickItem *cardButton = findItem(page, QStringLiteral("agentPageButton"));
        QQuickItem *applyButton = findItem(page, QStringLiteral("agentButton"));
        ASSERT_TRUE(icon && title && cardButton && applyButton);
        // Colours are compared with what RewardStyles gives at this moment and not with fixed
        // values, since the loop changes the brand.
        EXPECT_EQ(icon->property("color").value<QColor>(), RewardStyles::alertColor());
        const QFont font = title->property("font").value<QFont>();
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.pointSizeF(), 18.0);
        EXPECT_EQ(title->property("color").value<QColor>(), RewardStyles::accentColor());
        EXPECT_TRUE(cardButton->isVisible());
        // The button is in the tree but hidden in this status, so finding it above says nothing
        // about its being seen.
        EXPECT_FALSE(applyButton->isVisible());
        EXPECT_EQ(cardButton->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
            RewardStyles::cardBoxColor());

        // The scroll of the cold open: the card's top at the view's top, or the end of the range.
        ASSERT_TRUE(waitUntil([&] { return state->highlightAgent(); }, 3000));
        QQuickItem *flick = findItem(page, QStringLiteral("referralFlick"));
        QQuickItem *card = findItem(page, QStringLiteral("agentCard"));
        ASSERT_TRUE(flick && card);
        // A Flickable scrolls by moving its content item. A place measured inside that item does
        // not change with the scroll, so it can be compared with contentY.
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal top = card->mapToItem(content, QPointF(0, 0)).y();
        // The offset is the card's top, but at most the end of the range. With content 2000 high
        // in a view of 800, the range ends at 1200: a card at 900 gives 900, one at 1500 gives
        // 1200.
        const qreal expected = ReferralPageState::scrollOffset(
            top, flick->property("contentHeight").toReal(), flick->height());
        EXPECT_NEAR(flick->property("contentY").toReal(), expected, 0.5);
        // Without this, a page that never scrolled could pass with both values at 0.
        EXPECT_GT(expected, 0.0) << "the card lies below the first screen";
        shoot(QStringLiteral("ReferralPage_agent_scrolled_") + brand);
        page->setVisible(false);
    }
}

// The pictures of the remote configuration: while one loads nothing stands
// in its place (the card fill shows through); the default picture shows
// only without a setting, or when the picture cannot be loaded.
TEST_F(SharePagesLoad, APosterShowsNoDefaultPictureWhileItsOwnLoads)
{
    // A loopback server that takes the request and never answers, and a
    // port where nobody listens.
    QTcpServer silent;
    // With no port given, the system picks a free one, read later through serverPort.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Takes connections until the queue is empty, when nextPendingConnection gives null. The
    // sockets are kept open and unanswered: closing one would make the load fail instead of
    // leaving it under way.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    quint16 refused = 0;
    {
        // Borrows a free port and gives it up at the end of this block, so a connection to it is
        // refused. The number must be read while the probe still listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        refused = probe.serverPort();
    }
    const QString waiting = QStringLiteral("http://127.0.0.1:%1/poster.png").arg(silent.serverPort());
    const QString failing = QStringLiteral("http://127.0.0.1:%1/poster.png").arg(refused);
    UserModel signedOut;
    const struct
    {
        const char *name;
        QString address; // "" no setting
        bool defaultShown;
    } cases[] = {
        { "no setting", QString(), true },
        { "loading", waiting, false },
        { "failed", failing, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the addresses of the row before, so the rows do not depend on their order.
        ConfigConsts::resetForTests();
        if (!c.address.isEmpty()) {
            ConfigConsts::set(QStringLiteral("poster_bg_url"), c.address);
            ConfigConsts::set(QStringLiteral("poster_logo_url"), c.address);
        }
        auto *state = new SharePosterPageState(SharePosterArgs {}, &signedOut, nullptr);
        QQuickItem *item = loadPage(QStringLiteral("SharePosterPage"), state);
        ASSERT_NE(item, nullptr);
        state->setParent(item);
        QQuickItem *background = findItem(item, QStringLiteral("posterDefaultBackground"));
        QQuickItem *logo = findItem(item, QStringLiteral("posterDefaultLogo"));
        ASSERT_TRUE(background && logo);
        if (c.defaultShown) {
            // The failed row gets here only after its connection was refused, hence the wait;
            // without a setting the pictures may be up at once.
            EXPECT_TRUE(waitUntil([&] { return background->isVisible() && logo->isVisible(); }, 5000));
            // The image view's own note of the failed load, and nothing else.
            for (const QString &warning : m_guard.warnings())
                EXPECT_TRUE(!c.address.isEmpty() && warning.contains(QLatin1String("image not loaded")))
                    << warning.toStdString();
            // The warnings have been checked, so the next row starts with an empty list.
            m_guard.clear();
        } else {
            QmlHarness::settle(300);
            // A request that reached the server shows that the picture is really loading.
            // Otherwise the hidden defaults below could come from a page that never asked for one.
            EXPECT_TRUE(waitUntil([&] { return !held.isEmpty(); }, 3000)) << "the picture was asked for";
            EXPECT_FALSE(background->isVisible());
            EXPECT_FALSE(logo->isVisible());
        }
        item->setVisible(false);
    }
    // The held loads fail once the server and its connections go.
    silent.close();
    // The handler adds to held, so it is cut off before the sockets in that list are deleted.
    QObject::disconnect(&silent, nullptr, nullptr, nullptr);
    // Deleting the sockets closes their connections, which ends the loads. They are children of
    // the server and leave it when deleted, so the server does not delete them again.
    qDeleteAll(held);
    // The background and the logo were both loading, so two warnings are awaited. They are let in
    // here, where they can be checked and cleared.
    waitUntil([&] { return m_guard.warnings().size() >= 2; }, 5000);
    QmlHarness::settle(50);
    for (const QString &warning : m_guard.warnings())
        EXPECT_TRUE(warning.contains(QLatin1String("image not loaded"))) << warning.toStdString();
    m_guard.clear();
}
