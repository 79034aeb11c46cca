#include "app/app_root.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator_key.h"
#include "platform/router_ready.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/route_args.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/page_test.h"
#include "tests/support/test_app_graph.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

class RouterViews : public PageTest
{
protected:
    void SetUp() override
    {
        m_graph.build();
        routerReady().resetForTests();
        root = loadRoot();
    }
    void TearDown() override
    {
        routerReady().resetForTests();
        PageTest::TearDown();
    }

    QQuickItem *loadRoot()
    {
        auto *item = qobject_cast<QQuickItem *>(m_harness.create(QStringLiteral("AppRoot")));
        if (!item)
            ADD_FAILURE() << m_harness.lastErrors().toStdString();
        return item;
    }
    AppRootState *state() const { return root->property("rootState").value<AppRootState *>(); }
    Router *router() const { return state()->router(); }
    int depth(const char *stack) const
    {
        QQuickItem *view = findItem(root, QString::fromLatin1(stack));
        return view ? view->property("depth").toInt() : -1;
    }
    // The page item on top of a stack view, and the state it shows.
    QObject *shownState(const char *stack) const
    {
        QQuickItem *view = findItem(root, QString::fromLatin1(stack));
        auto *item = view ? view->property("currentItem").value<QQuickItem *>() : nullptr;
        return item ? item->property("pageState").value<QObject *>() : nullptr;
    }

    QQuickItem *root = nullptr;

    TestAppGraph m_graph;
};

// The pages pushed here show no popup of their own (the store shows the
// fake's shop notice over its page), so the stacks hold only what is pushed.
TEST_F(RouterViews, StackViewsFollowBothNavigators)
{
    ASSERT_NE(root, nullptr);
    // Start-up holds everything at the init page.
    EXPECT_EQ(router()->location(), "/init");
    EXPECT_EQ(depth("rootStack"), 1);
    EXPECT_EQ(shownState("rootStack"), router()->currentPage()->state());
    EXPECT_EQ(rootNavigatorKey().currentRouter(), router());

    router()->go("/", QVariantMap { { "initialized", true } });
    routerReady().complete();
    EXPECT_EQ(depth("rootStack"), 1);
    EXPECT_EQ(depth("shellStack"), 1);

    router()->push("/languages");
    router()->push("/faq?title=x");
    EXPECT_EQ(depth("shellStack"), 3);
    EXPECT_EQ(shownState("shellStack"), router()->currentPage()->state());

    router()->pop();
    EXPECT_EQ(depth("shellStack"), 2);
    EXPECT_EQ(router()->location(), "/languages");
    router()->pushReplacement("/country");
    EXPECT_EQ(depth("shellStack"), 2);
    EXPECT_EQ(shownState("shellStack"), router()->currentPage()->state());

    // A page outside the shell stacks on the root navigator.
    router()->push("/no/such/page");
    EXPECT_EQ(depth("rootStack"), 2);
    router()->pop();
    EXPECT_EQ(depth("rootStack"), 1);
    EXPECT_EQ(depth("shellStack"), 2);

    router()->go("/setting");
    EXPECT_EQ(depth("shellStack"), 2);
    router()->go("/init");
    EXPECT_EQ(router()->location(), "/");
    EXPECT_EQ(depth("shellStack"), 1);
    QmlHarness::settle(20);
}

TEST_F(RouterViews, NotFoundButtonLeadsHome)
{
    ASSERT_NE(root, nullptr);
    routerReady().complete();
    router()->go("/luckySpin");
    QQuickItem *button = findItem(root, QStringLiteral("returnHomeButton"));
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_EQ(router()->location(), "/");
}

TEST_F(RouterViews, ExtrasFromScriptArePlainMaps)
{
    ASSERT_NE(root, nullptr);
    routerReady().complete();
    QJSEngine &js = m_harness.engine();
    QJSValue extra = js.evaluate(
        QStringLiteral("({ coupon: 'C', devices: 3, tokens: [{ device: 'd1' }], onBack: function (t) {} })"));
    router()->push(QStringLiteral("/store?coupon=Q"), QVariant::fromValue(extra));
    const QVariant stored = router()->currentPage()->routeState().extra;
    ASSERT_EQ(stored.metaType(), QMetaType::fromType<QVariantMap>());
    const QVariantMap map = stored.toMap();
    EXPECT_EQ(map.value("coupon"), QVariant("C"));
    EXPECT_EQ(map.value("devices").toInt(), 3);
    EXPECT_EQ(map.value("tokens").toList().value(0).toMap().value("device"), QVariant("d1"));
    EXPECT_EQ(map.value("onBack").metaType(), QMetaType::fromType<QJSValue>());

    // A script function is a text callback for the page that takes one.
    QJSValue seen = js.newArray();
    js.globalObject().setProperty("seen", seen);
    QJSValue agentExtra = js.evaluate(QStringLiteral("({ onBack: function (t) { seen.push(t) } })"));
    router()->push(QStringLiteral("/agentPage"), QVariant::fromValue(agentExtra));
    const RouteArgs args = parseRouteArgs("agentPage", router()->currentPage()->routeState());
    const auto &agent = std::get<AgentArgs>(args);
    ASSERT_TRUE(agent.onBack);
    (*agent.onBack)(QStringLiteral("back"));
    EXPECT_EQ(seen.property(0).toString(), "back");
}

