/*
 * Buys plans from the fake store and follows the router from the payment page to the result. Each
 * test signs in and sends a pay request, whose reply goes to handleCheckoutReply(), and that opens
 * the payment page. Time then moves by hand: the clock advances a second and onTick() is called,
 * since the fixture sets the page's own tick to an hour. The payment page is destroyed once the
 * result page replaces it, so loops that tick it hold it in a QPointer.
 */
#include "app/app_graph.h"
#include "app/app_pages.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/routes/route_table.h"
#include "store/pages/checkout_reply.h"
#include "store/pages/payment_result_page_state.h"
#include "tests/store/pages/payment_fixture.h"
#include "tests/support/mounted_root_models.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// A purchase on the app's own routes: the pay request, the payment page
// opened by the reply, the order paid at the fake, the green result page.
class PaymentFlow : public PaymentFixture
{
protected:
    // The router belongs to the shell, which the base SetUp() creates, so the pointer can be taken
    // only after it.
    void SetUp() override
    {
        PaymentFixture::SetUp();
        router = &shell->router();
    }

    // Gives null both when no page is open and when the top page's state is of another type, so a
    // non-null result also tells which page is on top.
    template <class T> T *current() const
    {
        RouterEntry *entry = router->currentPage();
        return entry ? qobject_cast<T *>(entry->state()) : nullptr;
    }

    Router *router = nullptr;
};

TEST_F(PaymentFlow, APurchaseIsPaidAndEndsOnTheGreenPage)
{
    signInAlice();
    // The script is for the next order created, so it has to be set before the pay request.
    FakeStore::instance().nextOrder.script = FakeOrderScript::PaidAfter;
    FakeStore::instance().nextOrder.paidAfter = 1;
    // The payment page adds one entry to this depth. If the result page were pushed on top of it,
    // the last count would be two more.
    const std::size_t startDepth = router->shellNavigator()->entries().size();
    run(store->pay([](std::exception_ptr e) { FAIL() << TracedException::textOf(e).toStdString(); },
        QStringLiteral("alipay"), QJsonObject { { QStringLiteral("pid"), QStringLiteral("101") } },
        [](const QJsonObject &reply) {
            handleCheckoutReply(nullptr, std::nullopt, QStringLiteral("alipay"), reply);
        }));
    settle(10);
    // The link went to the browser, and the payment page is on top.
    ASSERT_EQ(openedLinks.size(), 1);
    EXPECT_TRUE(openedLinks.first().contains(QStringLiteral("/fake/pay?oid=ord-")));
    ASSERT_EQ(router->currentPage()->name(), QStringLiteral("paymentPending"));
    PaymentPageState *paying = current<PaymentPageState>();
    // The lines below dereference the page, so the test stops here if another page is on top.
    ASSERT_NE(paying, nullptr);
    EXPECT_TRUE(paying->oid()->startsWith(QStringLiteral("ord-")));
    EXPECT_FALSE(paying->showQr());
    EXPECT_EQ(router->shellNavigator()->entries().size(), startDepth + 1);

    QPointer<PaymentPageState> page(paying);
    // At most ten seconds of app time. The loop ends early when the page is gone, and the settle
    // after each tick gives the fake's answer time to arrive.
    for (int i = 0; i < 10 && page; ++i) {
        Clock::advanceForTests(1000);
        page->onTick();
        settle(30);
    }
    EXPECT_TRUE(
        waitUntil([&] { return router->currentPage()->name() == QLatin1String("paymentStatus"); }, 3000));
    PaymentResultPageState *result = current<PaymentResultPageState>();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->successful());
    EXPECT_EQ(result->title(), tr("payment_success_title"));
    // Replaced, not pushed: the payment page is gone from the stack.
    EXPECT_EQ(router->shellNavigator()->entries().size(), startDepth + 1);
    EXPECT_TRUE(page.isNull());
    // The success is logged once, however many ticks ran before the page closed.
    EXPECT_EQ(events.count(QStringLiteral("payment_success")), 1);

    result->goHome();
    settle(10);
    EXPECT_EQ(router->currentPage()->name(), QStringLiteral("home"));
}

