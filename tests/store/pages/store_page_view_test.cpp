/*
 * Mounts the QML views of the store pages on real states and checks what is shown once a state has
 * changed. A test creates the view, changes the state or taps an item found by its objectName,
 * lets the event loop run, and then looks at visibility, text or colour. Brand, install source,
 * language and theme belong to the whole process: the loops set them before they create a view,
 * and TearDown puts them back. The loops keep their states in vectors that outlive the loop body,
 * because views from earlier rounds stay in the harness, merely hidden.
 */
#include "core/app_values.h"
#include "platform/clock.h"
#include "platform/router.h"
#include "shell/routes/route_table.h"
#include "shell/theme/brand_theme.h"
#include "store/pages/my_plan_card_state.h"
#include "store/pages/my_plans_page_state.h"
#include "store/pages/plan_upgrade_page_state.h"
#include "store/pages/store_pages.h"
#include "tests/store/pages/store_page_fixture.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QDir>
#include <QQuickWindow>

// The store page's view against the fake in both brands and languages: it
// loads without a QML warning, shows its rows for the states the page
// reaches, and taps reach the state. With KORV_SHOTS set to a folder (under
// Xvfb), each state is saved there as a picture.
class StorePageView : public StorePageFixture
{
protected:
    void TearDown() override
    {
        // Lets bindings that are still to be evaluated run first, so that their warnings are
        // counted below.
        QmlHarness::settle(10);
        EXPECT_TRUE(m_guard.warnings().isEmpty()) << "QML warnings:\n" << m_guard.report().toStdString();
        // The loops end on the sibling brand in Chinese, and without this the next test would
        // start there.
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        StorePageFixture::TearDown();
    }

    QQuickItem *load(QObject *state)
    {
        // The state is handed over at creation, so the first evaluation of the bindings already
        // finds it. A view that fails to load gives null together with the loader's errors, and
        // the caller has to stop there.
        auto *item = qobject_cast<QQuickItem *>(m_harness.create(
            QStringLiteral("StorePage"), { { QStringLiteral("pageState"), QVariant::fromValue(state) } }));
        if (!item)
            ADD_FAILURE() << m_harness.lastErrors().toStdString();
        return item;
    }

    void shoot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KORV_SHOTS");
        if (folder.isEmpty())
            return;
        // Gives transitions time to end before the window is grabbed. The cost arises only when
        // pictures are wanted.
        QmlHarness::settle(300);
        QDir().mkpath(folder);
        m_harness.window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Emits the clicked signal without a mouse event, so it does not show whether a user could
    // reach the item. The assertion leaves only this function when the item is null; the calling
    // test goes on.
    void tap(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        QMetaObject::invokeMethod(item, "clicked");
        settle(20);
    }

    // The first visible item below root with that objectName.
    static QQuickItem *findItem(QObject *root, const QString &name)
    {
        if (!root)
            return nullptr;
        // The match is by name alone, so callers ask isVisible() themselves where it matters.
        if (root->objectName() == name)
            return qobject_cast<QQuickItem *>(root);
        // Goes depth first through the visual children and then the object children. Both are
        // needed: delegates made by a Repeater appear among the visual children without being
        // object children of that item, while objects that are not items appear only in the second
        // list.
        if (auto *item = qobject_cast<QQuickItem *>(root)) {
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = findItem(child, name))
                    return found;
        }
        for (QObject *child : root->children())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }

    // Declared before the harness so that it is destroyed after it and is still there while the
    // views go away.
    QmlWarningGuard m_guard;
    QmlHarness m_harness;
};