TEST_F(RouterViews, DialogsDrawOverThePages)
{
    ASSERT_NE(root, nullptr);
    routerReady().complete();
    router()->go("/store");
    // The home and store pages greet with the fake's notices: those close
    // first, so the layer holds only the dialogs this test opens.
    QmlHarness::settle(200);
    while (router()->topEntry() && router()->topEntry()->isDialog())
        router()->pop();
    QmlHarness::settle(20);
    QQuickItem *layer = findItem(root, QStringLiteral("rootDialogs"));
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isVisible());

    auto *dialog = new PopupDialogState;
    auto answer = router()->showDialog(RoutePage { QStringLiteral("PopupDialog"), dialog });
    QmlHarness::settle(20);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(depth("shellStack"), 2); // the page stays under the dialog
    EXPECT_EQ(router()->location(), "/store");

    // A dialog opening or closing above keeps the one below as it is.
    QPointer<QQuickItem> lowerTitle = findItem(layer, QStringLiteral("popupTitle"));
    ASSERT_FALSE(lowerTitle.isNull());
    auto *upper = new PopupDialogState;
    auto upperAnswer = router()->showDialog(RoutePage { QStringLiteral("PopupDialog"), upper });
    QmlHarness::settle(20);
    EXPECT_FALSE(lowerTitle.isNull());
    upper->closeWithoutValue();
    EXPECT_FALSE(QCoro::waitFor(std::move(upperAnswer)).isValid());
    QmlHarness::settle(20);
    EXPECT_FALSE(lowerTitle.isNull());
    EXPECT_TRUE(layer->isVisible());

    dialog->closeWithoutValue();
    EXPECT_FALSE(QCoro::waitFor(std::move(answer)).isValid());
    QmlHarness::settle(20);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(lowerTitle.isNull());
    EXPECT_EQ(depth("shellStack"), 2);
}

TEST_F(RouterViews, LanguageChangeKeepsRouterAndModels)
{
    ASSERT_NE(root, nullptr);
    LocaleModel &locale = LocaleModel::instance();
    const QString language = locale.language();
    Router *before = router();
    UserModel *user = state()->userModel();
    EXPECT_EQ(m_harness.window()->title(), locale.appName());
    // The init page names the app as the window does (its text is made only
    // where the source has no logo to show).
    QQuickItem *initPage = findItem(root, QStringLiteral("initLogo"));
    while (initPage && !initPage->property("pageState").isValid())
        initPage = initPage->parentItem();
    ASSERT_NE(initPage, nullptr);
    QObject *initState = initPage->property("pageState").value<QObject *>();
    ASSERT_NE(initState, nullptr);
    EXPECT_EQ(initState->property("appName").toString(), locale.appName());
    routerReady().complete();
    router()->go("/luckySpin");
    QQuickItem *button = findItem(root, QStringLiteral("returnHomeButton"));
    ASSERT_NE(button, nullptr);
    const QString label = button->property("text").toString();
    EXPECT_EQ(label, locale.translate("return_home"));

    locale.setLanguage(language == "en" ? "zh_hans" : "en");
    Q_EMIT locale.changed();
    EXPECT_EQ(m_harness.window()->title(), locale.appName());
    EXPECT_EQ(router(), before);
    EXPECT_EQ(state()->userModel(), user);
    // The page on screen speaks the new language too.
    EXPECT_EQ(button->property("text").toString(), locale.translate("return_home"));
    EXPECT_NE(button->property("text").toString(), label);

    // Formats and the engine's UI language follow the chosen language.
    EXPECT_EQ(QLocale(), locale.locale());
    EXPECT_EQ(qmlEngine(root)->uiLanguage(), locale.locale().bcp47Name());

    locale.setLanguage(language);
    Q_EMIT locale.changed();
    EXPECT_EQ(QLocale(), locale.locale());
}

// A brand change fades the root's colours over 200 ms instead of jumping.
TEST_F(RouterViews, BrandChangeFadesTheColours)
{
    ASSERT_NE(root, nullptr);
    const QColor before = root->property("accentColor").value<QColor>();
    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    const QColor target = currentTheme()->accentColor();
    ASSERT_NE(target, before) << "the two brands share an accent colour";
    // Without a fade the new colour would already be there.
    EXPECT_EQ(root->property("accentColor").value<QColor>(), before);
    QmlHarness::settle(400);
    EXPECT_EQ(root->property("accentColor").value<QColor>(), target);
    AppValues::resetForTests();
    resetBrandTheme();
}

TEST_F(RouterViews, RootKeyIsEmptyOnceTheViewIsGone)
{
    ASSERT_NE(root, nullptr);
    EXPECT_NE(rootNavigatorKey().currentNavigator(), nullptr);
    // What the view does when it is destroyed.
    state()->close();
    EXPECT_EQ(rootNavigatorKey().currentNavigator(), nullptr);
    EXPECT_EQ(rootNavigatorKey().currentRouter(), nullptr);
}

} // namespace
