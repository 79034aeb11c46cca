#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/server_discovery.h"
#include "app/app_root.h"
#include "app/app_shell.h"
#include "app/start_up.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "content/tour_service.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "platform/builtin_config.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "platform/url_launcher.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/reward_store.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {
class CloseMidRequest;

// One page that starts a request when it opens or on its main button.
struct CloseCase
{
    const char *name; // the test's name
    QString route; // "" stays home
    QVariantMap params;
    bool signedIn = false;
    QString held; // the path (or legacy command) whose reply the fake holds
    // The main button, pressed once the page is up (none: the opening asks).
    std::function<void(CloseMidRequest &, QObject *page)> press;
    // The object that must go (none: the page's state).
    std::function<QObject *(CloseMidRequest &)> watched;
    // Back: the back button (dialogs the request opened go first); Replace:
    // another route takes the place; Root: the window's root is replaced
    // (the home page and its cards go with it).
    enum class Close { Back, Replace, Root } close = Close::Back;
    // Configuration values the fake serves from the start (restored after).
    QJsonObject config;
    // Runs before the app starts (accounts of the fake).
    std::function<void()> before;
    // The session of a signed-in case.
    QString token = QStringLiteral("demo-token");
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

QQuickItem *findVisible(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

QList<QObject *> dialogStates(AppRootState *root)
{
    QList<QObject *> states;
    for (QObject *entry : root->router()->rootNavigator()->dialogs())
        states << entry->property("state").value<QObject *>();
    return states;
}

QString classNames(const QList<QObject *> &objects)
{
    QStringList names;
    for (QObject *o : objects)
        names << (o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("(none)"));
    return names.join(QLatin1Char(','));
}

// The app started in this process against the fake service, as the journey
// tests start it: consent given, home reached, the home notice closed.
class CloseMidRequest : public ::testing::TestWithParam<CloseCase>
{
public:
    TestAppGraph graph; // first: the fake, the folders and the process state
    FakeService &fake = graph.fake();
    AppRootState *root = nullptr;
    QQuickWindow window;

    // Taps the visible item of that name in the window's middle.
    bool tap(const QString &name)
    {
        QQuickItem *item = nullptr;
        if (!waitUntil([&] { return (item = findVisible(window.contentItem(), name)); }, 10000))
            return false;
        QTest::mouseClick(&window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    // The open dialog whose state is of that class, if any.
    QObject *dialog(const char *className)
    {
        for (QObject *state : dialogStates(root)) {
            if (state && state->inherits(className))
                return state;
        }
        return nullptr;
    }

protected:
    void SetUp() override
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(AppShell::kWindowSize);
        window.show();
        fake.runSetups(); // the demo account ("demo-token") among them
    }
    void TearDown() override
    {
        const QJsonObject defaults = FakeRemoteConfig::defaultValues();
        for (const QString &key : GetParam().config.keys())
            FakeRemoteConfig::setValue(key, defaults.value(key));
        FakeRewards::reset();
        TourService::resetForTests(); // page tours still waiting for the tours end here
    }

    void startAndAgree(AppShell &shell)
    {
        graph.startUp(shell);
        ASSERT_EQ(shell.mountedType(), QStringLiteral("AppRoot"));
        root = AppRootState::current();
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog("ConsentDialogState") != nullptr; }, 20000));
        qobject_cast<ConsentDialogState *>(dialog("ConsentDialogState"))->confirm();
        ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 10000));
        // The fake's home notice greets a first start; closed, it opens nothing.
        ASSERT_TRUE(waitUntil([&] { return dialog("PopupDialogState") != nullptr; }, 10000));
        QMetaObject::invokeMethod(dialog("PopupDialogState"), "closeWithoutValue");
        ASSERT_TRUE(waitUntil([&] { return dialogStates(root).isEmpty(); }, 5000))
            << classNames(dialogStates(root)).toStdString();
    }
    // The paths asked for since the requests were cleared (both hosts).
    QString pathsAsked() const
    {
        QStringList paths;
        for (FakeHost *host : fake.hosts()) {
            for (const FakeRequest &r : host->requests())
                paths << (r.cmd.isEmpty() ? r.path : r.cmd);
        }
        return paths.join(QLatin1Char(' '));
    }
    // The requests to the held path: port, transport and parameters.
    QString heldRequests() const
    {
        QStringList lines;
        for (FakeHost *host : fake.hosts()) {
            for (const FakeRequest &r : host->requestsTo(GetParam().held))
                lines << QString::number(r.port) + QLatin1Char(' ') + r.transport + QLatin1Char(' ')
                        + QString::fromUtf8(QJsonDocument(r.params).toJson(QJsonDocument::Compact));
        }
        return lines.join(QStringLiteral("; "));
    }
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (FakeHost *host : fake.hosts())
            count += int(host->requestsTo(path).size());
        return count;
    }

    QQmlEngine m_engine;
};

