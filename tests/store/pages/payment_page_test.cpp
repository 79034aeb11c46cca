/*
 * Drives the payment page state through the fixture: a test opens the page with the parameters its
 * route would carry, moves time on with tick, and then reads the recorded routes, events, dialogs,
 * close count and requests. Order answers come from scripts kept in FakeStore under the order id,
 * and link templates from ConfigConsts; both are shared objects, filled in before the page is
 * opened. Replies arrive asynchronously, so checks on their effect go through waitUntil or settle.
 * Several pages may be opened in one test, and the records add up until the test clears them.
 */
#include "tests/store/pages/payment_fixture.h"

#include <QPointer>

namespace {
// Route parameters of an order to pay. An empty expire leaves the key out altogether, which is a
// different case from a value such as "0" or "abc". The value is text and counts minutes, so the
// default starts the countdown at half an hour.
QVariantMap payment(
    const char *oid, const char *method = "alipay", std::optional<QString> expire = QStringLiteral("30"))
{
    QVariantMap map { { QStringLiteral("oid"), QLatin1String(oid) },
        { QStringLiteral("method"), QLatin1String(method) },
        { QStringLiteral("payurl"), QStringLiteral("https://pay.example.invalid/p/1") } };
    if (expire)
        map.insert(QStringLiteral("expire"), *expire);
    return map;
}

int count(const QStringList &list, const QString &item)
{
    return int(list.count(item));
}
} // namespace

using PaymentPage = PaymentFixture;

