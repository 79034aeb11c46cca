#pragma once

// The payment pages against the fake: the store fixture, a pinned clock,
// a recording page and link opener, and the ticks driven by the test.
#include "platform/clock.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/store_page_links.h"
#include "tests/store/store_fixture.h"

struct OpenedRoute
{
    QString name;
    QVariantMap params;
    StorePageLinks::Open how;
};

class PaymentFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Clock::setNowForTests(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC));
        // The test drives the ticks itself.
        PaymentPageState::timing().tick = std::chrono::hours(1);
        StorePageLinks &links = storePageLinks();
        links.openRoute
            = [this](QObject *, const QString &name, const QVariantMap &params, StorePageLinks::Open how) {
                  routes.append({ name, params, how });
              };
        links.closePage = [this](QObject *) { ++closed; };
        links.canOpenLink = [](QString link, bool) -> QCoro::Task<bool> { co_return !link.isEmpty(); };
        links.openLink = [this](QString link, StorePageLinks::LinkOptions options) -> QCoro::Task<bool> {
            openedLinks << link;
            linkTypes << options.type;
            co_return true;
        };
    }

    void TearDown() override
    {
        page.reset();
        resetStorePageLinks();
        PaymentPageState::timing() = PaymentPageState::Timing();
        Clock::resetForTests();
        ConfigConsts::remove(QStringLiteral("payment_inquiry_link"));
        StoreFixture::TearDown();
    }

    // A page for a payment map; the clock then moves 1 ms, as the first
    // frame does.
    PaymentPageState &open(const QVariantMap &payment, bool qrcode = false, PaymentArgs more = {})
    {
        more.payment = payment;
        more.qrcode = qrcode;
        page = std::make_unique<PaymentPageState>(more, users.get(), access.get());
        settle(5);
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

    std::unique_ptr<PaymentPageState> page;
    QList<OpenedRoute> routes;
    QStringList openedLinks;
    QStringList linkTypes;
    int closed = 0;
};