// Opens the page with its request held at the fake, closes it, lets the reply
// go and drains the loop: the page is gone, and nothing it started shows a
// dialog or sends a request afterwards (a freed page touched is a crash, and
// a use-after-free under the address sanitizer).
TEST_P(CloseMidRequest, ThePageClosedBeforeTheReplyIsNeverTouched)
{
    const CloseCase &c = GetParam();
    for (auto it = c.config.begin(); it != c.config.end(); ++it)
        FakeRemoteConfig::setValue(it.key(), it.value());
    if (c.before)
        c.before();
    AppShell shell(&m_engine, &window);
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell));
    if (c.signedIn) {
        UserRefreshOptions refresh;
        refresh.token = c.token;
        waitOrThrow(root->userModel()->refreshUser(refresh), std::chrono::seconds(20));
        ASSERT_TRUE(root->userModel()->isSignedIn());
        settle(300);
    }
    ASSERT_TRUE(dialogStates(root).isEmpty()) << classNames(dialogStates(root)).toStdString();

    fake.holdReplies(c.held);
    for (FakeHost *host : fake.hosts())
        host->clearRequests();
    const QString before = root->router()->location();
    if (!c.route.isEmpty()) {
        OpenRouteOptions options;
        options.params = c.params;
        openRoute(c.route, rootRouteContext(), options);
        ASSERT_TRUE(waitUntil([&] { return root->router()->location() != before; }, 10000))
            << root->router()->location().toStdString();
    }
    QPointer<QObject> page = c.watched ? c.watched(*this) : root->router()->currentPage()->state();
    ASSERT_FALSE(page.isNull()) << root->router()->location().toStdString();
    if (!c.watched)
        ASSERT_EQ(root->router()->currentPage()->state(), page.data()) << "a dialog is not the page";
    settle(200);
    if (c.press)
        ASSERT_NO_FATAL_FAILURE(c.press(*this, page));
    ASSERT_TRUE(waitUntil([&] { return fake.heldCount() > 0; }, 15000))
        << "no request to " << c.held.toStdString() << " at " << root->router()->location().toStdString()
        << " dialogs " << classNames(dialogStates(root)).toStdString() << " requests "
        << pathsAsked().toStdString();

    // Dialogs the page opened for the request (a loading overlay) go with it.
    switch (c.close) {
    case CloseCase::Close::Back:
        while (!root->router()->rootNavigator()->dialogs().isEmpty())
            root->router()->pop();
        root->router()->back();
        break;
    case CloseCase::Close::Replace:
        root->router()->go(root->router()->namedLocation(QStringLiteral("setting")));
        break;
    case CloseCase::Close::Root:
        shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
        break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }, 5000))
        << "the page outlived its route, at " << root->router()->location().toStdString();
    const bool rootKept = c.close != CloseCase::Close::Root;
    const QString after = rootKept ? root->router()->location() : QString();
    const QList<QObject *> dialogsBefore = rootKept ? dialogStates(root) : QList<QObject *>();
    const int sent = requestsTo(c.held);

    fake.releaseHeld();
    settle(1500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(200);

    QList<QObject *> opened;
    for (QObject *state : rootKept ? dialogStates(root) : QList<QObject *>()) {
        if (!dialogsBefore.contains(state))
            opened << state;
    }
    EXPECT_TRUE(opened.isEmpty()) << "dialogs opened after the page went: "
                                  << classNames(opened).toStdString();
    EXPECT_EQ(requestsTo(c.held), sent) << "the closed page asked again: " << heldRequests().toStdString();
    if (rootKept)
        EXPECT_EQ(root->router()->location().toStdString(), after.toStdString())
            << "the closed page moved on";
    EXPECT_EQ(shell.mountedType().toStdString(), rootKept ? "AppRoot" : "CrashScreen");

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

void signInWith(CloseMidRequest &, QObject *page)
{
    FakeAccount account;
    account.uid = QStringLiteral("8");
    account.name = QStringLiteral("carol");
    account.password = QStringLiteral("carol-pass");
    account.end = QStringLiteral("2099-01-01 00:00:00");
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    page->setProperty("account", account.name);
    page->setProperty("password", account.password);
    QMetaObject::invokeMethod(page, "submit");
}

void tapping(CloseMidRequest &t, const QString &name)
{
    ASSERT_TRUE(t.tap(name)) << name.toStdString();
}

const QVariantMap kCodeForSignUp { { QStringLiteral("type"), QStringLiteral("register") },
    { QStringLiteral("name"), QStringLiteral("newcomer@example.invalid") } };

const QVariantMap kSignUp { { QStringLiteral("type"), QStringLiteral("register") },
    { QStringLiteral("name"), QStringLiteral("newcomer@example.invalid") },
    { QStringLiteral("code"), QStringLiteral("123456") } };

const QVariantMap kPayment { { QStringLiteral("oid"), QStringLiteral("ord-2002") },
    { QStringLiteral("method"), QStringLiteral("alipay") },
    { QStringLiteral("amount"), QStringLiteral("10") },
    { QStringLiteral("payurl"), QStringLiteral("http://127.0.0.1:9/fake/pay?oid=ord-2002") } };

// The store's shop notice comes first; its close icon leaves the link alone.
void closeShopNotice(CloseMidRequest &t)
{
    ASSERT_TRUE(waitUntil([&] { return t.dialog("PopupDialogState") != nullptr; }, 10000));
    QMetaObject::invokeMethod(t.dialog("PopupDialogState"), "closeWithoutValue");
    ASSERT_TRUE(waitUntil([&] { return t.dialog("PopupDialogState") == nullptr; }, 5000));
}

// The poster's actions panel: an address, then "send".
void emailPoster(CloseMidRequest &, QObject *page)
{
    QObject *actions = page->property("actions").value<QObject *>();
    ASSERT_NE(actions, nullptr);
    actions->setProperty("email", QStringLiteral("friend@example.invalid"));
    QMetaObject::invokeMethod(actions, "sendEmail");
}

// A gift card of the user's, given whole to the route.
const QVariantMap kGiftCard { { QStringLiteral("custom"), QStringLiteral("true") },
    { QStringLiteral("number"), QStringLiteral("G-4242") },
    { QStringLiteral("plan_name"), QStringLiteral("VIP") },
    { QStringLiteral("sender_name"), QStringLiteral("Ann") } };

// Known only by its number: the page looks it up among the user's credits.
const QVariantMap kGiftCardNumber { { QStringLiteral("card_no"), QStringLiteral("G-9090") } };

// The split mode that lets the user edit rules: the domain rules are dynamic.
const QJsonObject kDynamicSplit { { QStringLiteral("routing_modes"),
    QStringLiteral(R"({"split_app":"false","split_domain":"dynamic"})") } };

// The domain mode's tile shows the rule editor, which asks for the popular
// sites' logos; a new rule asks for its own.
void editSplitRules(CloseMidRequest &t, QObject *page)
{
    auto *tiles = qobject_cast<QAbstractItemModel *>(page);
    ASSERT_NE(tiles, nullptr);
    const int keyRole = tiles->roleNames().key("key");
    QStringList keys;
    for (int row = 0; row < tiles->rowCount(); ++row)
        keys << tiles->index(row, 0).data(keyRole).toString();
    QString key;
    for (const QString &candidate : keys) {
        if (candidate.endsWith(QLatin1String("_domain_included")))
            key = candidate;
    }
    ASSERT_FALSE(key.isEmpty()) << keys.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(t.tap(QStringLiteral("routingModeTile_") + key));
    QObject *rules = page->property("splitRules").value<QObject *>();
    ASSERT_NE(rules, nullptr);
    QObject *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = rules->property("editor").value<QObject *>()); }, 5000))
        << "no rule editor in mode " << key.toStdString();
    editor->setProperty("text", QStringLiteral("news.test"));
    QMetaObject::invokeMethod(editor, "addRule");
    // Both popular sites (the fake's have no logos) and the new rule: every
    // request the page started is at the fake before it closes.
    ASSERT_TRUE(waitUntil([&] { return t.fake.heldCount() >= 3; }, 10000))
        << t.fake.heldCount() << " logo requests held";
}

