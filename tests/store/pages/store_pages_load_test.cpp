/*
 * Drives the payment pages and the method picker through a real QML window, checking that each
 * view loads and that a page lacking an order closes itself. One test builds every state by hand
 * for each pairing of brand and language, loads its view, optionally saves a picture and hides it.
 * The other opens states through a shell and its router, tying each view's life to its route. App
 * values, config constants, page timing and the clock are shared by the whole process, so whatever
 * a test changes must be put back.
 */
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/clock.h"
#include "platform/router_navigator.h"
#include "shell/theme/brand_theme.h"
#include "store/pages/payment_method_picker_state.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/payment_result_page_state.h"
#include "store/pages/store_page_links.h"
#include "tests/support/page_test.h"
#include "tests/support/store_shell.h"
#include "tests/support/test_app_graph.h"

#include <QDir>

#include <functional>

// The store's views load without a QML warning in both brands and both
// languages. With KORV_SHOTS set to a folder (under Xvfb), each view is
// also saved there as a picture.
class StorePagesLoad : public PageTest
{
protected:
    void SetUp() override
    {
        // The pages ask the graph's HTML pattern whether texts are markup.
        m_graph.build();
        // With a tick of one hour, the page's periodic work does not come due while a test runs.
        PaymentPageState::timing().tick = std::chrono::hours(1);
    }
    void TearDown() override
    {
        // These values outlive the fixture, so the next test would otherwise start in the last
        // brand and language of the loop. The app id goes back before the theme is reset, so the
        // theme is not reset under the old brand.
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        PaymentPageState::timing() = PaymentPageState::Timing();
        ConfigConsts::remove(QStringLiteral("payment_methods"));
        ConfigConsts::remove(QStringLiteral("rec_payment_methods"));
        ConfigConsts::remove(QStringLiteral("payment_inquiry_link"));
        PageTest::TearDown();
    }

    // Does nothing without a folder or an item. The whole window is grabbed, not just the item, so
    // callers must hide each view before showing the next.
    void shoot(QQuickItem *item, const QString &name)
    {
        const QString folder = qEnvironmentVariable("KORV_SHOTS");
        if (folder.isEmpty() || !item)
            return;
        QmlHarness::settle(300);
        QDir().mkpath(folder);
        m_harness.window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    TestAppGraph m_graph;
};

namespace {
// Only the mode "qrcode" sets the QR flag; an empty mode leaves it off. The method is compared as
// a string_view because == on two char pointers would compare addresses, not text.
PaymentArgs paymentArgs(const char *method, const char *mode, const char *amount, bool upgrade)
{
    PaymentArgs args;
    args.payment = { { QStringLiteral("oid"), QStringLiteral("ord-9001") },
        { QStringLiteral("method"), QLatin1String(method) },
        { QStringLiteral("expire"), QStringLiteral("30") },
        { QStringLiteral("amount"), QLatin1String(amount) },
        { QStringLiteral("payurl"),
            std::string_view(method) == "usdt" ? QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE")
                                               : QStringLiteral("https://pay.example.invalid/p/9001") } };
    args.qrcode = std::string_view(mode) == "qrcode";
    // The new order starts as a copy of the current one and then replaces what differs. Its oid
    // must match the payment's "ord-9001", while fromOid names the order being left. The current
    // flow is 100 × 1024³.
    if (upgrade) {
        Access current;
        current.oid = QStringLiteral("ord-2002");
        current.name = QStringLiteral("Monthly");
        current.link = 1;
        current.flow = 107374182400;
        Access next = current;
        next.oid = QStringLiteral("ord-9001");
        next.name = QStringLiteral("VIP year");
        next.link = 5;
        next.flow = -1;
        args.currentOrder = current;
        args.upgradeOrder = next;
        args.fromOid = current.oid;
    }
    return args;
}
} // namespace

TEST_F(StorePagesLoad, EveryViewInEveryBrandAndLanguage)
{
    // A fixed time keeps any text that depends on the clock the same from run to run.
    Clock::setNowForTests(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC));
    ConfigConsts::set(
        QStringLiteral("payment_inquiry_link"), QStringLiteral("https://help.example.invalid/?oid={{oid}}"));
    // Factories rather than ready states, because each of the four passes needs a new state: the
    // previous one belongs to its view. The part of the name before the first underscore is the
    // QML page, so "PaymentPage_qr" loads PaymentPage; the full name goes into the trace and the
    // picture's file name.
    const std::vector<std::pair<QString, std::function<QObject *()>>> pages {
        { QStringLiteral("PaymentPage_qr"),
            [] {
                return new PaymentPageState(paymentArgs("alipay", "qrcode", "1990", false), nullptr, nullptr);
            } },
        { QStringLiteral("PaymentPage_usdt"),
            [] {
                return new PaymentPageState(paymentArgs("usdt", "", "12500000", false), nullptr, nullptr);
            } },
        { QStringLiteral("PaymentPage_pending"),
            [] { return new PaymentPageState(paymentArgs("alipay", "", "1990", false), nullptr, nullptr); } },
        { QStringLiteral("PaymentPage_upgrade"),
            [] { return new PaymentPageState(paymentArgs("alipay", "", "1990", true), nullptr, nullptr); } },
        { QStringLiteral("PaymentResultPage_success"),
            [] {
                return new PaymentResultPageState(PaymentStatusArgs { QStringLiteral("success"), {}, {} });
            } },
        { QStringLiteral("PaymentResultPage_failed"),
            [] {
                return new PaymentResultPageState(
                    PaymentStatusArgs { {}, QStringLiteral("https://help.example.invalid/"), {} });
            } },
    };
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            // Brand and language are set before any state or view of this pass is made. The theme
            // reset comes after the new app id, so that nothing of the previous brand's theme is
            // kept.
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            const QString suffix = QLatin1Char('_') + brand + QLatin1Char('_') + lang;
            for (const auto &[name, make] : pages) {
                SCOPED_TRACE((name + suffix).toStdString());
                QObject *state = make();
                QQuickItem *item = loadPage(name.section(QLatin1Char('_'), 0, 0), state);
                ASSERT_NE(item, nullptr);
                // The item now owns the state, which is deleted with it.
                state->setParent(item);
                QmlHarness::settle(20);
                // Only this entry passes the mode "qrcode", so it is the one that must show the
                // code.
                if (name == QLatin1String("PaymentPage_qr")) {
                    QQuickItem *code = findItem(item, QStringLiteral("payQrCode"));
                    ASSERT_NE(code, nullptr);
                    EXPECT_TRUE(code->isVisible());
                }
                shoot(item, name + suffix);
                item->setVisible(false);
            }
            for (const char *methods : { "", "usdt|alipay|creditcard" }) {
                SCOPED_TRACE(methods);
                // Both constants are set before the picker's state and view exist. The picture's
                // name carries the number of methods, which keeps lists of different length in
                // separate files.
                ConfigConsts::set(QStringLiteral("payment_methods"), QLatin1String(methods));
                ConfigConsts::set(QStringLiteral("rec_payment_methods"), QStringLiteral("alipay"));
                auto *state = new PaymentMethodPickerState;
                QObject *object = m_harness.create(QStringLiteral("PaymentMethodPicker"),
                    { { QStringLiteral("dialogState"), QVariant::fromValue(state) } });
                // The cast gives null both when creation failed and when the root is no visual
                // item; the harness errors then say why.
                auto *item = qobject_cast<QQuickItem *>(object);
                ASSERT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
                state->setParent(item);
                shoot(item,
                    QStringLiteral("PaymentMethodPicker_") + QString::number(state->methods().size())
                        + suffix);
                item->setVisible(false);
            }
        }
    }
    Clock::resetForTests();
}