TEST_F(PaymentPage, CountsDownAndQueriesOnEveryFifthSecond)
{
    FakeStore::instance().script(QStringLiteral("o-9"), FakeOrderScript::Never);
    signInAlice();
    PaymentPageState &state = open(payment("o-9"));
    EXPECT_TRUE(state.polling());
    EXPECT_TRUE(state.showCountdown());
    tick();
    // One tick is one second: 30 minutes less one leaves 29:59. The next three make four, still
    // short of a query. The fifth sends the first one at 1800 - 5 = 1795 seconds, shown as
    // 0:29:55, and the tenth sends the second.
    EXPECT_EQ(state.countdownText(), QStringLiteral("0:29:59"));
    tick(3);
    EXPECT_TRUE(waitUntil([&] { return true; }, 10));
    EXPECT_EQ(orderQueries(), 0);
    tick();
    EXPECT_EQ(state.countdownText(), QStringLiteral("0:29:55"));
    EXPECT_TRUE(waitUntil([&] { return orderQueries() == 1; }, 2000));
    tick(5);
    EXPECT_TRUE(waitUntil([&] { return orderQueries() == 2; }, 2000));
    const auto sent = host->requestsTo(QStringLiteral("/api/v3/access/get"));
    EXPECT_EQ(sent.last().params.value(QStringLiteral("oid")).toString(), QStringLiteral("o-9"));
    EXPECT_EQ(sent.last().params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    EXPECT_FALSE(sent.last().params.contains(QStringLiteral("include_upgrade_access")));
    settle(50);
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_TRUE(state.polling());
}

TEST_F(PaymentPage, ClockText)
{
    // Part seconds are cut off, not rounded: 299,999 ms is 299 whole seconds, so 4:59 and not
    // 5:00. Hours get no leading zero, and a time already past shows as zero.
    EXPECT_EQ(PaymentPageState::clockText(std::chrono::milliseconds(299'999)), QStringLiteral("0:04:59"));
    EXPECT_EQ(PaymentPageState::clockText(std::chrono::milliseconds(3'600'000 * 12 + 61'000)),
        QStringLiteral("12:01:01"));
    EXPECT_EQ(PaymentPageState::clockText(std::chrono::milliseconds(-5)), QStringLiteral("0:00:00"));
}

TEST_F(PaymentPage, EachOrderState)
{
    struct Row
    {
        FakeOrderScript script;
        const char *route; // nullptr: still polling
        const char *event;
        bool success;
    };
    // A paid or enabled order ends the page as a success, a timed-out or disabled one as not
    // received. An unpaid order, a failing query and an answer without an order decide nothing, so
    // the page must stay and go on polling.
    const Row rows[] = {
        { FakeOrderScript::PaidAfter, "paymentStatus", "payment_success", true },
        { FakeOrderScript::EnableCapital, "paymentStatus", "payment_success", true },
        { FakeOrderScript::Timeout, "paymentStatus", "payment_not_receive", false },
        { FakeOrderScript::Disable, "paymentStatus", "payment_not_receive", false },
        { FakeOrderScript::Never, nullptr, nullptr, false },
        { FakeOrderScript::Failing, nullptr, nullptr, false },
        { FakeOrderScript::NoOrder, nullptr, nullptr, false },
    };
    signInAlice();
    ConfigConsts::set(
        QStringLiteral("payment_inquiry_link"), QStringLiteral("https://help.example.invalid/?o={{oid}}"));
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index);
        // The trace counts rows from zero but the order ids from one, so row 0 uses "o-1". The
        // raised index is also the number of queries expected below, because that count runs on
        // across rows and each row adds one.
        const QByteArray oid = "o-" + QByteArray::number(++index);
        FakeStore::instance().script(QString::fromLatin1(oid), row.script);
        routes.clear();
        events.clear();
        const qsizetype userRefreshes = requestsTo(QStringLiteral("/api/v3/user/get"));
        PaymentPageState &state = open(payment(oid.constData()));
        // The page may be gone once its outcome replaced it.
        const QPointer<PaymentPageState> page(&state);
        tick(5);
        EXPECT_TRUE(waitUntil([&] { return orderQueries() == index; }, 2000));
        // Seeing the query does not mean its reply was handled. Without this pause the rows that
        // expect no route could pass before the reply had any effect.
        settle(60);
        if (!row.route) {
            EXPECT_TRUE(routes.isEmpty());
            EXPECT_TRUE(state.polling());
            EXPECT_TRUE(state.outcome().isEmpty());
            continue;
        }
        ASSERT_EQ(routes.size(), 1);
        EXPECT_EQ(routes.first().name, QLatin1String(row.route));
        EXPECT_EQ(routes.first().how, StorePageLinks::Open::Replace);
        EXPECT_TRUE(!page || !page->polling());
        EXPECT_EQ(count(events, QLatin1String(row.event)), 1);
        if (row.success) {
            EXPECT_EQ(routes.first().params,
                (QVariantMap { { QStringLiteral("status"), QStringLiteral("success") } }));
            EXPECT_TRUE(waitUntil(
                [&] { return requestsTo(QStringLiteral("/api/v3/user/get")) > userRefreshes; }, 2000));
        } else {
            // A failure carries the inquiry link with the order id filled in, and no status; the
            // result page shows a missing status with its "not_receive" texts.
            EXPECT_EQ(routes.first().params,
                (QVariantMap {
                    { QStringLiteral("link"), QStringLiteral("https://help.example.invalid/?o=") + oid } }));
        }
    }
}

TEST_F(PaymentPage, ExpiryOfAPurchaseAndOfAnUpgrade)
{
    // Zero minutes puts the expiry at the moment of opening, so the first tick is already past it.
    // With no inquiry link configured, the link is still passed on as an empty string.
    PaymentPageState &purchase = open(payment("o-1", "alipay", QStringLiteral("0")));
    tick();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().params, (QVariantMap { { QStringLiteral("link"), QString() } }));
    EXPECT_FALSE(purchase.polling());
    EXPECT_EQ(count(events, QStringLiteral("payment_not_receive")), 1);

    routes.clear();
    PaymentArgs upgrade;
    upgrade.fromOid = QStringLiteral("o-old");
    open(payment("o-2", "alipay", QStringLiteral("1")), false, upgrade);
    // The limit itself is still in time: after 60 ticks the clock stands exactly on the expiry and
    // nothing happens, after 61 the page ends. An upgrade then reports "pending" instead of
    // passing a link.
    tick(60);
    EXPECT_TRUE(routes.isEmpty());
    tick();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().params.value(QStringLiteral("status")), QStringLiteral("pending"));
}

TEST_F(PaymentPage, WithoutExpireItWaitsFiveMinutesSilently)
{
    for (const std::optional<QString> &expire :
        { std::optional<QString>(), std::optional<QString>(QStringLiteral("abc")) }) {
        routes.clear();
        // A missing expire and one that is not a number are treated alike. The exact comparison
        // below needs the clock to stand still between opening and check. After 300 ticks the
        // limit is reached but not passed; tick 301 ends the page.
        PaymentPageState &state = open(payment("o-1", "alipay", expire));
        EXPECT_FALSE(state.showCountdown());
        EXPECT_EQ(state.expiresAt(), Clock::nowMs() + 5 * 60'000);
        tick(300);
        EXPECT_TRUE(routes.isEmpty());
        tick();
        EXPECT_EQ(routes.size(), 1);
    }
}

TEST_F(PaymentPage, FirstOutcomeWinsAndALateEnableStillRefreshes)
{
    signInAlice();
    PaymentPageState &state = open(payment("o-1"));
    Access timedOut;
    timedOut.state = QStringLiteral("timeout");
    Access paid;
    paid.state = QStringLiteral("enable");
    const qsizetype userRefreshes = requestsTo(QStringLiteral("/api/v3/user/get"));
    // States are handed in directly to fix their sequence. The timeout decides route and event;
    // the first "enable" after it only refreshes user and access data, the second does not refresh
    // again, and the last timeout adds nothing.
    state.onOrderState({ { QStringLiteral("order"), timedOut } });
    state.onOrderState({ { QStringLiteral("order"), paid } });
    state.onOrderState({ { QStringLiteral("order"), paid } });
    state.onOrderState({ { QStringLiteral("order"), timedOut } });
    EXPECT_EQ(routes.size(), 1);
    EXPECT_EQ(count(events, QStringLiteral("payment_not_receive")), 1);
    EXPECT_EQ(count(events, QStringLiteral("payment_success")), 0);
    EXPECT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/get")) == userRefreshes + 1; }, 2000));
    EXPECT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/access/get")) >= 1; }, 2000));
}

TEST_F(PaymentPage, SlowRepliesInFlightTogetherNavigateOnce)
{
    signInAlice();
    FakeStore::instance().script(QStringLiteral("o-1"), FakeOrderScript::PaidAfter, 0, 300);
    PaymentPageState &state = open(payment("o-1"));
    // Queries leave at the fifth and the tenth tick, so both are under way before the first reply.
    // Both report a paid order, and the second must find the outcome already set. The later settle
    // lets it arrive before the routes are counted.
    tick(10);
    EXPECT_TRUE(waitUntil([&] { return !state.outcome().isEmpty(); }, 3000));
    settle(400);
    EXPECT_EQ(orderQueries(), 2);
    EXPECT_EQ(routes.size(), 1);
    EXPECT_EQ(count(events, QStringLiteral("payment_success")), 1);
}

TEST_F(PaymentPage, CancelConfirmedRefusedAndRefusedSession)
{
    signInAlice();
    PaymentArgs upgrade;
    Access current;
    current.oid = QStringLiteral("o-cur");
    current.link = 1;
    current.flow = -1;
    current.name = QStringLiteral("Monthly");
    upgrade.currentOrder = current;
    upgrade.fromOid = QStringLiteral("o-cur");

    FakeStore::instance().cancel = FakeCancelScript::Refuse;
    PaymentPageState &refused = open(payment("o-1"), false, upgrade);
    EXPECT_EQ(refused.currentOrderLine(), QStringLiteral("Monthly, 1 device, Unlimited data"));
    // A refused cancel shows the server's message and leaves the page open and polling. The
    // request names the order being upgraded, not the new one.
    run(refused.cancelUpgrade());
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown.first().message, QStringLiteral("upgrade already paid"));
    EXPECT_TRUE(refused.polling());
    EXPECT_EQ(closed, 0);
    const auto sent = host->requestsTo(QStringLiteral("/api/v3/pay/cancel"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(
        sent.first().params.value(QStringLiteral("upgrading_from_oid")).toString(), QStringLiteral("o-cur"));

    presenter.shown.clear();
    FakeStore::instance().cancel = FakeCancelScript::Confirm;
    PaymentPageState &confirmed = open(payment("o-2"), false, upgrade);
    run(confirmed.cancelUpgrade());
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown.first().message, tr("plan_upgrade_cancel_msg"));
    EXPECT_FALSE(confirmed.polling());
    EXPECT_EQ(closed, 1);
    // A reply after the cancel changes nothing.
    Access paid;
    paid.state = QStringLiteral("enable");
    confirmed.onOrderState({ { QStringLiteral("order"), paid } });
    EXPECT_TRUE(routes.isEmpty());

    presenter.shown.clear();
    FakeStore::instance().cancel = FakeCancelScript::InvalidToken;
    PaymentPageState &session = open(payment("o-3"), false, upgrade);
    run(session.cancelUpgrade());
    // The dialog may appear after cancelUpgrade has returned, hence the wait. Whatever is shown
    // must be neither the confirmation nor a dialog titled as a cancel, and the close count stays
    // at the one from the confirmed page.
    EXPECT_TRUE(waitUntil([&] { return !presenter.shown.isEmpty(); }, 2000));
    settle(50);
    for (const auto &shown : presenter.shown)
        EXPECT_NE(shown.message, tr("plan_upgrade_cancel_msg"));
    for (const auto &shown : presenter.shown)
        EXPECT_NE(shown.title, tr("plan_upgrade_cancel"));
    EXPECT_EQ(closed, 1);
}

TEST_F(PaymentPage, InquiryLinkTakesTheTokenOnlyOnAServiceHost)
{
    signInAlice();
    const QString serviceHost = QUrl(host->httpBase()).host();
    // The token goes to the service host on its own port only.
    const QString serviceAuthority = QUrl(host->httpBase()).authority();
    struct Row
    {
        QString link;
        QString expected;
    };
    // The order id is filled in whatever host the link has, while the token needs https and the
    // service's host with its port. Otherwise the placeholder becomes empty text, so the second
    // row ends in "t=" and not in "{{token}}".
    const Row rows[] = {
        { QStringLiteral("https://%1/help?oid={{oid}}&t={{token}}").arg(serviceAuthority),
            QStringLiteral("https://%1/help?oid=o-1&t=%2")
                .arg(serviceAuthority, QString::fromLatin1(kAliceToken)) },
        { QStringLiteral("https://%1/help?oid={{oid}}&t={{token}}").arg(serviceHost),
            QStringLiteral("https://%1/help?oid=o-1&t=").arg(serviceHost) },
        { QStringLiteral("https://help.example.invalid/?oid={{oid}}&t={{token}}"),
            QStringLiteral("https://help.example.invalid/?oid=o-1&t=") },
        { QStringLiteral("http://%1/help?t={{token}}").arg(serviceHost),
            QStringLiteral("http://%1/help?t=").arg(serviceHost) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.link.toStdString());
        ConfigConsts::set(QStringLiteral("payment_inquiry_link"), row.link);
        EXPECT_EQ(open(payment("o-1")).inquiryLink(), row.expected);
    }
    ConfigConsts::remove(QStringLiteral("payment_inquiry_link"));
    PaymentPageState &none = open(payment("o-1"));
    EXPECT_EQ(none.inquiryLink(), QString());
    settle(20);
    EXPECT_FALSE(none.showInquiry());
}

TEST_F(PaymentPage, WithoutAnOrderThePageCloses)
{
    PaymentPageState &state = open(QVariantMap { { QStringLiteral("method"), QStringLiteral("alipay") } });
    state.viewShown();
    EXPECT_EQ(closed, 1);
    PaymentArgs upgrade;
    Access order;
    order.oid = QStringLiteral("o-up");
    upgrade.upgradeOrder = order;
    // The id now comes from the upgrade order, so the page stays open; the count of one below is
    // still the first page's.
    PaymentPageState &fromUpgrade = open(QVariantMap(), false, upgrade);
    EXPECT_EQ(fromUpgrade.oid(), QStringLiteral("o-up"));
    fromUpgrade.viewShown();
    EXPECT_EQ(closed, 1);
}

TEST_F(PaymentPage, UsdtAmountsAndModes)
{
    // Amounts are whole millionths: 12,500,000 gives 12.5. Trailing zeros are dropped except for
    // one decimal, as in 10.0.
    EXPECT_EQ(PaymentPageState::usdtText(12'500'000), QStringLiteral("12.5"));
    EXPECT_EQ(PaymentPageState::usdtText(10'000'000), QStringLiteral("10.0"));
    EXPECT_EQ(PaymentPageState::usdtText(2'500'000), QStringLiteral("2.5"));
    EXPECT_EQ(PaymentPageState::usdtText(1), QStringLiteral("0.000001"));
    // The route carries the amount as text, and it must be a whole number above zero. "2.5" is no
    // count of millionths, so it gives empty text like "0" and "abc".
    for (const auto &[amount, text] : std::vector<std::pair<QString, QString>> {
             { "2500000", "2.5" }, { "0", "" }, { "abc", "" }, { "2.5", "" } }) {
        QVariantMap map = payment("o-1", "USDT");
        map.insert(QStringLiteral("amount"), amount);
        PaymentPageState &state = open(map);
        EXPECT_TRUE(state.isUsdt());
        EXPECT_EQ(state.usdtAmountText(), text) << amount.toStdString();
    }
    QVariantMap empty = payment("o-1");
    empty.insert(QStringLiteral("payurl"), QString());
    // Asking for a QR code is not enough: with an empty payurl the page falls back to the
    // "pending" mode.
    PaymentPageState &noUrl = open(empty, true);
    EXPECT_FALSE(noUrl.showQr());
    EXPECT_EQ(noUrl.instructionMode(), QStringLiteral("pending"));
    EXPECT_EQ(open(payment("o-1"), true).instructionMode(), QStringLiteral("qr_code"));
}

TEST_F(PaymentPage, InstructionKeysArePlainJoins)
{
    // Keys are joined from method, mode and part, with "null" for a missing method. With a QR code
    // the mode is part of the key, as in payment_alipay_qr_code_inst_headnote; without one the
    // headnote comes from the key that has no mode.
    LocaleModel::instance().mergeRemoteTranslations(QStringLiteral("en"),
        { { QStringLiteral("payment_null_inst_alert"), QStringLiteral("no method") },
            { QStringLiteral("payment_alipay_qr_code_inst_headnote"), QStringLiteral("scan it") },
            { QStringLiteral("payment_alipay_inst_headnote"), QStringLiteral("general") } });
    EXPECT_EQ(open(QVariantMap { { QStringLiteral("oid"), QStringLiteral("o") } }).alertText(),
        QStringLiteral("no method"));
    EXPECT_EQ(open(payment("o-1"), true).headnoteText(), QStringLiteral("scan it"));
    EXPECT_EQ(open(payment("o-1"), false).headnoteText(), QStringLiteral("general"));
    EXPECT_EQ(open(payment("o-1", "usdt"), false).title(), tr("payment_usdt_pending_title"));
    EXPECT_EQ(open(payment("o-1", "alipay"), true).title(), tr("payment_qr_code_title"));
    EXPECT_EQ(open(payment("o-1", "nothing"), false).footnoteText(), QString());
}

TEST_F(PaymentPage, NumberedTexts)
{
    EXPECT_TRUE(PaymentPageState::isNumberedText(QStringLiteral("Steps:\n1. a\n2. b")));
    EXPECT_FALSE(PaymentPageState::isNumberedText(QStringLiteral("Steps:\n1. a")));
    EXPECT_FALSE(PaymentPageState::isNumberedText(QStringLiteral("a\nb\nc")));
}

TEST_F(PaymentPage, PollsOnItsOwnPreciseTimer)
{
    // No tick is called here, so the page's own timer has to move the countdown. The interval is
    // set before the page opens. The text shows whole seconds and changes only when the clock
    // passes one, hence the generous wait.
    PaymentPageState::timing().tick = std::chrono::milliseconds(20);
    Clock::resetForTests();
    PaymentPageState &state = open(payment("o-1"));
    const QString first = state.countdownText();
    EXPECT_TRUE(waitUntil([&] { return state.countdownText() != first; }, 3000));
}