TEST_F(StorePageView, EveryStateInEveryBrandAndLanguage)
{
    signInAlice();
    ConfigConsts::set(QStringLiteral("shop_notice_bar"), QStringLiteral("Servers in Osaka are back."));
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            SCOPED_TRACE((brand + QLatin1Char(' ') + lang).toStdString());
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            setLanguage(lang);
            resetBrandTheme();
            store->reset();
            const QString suffix = QLatin1Char('_') + brand + QLatin1Char('_') + lang;

            StoreArgs args;
            args.pid = QStringLiteral("102");
            StorePageState &page = openStore(args);
            QQuickItem *item = load(&page);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(waitUntil([&] { return page.hasSelection(); }, 2000));
            QQuickItem *panel = findItem(item, QStringLiteral("checkoutPanel"));
            ASSERT_NE(panel, nullptr);
            settle(30);
            EXPECT_TRUE(panel->isVisible());
            EXPECT_NE(findItem(item, QStringLiteral("planCard_12")), nullptr);
            tap(findItem(item, QStringLiteral("addDeviceButton")));
            // Plan 102 brings 3 devices, so one tap makes 4.
            EXPECT_EQ(page.deviceCount(), 4);
            shoot(QStringLiteral("StorePage_regular_devices") + suffix);

            // The coupon section has to be open for its rows to show. clear() closes it, which is
            // why it is toggled again before the refused code. BOTH is used here because it
            // changes the days as well as the price, and the days have a row of their own.
            page.coupon()->toggleOpen();
            checkCoupon(page, QStringLiteral("BOTH"));
            settle(30);
            EXPECT_TRUE(findItem(item, QStringLiteral("couponDaysRow"))->isVisible());
            shoot(QStringLiteral("StorePage_coupon_valid") + suffix);
            page.coupon()->clear();
            page.coupon()->toggleOpen();
            checkCoupon(page, QStringLiteral("MIN100"));
            settle(30);
            EXPECT_TRUE(findItem(item, QStringLiteral("couponErrorRow"))->isVisible());
            shoot(QStringLiteral("StorePage_coupon_refused") + suffix);

            // The VIP tab, and a regular plan as dear as a VIP one: the hint.
            page.coupon()->clear();
            tap(findItem(item, QStringLiteral("storeTab_vip")));
            EXPECT_EQ(page.tab(), 1);
            shoot(QStringLiteral("StorePage_vip") + suffix);
            // A changed copy, so the catalogue stays as it is. Its time is taken from plan 201
            // because a VIP plan of another length is not considered for the hint, and 29900
            // hundredths make a price of 299.00.
            Plan dear = plan(QStringLiteral("102"));
            dear.time = plan(QStringLiteral("201")).time;
            dear.prices = QJsonObject { { QStringLiteral("rmb"), 29900 } };
            page.selectPlan(dear);
            settle(30);
            EXPECT_FALSE(page.vipHint().isEmpty());
            EXPECT_TRUE(findItem(item, QStringLiteral("vipHintRow"))->isVisible());
            shoot(QStringLiteral("StorePage_vip_hint") + suffix);
            // The view stays in the harness window after this round, so it is hidden to keep it
            // out of the next round's pictures.
            item->setVisible(false);
            settle(20);
        }
    }
    // This key is not among those the fixture's TearDown removes.
    ConfigConsts::remove(QStringLiteral("shop_notice_bar"));
}

TEST_F(StorePageView, AnEmptyCatalogueShowsNoCheckout)
{
    FakeStore::instance().catalogue = QJsonArray {};
    StorePageState &page = openStore();
    QQuickItem *item = load(&page);
    ASSERT_NE(item, nullptr);
    settle(30);
    EXPECT_EQ(page.regularList()->cards()->rowCount(), 0);
    EXPECT_EQ(page.vipList()->cards()->rowCount(), 0);
    // The panel is part of the view even without plans, so it can be found and has to be hidden.
    EXPECT_FALSE(findItem(item, QStringLiteral("checkoutPanel"))->isVisible());
}