TEST_F(StorePagesLoad, APageWithoutAnOrderClosesAfterItsFirstFrame)
{
    // The shell takes both by reference, so they must be declared before it and outlive it.
    QList<ShellPage> opened;
    int closed = 0;
    StoreShell shell(
        RootModels {}, [] { return false; }, opened, closed);
    // Each page on its route and on screen; its view goes when the route does.
    auto show = [&](const QVariantMap &payment) -> PaymentPageState * {
        auto *state = shell.open<PaymentPageState>(
            QStringLiteral("paymentPending"), { { QStringLiteral("payment"), payment } });
        if (!state)
            return nullptr;
        // The pointer turns null if the entry is deleted, so the handler can tell a dead entry
        // from one still on the stack.
        QPointer<RouterEntry> entry(RouterEntry::forState(state));
        QQuickItem *item = loadPage(QStringLiteral("PaymentPage"), state);
        if (item)
            QObject::connect(shell.router().shellNavigator(), &RouterNavigator::stackChanged, item,
                [this, item, entry, &shell] {
                    // Destruction is queued because the stack signal may arrive while the view's
                    // own code is running. The item is the context of both the connection and the
                    // queued call, so neither runs once it is gone.
                    if (!entry || !shell.router().shellNavigator()->contains(entry))
                        QMetaObject::invokeMethod(
                            item, [this, item] { m_harness.destroy(item); }, Qt::QueuedConnection);
                });
        return state;
    };
    // This payment map has a method but no oid, and the page is expected to close without any
    // input.
    ASSERT_NE(show({ { QStringLiteral("method"), QStringLiteral("alipay") } }), nullptr);
    EXPECT_TRUE(waitUntil([&] { return closed == 1; }, 2000));
    ASSERT_NE(show(paymentArgs("alipay", "", "1990", false).payment), nullptr);
    // The count staying at 1 proves two things: the page with a full order stays open, and the
    // first page did not close twice.
    QmlHarness::settle(100);
    EXPECT_EQ(closed, 1);
}
