#pragma once

// The payment pages against the fake on the app's routes: the store
// fixture, a pinned clock, the pages opened and closed on a mounted router,
// the links that left for the desktop, and the ticks driven by the test.
#include "platform/clock.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/store_page_links.h"
#include "tests/store/store_fixture.h"
#include "tests/support/store_shell.h"
#include "tests/support/test_app_graph.h"

using OpenedRoute = ShellPage;

class PaymentFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Clock::setNowForTests(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC));
        // The test drives the ticks itself.
        PaymentPageState::timing().tick = std::chrono::hours(1);
        UrlLauncher::setInstance(&launcher);
        RootModels models;
        models.user = users.get();
        models.access = access.get();
        models.store = store.get();
        shell = std::make_unique<StoreShell>(
            models, [this] { return users && users->isSignedIn(); }, routes, closed);
    }

    void TearDown() override
    {
        shell.reset();
        UrlLauncher::setInstance(nullptr);
        PaymentPageState::timing() = PaymentPageState::Timing();
        Clock::resetForTests();
        ConfigConsts::remove(QStringLiteral("payment_inquiry_link"));
        StoreFixture::TearDown();
    }

    // A payment page for a payment map, opened on its route in place of the
    // last one (not counted as closed); the clock then moves 1 ms, as the
    // first frame does.
    PaymentPageState &open(const QVariantMap &payment, bool qrcode = false, PaymentArgs more = {})
    {
        const int closedBefore = closed;
        if (page && shell->router().canPop())
            shell->router().pop();
        settle(1);
        closed = closedBefore;
        QVariantMap params { { QStringLiteral("payment"), payment }, { QStringLiteral("qrcode"), qrcode } };
        if (more.fromOid)
            params.insert(QStringLiteral("fromOid"), *more.fromOid);
        if (more.currentOrder)
            params.insert(QStringLiteral("currentOrder"), QVariant::fromValue(*more.currentOrder));
        if (more.upgradeOrder)
            params.insert(QStringLiteral("upgradeOrder"), QVariant::fromValue(*more.upgradeOrder));
        if (more.linkOpened)
            params.insert(QStringLiteral("linkOpened"), *more.linkOpened);
        page = shell->open<PaymentPageState>(QStringLiteral("paymentPending"), params);
        settle(5);
        EXPECT_TRUE(page) << "the payment page did not open";
        return *page;
    }

    // One second passes and the page ticks.
    void tick(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            Clock::advanceForTests(1000);
            page->onTick();
        }
    }

    qsizetype orderQueries() const { return requestsTo(QStringLiteral("/api/v3/access/get")); }
    QString orderOf(const QVariantMap &reply) const { return reply.value(QStringLiteral("oid")).toString(); }

    // The events the links handed to the desktop were logged as.
    QStringList linkTypes() const
    {
        QStringList types;
        for (const QString &name : events)
            if (name.startsWith(QLatin1String("launch_url")))
                types << name;
        return types;
    }

    RecordingUrlLauncher launcher;
    QStringList &openedLinks = launcher.launched; // handed to the desktop
    std::unique_ptr<StoreShell> shell;
    QPointer<PaymentPageState> page;
    QList<OpenedRoute> routes;
    int closed = 0;
};