TEST_F(StorePageView, TheUpgradePageInItsStates)
{
    signInAlice();
    FakeAccount &alice = *FakeAccountStore::instance().account(QStringLiteral("1001"));
    const auto order = [](const char *state) {
        return QJsonObject { { "oid", "o-1" }, { "pid", "101" }, { "state", state },
            { "app", AppValues::appId() }, { "link", 2 }, { "flow", -1 }, { "name", "Monthly" } };
    };
    std::vector<std::unique_ptr<PlanUpgradePageState>> states;
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            setLanguage(lang);
            resetBrandTheme();
            struct Case
            {
                const char *name;
                QJsonArray accesses;
                qint64 tradeIn;
            };
            // Four orders decide what the page offers. An enabled order can be upgraded, and the
            // large trade-in of 28900, that is 289.00, has to bring up the text about the minimum
            // amount. The order for pid 999 and the disabled one have to lead to the other view.
            const Case cases[] = {
                { "upgrade", { order("enable") }, 1500 },
                { "upgrade_min", { order("enable") }, 28900 },
                { "not_upgradeable",
                    { QJsonObject { { "oid", "o-1" }, { "pid", "999" }, { "state", "enable" } } }, 0 },
                { "expired", { order("disable") }, 0 },
            };
            for (const Case &c : cases) {
                SCOPED_TRACE((brand + QLatin1Char(' ') + lang + QLatin1Char(' ') + QLatin1String(c.name))
                                 .toStdString());
                alice.accesses = c.accesses;
                // The order's app follows the brand being looked at.
                for (qsizetype i = 0; i < alice.accesses.size(); ++i) {
                    QJsonObject entry = alice.accesses.at(i).toObject();
                    // The order for pid 999 is made without an app and has to stay that way, so
                    // only an existing value is replaced.
                    if (entry.contains(QStringLiteral("app")))
                        entry.insert(QStringLiteral("app"), brand);
                    alice.accesses.replace(i, entry);
                }
                FakeStore::instance().tradeInCents = c.tradeIn;
                states.push_back(std::make_unique<PlanUpgradePageState>(std::nullopt, std::nullopt,
                    PlanUpgradePageState::Models { users.get(), store.get(), access.get() }));
                PlanUpgradePageState &state = *states.back();
                auto *item = qobject_cast<QQuickItem *>(m_harness.create(QStringLiteral("PlanUpgradePage"),
                    { { QStringLiteral("pageState"), QVariant::fromValue(&state) } }));
                ASSERT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
                // The test made the state itself, so it also gives the signal to load that the
                // wait below depends on.
                state.onDependenciesChanged();
                ASSERT_TRUE(waitUntil([&] { return state.hasCurrentOrder() && !state.loading(); }, 5000));
                settle(30);
                // True for "upgrade" and "upgrade_min". "not_upgradeable" holds the word but does
                // not begin with it. The two checks below then expect one of the views to be
                // visible and the other hidden.
                const bool upgradeable = std::string_view(c.name).starts_with("upgrade");
                EXPECT_EQ(findItem(item, QStringLiteral("upgradeView"))->isVisible(), upgradeable);
                EXPECT_EQ(findItem(item, QStringLiteral("notUpgradeableView"))->isVisible(), !upgradeable);
                if (std::string_view(c.name) == "upgrade_min")
                    EXPECT_TRUE(findItem(item, QStringLiteral("minAmountText"))->isVisible());
                shoot(QStringLiteral("PlanUpgradePage_") + QLatin1String(c.name) + QLatin1Char('_') + brand
                    + QLatin1Char('_') + lang);
                item->setVisible(false);
            }
        }
    }
}