// An administrator: the about page shows the developer panel.
void addAdmin()
{
    FakeAccount admin;
    admin.uid = QStringLiteral("10090");
    admin.name = QStringLiteral("root");
    admin.password = QStringLiteral("root-pass");
    admin.roles = { QStringLiteral("admin") };
    admin.end = QStringLiteral("2099-01-01 00:00:00");
    admin.flowInfinite = true;
    FakeAccountStore::instance().addAccount(admin);
    FakeAccountStore::instance().addToken(
        admin.uid, QStringLiteral("admin-token"), QStringLiteral("admin-device"));
}

QObject *developerPanel(CloseMidRequest &t)
{
    QObject *state = nullptr;
    waitUntil(
        [&] {
            QQuickItem *slot = findVisible(t.window.contentItem(), QStringLiteral("developerSlot"));
            QObject *item = slot ? slot->property("item").value<QObject *>() : nullptr;
            return (state = item ? item->property("pageState").value<QObject *>() : nullptr);
        },
        10000);
    return state;
}

QString firstHost(CloseMidRequest &t)
{
    return t.fake.hosts().first()->httpBase();
}

const CloseCase kCases[] = {
    { "SignIn", QStringLiteral("login"), {}, false, QStringLiteral("/api/v3/user/signin"), signInWith },
    { "SignInDeviceCheck", QStringLiteral("login"), {}, false,
        QStringLiteral("/api/v3/user/check-device-limit"), signInWith },
    { "SignInReplaced", QStringLiteral("login"), {}, false, QStringLiteral("/api/v3/user/signin"), signInWith,
        {}, CloseCase::Close::Replace },
    { "CodePage", QStringLiteral("code"), kCodeForSignUp, false,
        QStringLiteral("/api/v3/send_verification/signup"),
        [](CloseMidRequest &t, QObject *) { tapping(t, QStringLiteral("verification_submit_button")); } },
    { "SignUp", QStringLiteral("register"), kSignUp, false, QStringLiteral("/api/v3/user/signup"),
        [](CloseMidRequest &, QObject *page) {
            page->setProperty("password", QStringLiteral("newcomer-pass"));
            QMetaObject::invokeMethod(page, "submit");
        } },
    { "AccountManage", QStringLiteral("accountManage"), {}, true,
        QStringLiteral("/api/v3/users/contact/verify/send"),
        [](CloseMidRequest &, QObject *page) {
            QObject *email = page->property("email").value<QObject *>();
            ASSERT_NE(email, nullptr);
            QMetaObject::invokeMethod(email, "toggleEditing");
            email->setProperty("newEmail", QStringLiteral("moved@example.invalid"));
            email->setProperty("confirmEmail", QStringLiteral("moved@example.invalid"));
            email->setProperty("password", QStringLiteral("demo-pass"));
            QMetaObject::invokeMethod(email, "sendCode");
        } },
    { "MyPlansSwitch", QStringLiteral("myPlans"), {}, true, QStringLiteral("/api/v3/user/plan/switch"),
        [](CloseMidRequest &t, QObject *page) {
            QMetaObject::invokeMethod(page, "chooseOrder", Q_ARG(QString, QStringLiteral("ord-3003")));
            ASSERT_TRUE(waitUntil([&] { return t.dialog("AppDialogState") != nullptr; }, 10000));
            QMetaObject::invokeMethod(t.dialog("AppDialogState"), "confirm");
        } },
    { "Store", QStringLiteral("store"), {}, true, QStringLiteral("/api/v3/plan/get") },
    { "StoreCheckout", QStringLiteral("store"), {}, true, QStringLiteral("/api/v3/pay"),
        [](CloseMidRequest &t, QObject *) {
            ASSERT_NO_FATAL_FAILURE(closeShopNotice(t));
            tapping(t, QStringLiteral("planCard_11"));
            tapping(t, QStringLiteral("checkoutButton"));
            ASSERT_TRUE(waitUntil([&] { return t.dialog("PaymentMethodPickerState") != nullptr; }, 5000));
            QMetaObject::invokeMethod(t.dialog("PaymentMethodPickerState"), "pay");
        } },
    { "StoreCouponCheck", QStringLiteral("store"), {}, true, QStringLiteral("/api/v3/coupons/validate"),
        [](CloseMidRequest &t, QObject *page) {
            ASSERT_NO_FATAL_FAILURE(closeShopNotice(t));
            tapping(t, QStringLiteral("planCard_11"));
            QMetaObject::invokeMethod(page->property("coupon").value<QObject *>(), "edited",
                Q_ARG(QString, QStringLiteral("SAVE10")));
            QMetaObject::invokeMethod(page, "applyCoupon");
        } },
    { "PaymentPolling", QStringLiteral("paymentPending"), kPayment, true,
        QStringLiteral("/api/v3/access/get") },
    { "CouponCentre", QStringLiteral("couponCenter"), {}, true, QStringLiteral("/api/v3/user/coupon/get") },
    { "Redeem", QStringLiteral("redeem"), {}, true, QStringLiteral("/api/v3/store_credit/get") },
    { "Points", QStringLiteral("shareHistory"), {}, true, QStringLiteral("/api/v3/user/points_history") },
    { "Agent", QStringLiteral("agentPage"), {}, true, QStringLiteral("/api/v3/user/agent/status") },
    { "Faq", QStringLiteral("faq"), {}, false, QStringLiteral("/api/v3/web-contents") },
    { "Nodes", QStringLiteral("nodes"), {}, true, QStringLiteral("/api/v3/node/get") },
    { "Referral", QStringLiteral("share"), {}, true, QStringLiteral("/api/v3/user/agent/status") },
    { "PosterEmail", QStringLiteral("sharePoster"), {}, true, QStringLiteral("/api/v3/email/poster"),
        emailPoster },
    // The poster's pictures come from the configured addresses.
    { "PosterLogo", QStringLiteral("sharePoster"), {}, true, QStringLiteral("/poster/logo.png") },
    { "GiftPosterSave", QStringLiteral("giftCode"), kGiftCard, true,
        QStringLiteral("/api/v3/store_credit/poster/update"),
        [](CloseMidRequest &, QObject *page) {
            QObject *texts = page->property("personalize").value<QObject *>();
            ASSERT_NE(texts, nullptr);
            texts->setProperty("message", QStringLiteral("Enjoy the year"));
            QMetaObject::invokeMethod(texts, "save");
        } },
    { "GiftCardLookup", QStringLiteral("giftCode"), kGiftCardNumber, true,
        QStringLiteral("/api/v3/store_credit/get") },
    // The mailbox of a user who has just signed in arrives on the messages page.
    { "Messages", QStringLiteral("inAppMessage"), {}, false, QStringLiteral("/api/v3/in-app-message/get"),
        [](CloseMidRequest &t, QObject *) {
            UserRefreshOptions refresh;
            refresh.token = QStringLiteral("demo-token");
            waitOrThrow(t.root->userModel()->refreshUser(refresh), std::chrono::seconds(20));
            ASSERT_TRUE(t.root->userModel()->isSignedIn());
        } },
    { "SplitRules", QStringLiteral("routingMode"), {}, false, QStringLiteral("/api/v3/web-logo"),
        editSplitRules, {}, CloseCase::Close::Back, kDynamicSplit },
    { "DeveloperNeedleTest", QStringLiteral("about"), {}, true, QStringLiteral("/files/hosts-a.txt"),
        [](CloseMidRequest &t, QObject *panel) {
            panel->setProperty("needleUrlText", firstHost(t) + QStringLiteral("/files/hosts-a.txt"));
            QMetaObject::invokeMethod(panel, "testNeedle", Q_ARG(QString, QString()));
        },
        developerPanel, CloseCase::Close::Back, {}, addAdmin, QStringLiteral("admin-token") },
    { "DeveloperProbe", QStringLiteral("about"), {}, true, QStringLiteral("/api/v3/ping"),
        [](CloseMidRequest &t, QObject *panel) {
            QMetaObject::invokeMethod(panel, "probeRowHost", Q_ARG(QString, firstHost(t)));
        },
        developerPanel, CloseCase::Close::Back, {}, addAdmin, QStringLiteral("admin-token") },
    // The check-in tile sits on home: home goes when the root is replaced.
    { "CheckIn", QString(), {}, true, QStringLiteral("/api/v3/user/checkin"),
        [](CloseMidRequest &t, QObject *) { tapping(t, QStringLiteral("checkInButton")); },
        [](CloseMidRequest &t) -> QObject * {
            QQuickItem *tile = findVisible(t.window.contentItem(), QStringLiteral("checkInButton"));
            return tile ? tile->property("buttonState").value<QObject *>() : nullptr;
        },
        CloseCase::Close::Root },
};

INSTANTIATE_TEST_SUITE_P(Routes, CloseMidRequest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });
} // namespace