TEST_F(PaymentFlow, AQrPaymentDrawsItsCodeAndAPageWithoutOrderCloses)
{
    signInAlice();
    run(store->pay({}, QStringLiteral("wechat"),
        QJsonObject { { QStringLiteral("pid"), QStringLiteral("101") } }, [](const QJsonObject &reply) {
            handleCheckoutReply(nullptr, std::nullopt, QStringLiteral("wechat"), reply);
        }));
    settle(10);
    // A QR payment hands no link to the desktop; the code is drawn on the payment page.
    EXPECT_TRUE(openedLinks.isEmpty());
    ASSERT_NE(current<PaymentPageState>(), nullptr);
    EXPECT_TRUE(current<PaymentPageState>()->showQr());
    PaymentPageState *qrPage = current<PaymentPageState>();

    // A second payment page goes on top of the QR page with no payment in its parameters.
    router->push(router->namedLocation(QStringLiteral("paymentPending")), QVariantMap {});
    PaymentPageState *empty = current<PaymentPageState>();
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, qrPage);
    // The page closes in answer to being shown, so this is called by hand. After the settle, empty
    // may no longer be used.
    empty->viewShown();
    settle(10);
    // The same object as before: only the page without an order was taken off, and the QR payment
    // below it goes on.
    EXPECT_EQ(current<PaymentPageState>(), qrPage);
}

namespace {
// The url is taken by value because the coroutine suspends, and a reference could outlive the
// caller's string.
QCoro::Task<QByteArray> fetch(QString url)
{
    // Destroying the manager also destroys its replies, so it lives in the coroutine until the
    // body has been read.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    co_return body;
}
} // namespace

TEST_F(PaymentFlow, TheFakesPayPageDecidesTheOrder)
{
    signInAlice();
    run(store->pay({}, QStringLiteral("alipay"),
        QJsonObject { { QStringLiteral("pid"), QStringLiteral("102") } }, [](const QJsonObject &reply) {
            handleCheckoutReply(nullptr, std::nullopt, QStringLiteral("alipay"), reply);
        }));
    settle(10);
    ASSERT_EQ(openedLinks.size(), 1);
    const QByteArray page = run(fetch(openedLinks.first()));
    EXPECT_TRUE(page.contains("Pay")) << page.constData();
    EXPECT_TRUE(page.contains("Fail"));
    QPointer<PaymentPageState> paying(current<PaymentPageState>());
    ASSERT_TRUE(paying);
    // Copied now, because the order id is needed for the request below and the page may go at any
    // later tick.
    const QString oid = *paying->oid();
    // Nobody has pressed a button yet, so five seconds of ticks must leave the payment page open.
    for (int i = 0; i < 5; ++i) {
        Clock::advanceForTests(1000);
        paying->onTick();
    }
    // Gives the answers to those ticks time to arrive; without it the check below could pass
    // before any had been handled.
    settle(60);
    EXPECT_EQ(router->currentPage()->name(), QStringLiteral("paymentPending"));
    // Does what the Fail button stands for, without a browser. From here on the fake reports the
    // order as failed.
    run(fetch(QStringLiteral("%1/fake/pay/done?oid=%2&result=fail").arg(host->httpBase(), oid)));
    for (int i = 0; i < 5 && paying; ++i) {
        Clock::advanceForTests(1000);
        paying->onTick();
    }
    // The loop above does not settle between ticks, so the answer is handled during this wait.
    EXPECT_TRUE(
        waitUntil([&] { return router->currentPage()->name() == QLatin1String("paymentStatus"); }, 3000));
    auto *result = current<PaymentResultPageState>();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->successful());
}