TEST_F(StorePageView, MyPlansWithEachKindOfOrder)
{
    signInAlice();
    FakeAccount &alice = *FakeAccountStore::instance().account(QStringLiteral("1001"));
    RootModels models;
    models.user = users.get();
    models.access = access.get();
    // The page maker below is handed no models, so they are mounted here beforehand and stay
    // mounted until the test ends.
    const MountedRootModels mounted(models);
    RouteEnv env;
    addStorePages(env);
    Router router(Router::Options {});
    // Declared after the mounted models, so the states are destroyed before those are taken down.
    std::vector<std::unique_ptr<MyPlansPageState>> states;
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            SCOPED_TRACE((brand + QLatin1Char(' ') + lang).toStdString());
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            setLanguage(lang);
            resetBrandTheme();
            // Captures the brand by reference, so the orders belong to the app being looked at in
            // this round.
            const auto order = [&](const char *oid, const char *state, qint64 link, const char *paid) {
                return QJsonObject { { "oid", oid }, { "pid", "101" }, { "state", state }, { "app", brand },
                    { "link", link }, { "time", 2592000 }, { "end", "2099-01-01 00:00:00" },
                    { "paytime", paid }, { "name", QJsonObject { { "en", "Monthly" }, { "cn", "月付" } } } };
            };
            // Two running orders and an ended one. All three have to be listed, and the checks
            // below look for o-3, the ended one, by name.
            alice.accesses = QJsonArray { order("o-1", "enable", 2, "2024-05-01 10:00:00"),
                order("o-2", "enable", 1, "2024-05-02 10:00:00"),
                order("o-3", "disable", 3, "2024-04-01 10:00:00") };
            // Made as the route makes it: under the main brand the bare
            // column, under the sibling brand a page titled "my_plan".
            const RoutePage made = env.pages.value(QStringLiteral("myPlans"))(env, router, {}, {});
            // The vector takes ownership of the state the maker returned. If it is of another type
            // the cast gives null, which the next line catches before it is used.
            states.emplace_back(qobject_cast<MyPlansPageState *>(made.state));
            ASSERT_NE(states.back(), nullptr);
            MyPlansPageState &state = *states.back();
            auto *item = qobject_cast<QQuickItem *>(m_harness.create(
                made.view, { { QStringLiteral("pageState"), QVariant::fromValue(&state) } }));
            ASSERT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
            const bool sibling = brand == QLatin1String("tesmo");
            // Only the page with a title has this property, so its mere presence tells which of
            // the two views the route has chosen.
            EXPECT_EQ(item->property("titleText").isValid(), sibling) << made.view.toStdString();
            if (sibling)
                EXPECT_EQ(item->property("titleText").toString(), state.labels().value("my_plan").toString());
            state.onDependenciesChanged();
            ASSERT_TRUE(waitUntil([&] { return state.orders()->rowCount() == 3; }, 5000));
            settle(30);
            EXPECT_NE(findItem(item, QStringLiteral("orderEntry_o-3")), nullptr);
            EXPECT_TRUE(findItem(item, QStringLiteral("addDeviceButton_o-1"))->isVisible());
            shoot(QStringLiteral("MyPlans_") + brand + QLatin1Char('_') + lang);
            item->setVisible(false);
        }
    }
}

TEST_F(StorePageView, TheMyPlanCardInItsRedStates)
{
    signInAlice();
    std::vector<std::unique_ptr<MyPlanCardState>> states;
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            setLanguage(lang);
            resetBrandTheme();
            // One limit runs out at a time: either the plan ended a day ago with data left, or 10
            // days remain with no data. A red text then has a single cause.
            for (const bool timeRanOut : { false, true }) {
                SCOPED_TRACE(
                    (brand + QLatin1Char(' ') + lang).toStdString() + (timeRanOut ? " time" : " data"));
                User user = *users->user();
                user.endTime = Clock::now().addDays(timeRanOut ? -1 : 10);
                user.flow = timeRanOut ? 2'000'000'000 : 0;
                user.point = 120;
                // The changed user is set before the card's state is made, so the card meets these
                // values from the start.
                users->setUser(user);
                states.push_back(std::make_unique<MyPlanCardState>(users.get()));
                MyPlanCardState &state = *states.back();
                auto *item = qobject_cast<QQuickItem *>(m_harness.create(QStringLiteral("MyPlanCard"),
                    { { QStringLiteral("cardState"), QVariant::fromValue(&state) } }));
                ASSERT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
                settle(30);
                QQuickItem *shown = findItem(
                    item, timeRanOut ? QStringLiteral("expiryDate") : QStringLiteral("dataLeftText"));
                ASSERT_NE(shown, nullptr);
                EXPECT_TRUE(shown->isVisible());
                // An exact comparison: a shade of red from the theme would fail here.
                EXPECT_EQ(shown->property("color").value<QColor>(), QColor(Qt::red));
                shoot(QStringLiteral("MyPlanCard_")
                    + (timeRanOut ? QStringLiteral("time_") : QStringLiteral("data_")) + brand
                    + QLatin1Char('_') + lang);
                item->setVisible(false);
            }
        }
    }
}

TEST_F(StorePageView, TheSectionsOfTheAccountPageMakeTheirOwnStates)
{
    for (const char *view : { "MyPlansSection", "MyPlanCard" }) {
        SCOPED_TRACE(view);
        // No state is passed in, nobody is signed in and no models are mounted by this test. The
        // views have to cope with that on their own, and a binding that stumbles over a missing
        // value would show as a QML warning in TearDown.
        auto *item = qobject_cast<QQuickItem *>(m_harness.create(QLatin1String(view)));
        ASSERT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
        settle(20);
        item->setVisible(false);
    }
}
