/*
 * Covers checkout from choosing a payment method to handling the service's reply. The picker
 * builds its list from two configuration texts and closes with the chosen method or with no value.
 * The reply handler then either opens the payment link or keeps it for a code to scan, and in both
 * cases leads to the pending page. The fixture records opened links, routes and dialogs, so no
 * browser or window is involved.
 */
#include "store/pages/checkout_reply.h"
#include "store/pages/payment_method_picker_state.h"
#include "tests/store/pages/payment_fixture.h"

using Checkout = PaymentFixture;

TEST_F(Checkout, PickerReadsTheConfiguredMethods)
{
    // The text is split at the bar, and the parts are trimmed and put in lower case. "alipay" is
    // recommended below but not offered, so it drops out of the recommendations.
    ConfigConsts::set(QStringLiteral("payment_methods"), QStringLiteral(" USDT | creditcard "));
    ConfigConsts::set(QStringLiteral("rec_payment_methods"), QStringLiteral("alipay|Usdt"));
    PaymentMethodPickerState picker;
    EXPECT_EQ(picker.methods(), (QStringList { "usdt", "creditcard" }));
    EXPECT_EQ(picker.selectedMethod(), QStringLiteral("usdt"));
    EXPECT_EQ(picker.recommendedMethods(), QStringList { "usdt" });
    EXPECT_TRUE(PaymentMethodPickerState::imageFor(QStringLiteral("creditcard"))
                    .endsWith(QStringLiteral("/card.png")));
    EXPECT_TRUE(
        PaymentMethodPickerState::imageFor(QStringLiteral("usdt")).endsWith(QStringLiteral("/usdt.png")));
    // A method that is not offered is ignored and the earlier selection stays.
    picker.select(QStringLiteral("alipay"));
    EXPECT_EQ(picker.selectedMethod(), QStringLiteral("usdt"));
    picker.select(QStringLiteral("creditcard"));
    // Starts with a text that no signal sends, so a missing signal cannot pass for a close without
    // a choice, which sends an invalid value.
    QVariant closedWith = QStringLiteral("unset");
    QObject::connect(
        &picker, &PaymentMethodPickerState::popRequested, [&](const QVariant &v) { closedWith = v; });
    picker.pay();
    EXPECT_EQ(closedWith, QVariant(QStringLiteral("creditcard")));
    picker.close();
    EXPECT_FALSE(closedWith.isValid());
    // These values are shared by the whole process. Removing them gives the next picker an empty
    // configuration and keeps them out of other tests.
    ConfigConsts::remove(QStringLiteral("payment_methods"));
    ConfigConsts::remove(QStringLiteral("rec_payment_methods"));

    PaymentMethodPickerState none;
    EXPECT_TRUE(none.methods().isEmpty());
    EXPECT_EQ(none.selectedMethod(), QString());
}

TEST_F(Checkout, RepliesOpenTheLinkOrKeepItForTheCode)
{
    const QJsonObject reply { { QStringLiteral("payurl"),
                                  QStringLiteral("https://pay.example.invalid:8443/p?id=1") },
        { QStringLiteral("oid"), QStringLiteral("o-1") } };

    // There is no earlier order, so the pending page is pushed and gets no "fromOid". The reply
    // names no method, so the one passed in is used.
    handleCheckoutReply(nullptr, std::nullopt, QStringLiteral("alipay"), reply);
    settle(5);
    EXPECT_EQ(openedLinks, QStringList { QStringLiteral("https://pay.example.invalid:8443/p?id=1") });
    EXPECT_EQ(linkTypes(), QStringList { QStringLiteral("launch_url_payment_link") });
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().name, QStringLiteral("paymentPending"));
    EXPECT_EQ(routes.first().how, StorePageLinks::Open::Push);
    EXPECT_EQ(routes.first().params.value(QStringLiteral("qrcode")), QVariant(false));
    EXPECT_EQ(routes.first().params.value(QStringLiteral("payment")).toMap().value(QStringLiteral("method")),
        QStringLiteral("alipay"));
    EXPECT_FALSE(routes.first().params.contains(QStringLiteral("fromOid")));

    routes.clear();
    openedLinks.clear();
    QJsonObject qr = reply;
    // With a code to scan, the link is logged but not opened. This mode also arrives in capitals
    // and must still be recognised.
    qr.insert(QStringLiteral("mode"), QStringLiteral("QRCODE"));
    qr.insert(QStringLiteral("method"), QStringLiteral("wechat"));
    // An earlier order is given, so its pending page is replaced instead of stacked, and its id
    // goes along as "fromOid". The reply's own method, "wechat", wins over the "alipay" passed in.
    handleCheckoutReply(nullptr, QStringLiteral("o-old"), QStringLiteral("alipay"), qr);
    settle(5);
    EXPECT_TRUE(openedLinks.isEmpty());
    EXPECT_EQ(events.count(QStringLiteral("payment_link")), 1);
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().how, StorePageLinks::Open::Replace);
    EXPECT_EQ(routes.first().params.value(QStringLiteral("qrcode")), QVariant(true));
    EXPECT_EQ(routes.first().params.value(QStringLiteral("fromOid")), QStringLiteral("o-old"));
    EXPECT_EQ(routes.first().params.value(QStringLiteral("payment")).toMap().value(QStringLiteral("method")),
        QStringLiteral("wechat"));

    routes.clear();
    // Without a link there is nothing to pay, so a reply with just an order id opens no page.
    handleCheckoutReply(
        nullptr, std::nullopt, QStringLiteral("alipay"), QJsonObject { { QStringLiteral("oid"), "o" } });
    settle(5);
    EXPECT_TRUE(routes.isEmpty());
}

TEST_F(Checkout, ShortFormOfThePayLink)
{
    // The short form keeps scheme and host. Port 443 is the default for https and is dropped,
    // while 8443 stays because the address would be wrong without it.
    EXPECT_EQ(payLinkShortForm(QStringLiteral("https://pay.example.invalid:443/a?b=c")),
        QStringLiteral("https://pay.example.invalid"));
    EXPECT_EQ(payLinkShortForm(QStringLiteral("https://pay.example.invalid:8443/a")),
        QStringLiteral("https://pay.example.invalid:8443"));
    // Text that is not a link, such as a wallet address, is cut to its first 20 characters, and
    // shorter text is left whole.
    EXPECT_EQ(payLinkShortForm(QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE")),
        QStringLiteral("TQn9Y2khEsLJW1ChVWFM"));
    EXPECT_EQ(payLinkShortForm(QStringLiteral("short")), QStringLiteral("short"));
}

TEST_F(Checkout, FailureDialog)
{
    // The title is compared through tr(), so it follows the current language, while the message
    // must pass through unchanged.
    run(showCheckoutFailed(QStringLiteral("boom")));
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown.first().title, tr("checkout_failed"));
    EXPECT_EQ(presenter.shown.first().message, QStringLiteral("boom"));
    EXPECT_EQ(presenter.shown.first().header, QStringLiteral("error"));
    EXPECT_EQ(presenter.shown.first().titleColor, QColor(Qt::red));
}
