/*
 * Runs a real StorePageState against a fake server and answers its dialogs from fields the test
 * sets. pickedMethod, popupAnswer and tickNotShowAgain go in; popups, pickerShown and
 * accountPrompts come out. openStore() builds a page on the fixture's models and waits for the
 * plans, so a configuration value or catalogue patch that the page should meet on opening has to
 * be set before it. Analytics events land in storeSink, and requests are read back from the fake
 * host.
 */
#pragma once

// The store page against the fake: the payment fixture with the page's
// dialogs recorded as they open on the router and answered by the test.
#include "platform/analytics_memory_sink.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "store/pages/plan_list_state.h"
#include "store/pages/store_page_state.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/store/pages/payment_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

// Plain copies taken as the popup opens, so a test can look at them after the dialog has closed.
struct ShownPopup
{
    QString title;
    QString dismissLabel;
    bool closeButton = false;
    bool checkbox = false;
};

class StorePageFixture : public PaymentFixture
{
protected:
    void SetUp() override
    {
        PaymentFixture::SetUp();
        // timing() refers to state shared by the whole process, so the change would reach later
        // tests if TearDown did not assign a default Timing.
        PlanListState::timing().resultShown = std::chrono::milliseconds(30);
        // An engaged result closes the dialog with that value, and an invalid QVariant inside it
        // means closed without a choice. nullopt gives no answer, which suits the loading overlay
        // because it closes itself.
        shell->onDialog = [this](RouterEntry &entry) -> std::optional<QVariant> {
            const QString view = entry.view();
            if (view == QLatin1String("PaymentMethodPicker")) {
                ++pickerShown;
                return pickedMethod ? QVariant(*pickedMethod) : QVariant();
            }
            if (view == QLatin1String("AccountRequiredDialog")) {
                ++accountPrompts;
                return QVariant();
            }
            if (view == QLatin1String("LoadingOverlayView"))
                return std::nullopt;
            auto *state = qobject_cast<PopupDialogState *>(entry.state());
            if (!state)
                return popupAnswer;
            popups.append({ state->property("title").toString(), state->dismissLabel(),
                state->property("closeButton").toBool(), state->hasCheckbox() });
            // The box is ticked after the record and before the answer, so the page already finds
            // it ticked when the result arrives.
            if (tickNotShowAgain && state->hasCheckbox())
                state->toggleCheckbox();
            return popupAnswer;
        };
        setConfig(QStringLiteral("enable_coupon"), QStringLiteral("true"));
        // No shop notice unless a test gives one.
        QJsonObject served = FakeRemoteConfig::values();
        served.remove(QStringLiteral("shop_popup"));
        FakeRemoteConfig::setValues(served);
    }

    // A configuration value as the server has it: in force now, and in the
    // configuration the store page fetches when it opens.
    static void setConfig(const QString &key, const QString &value)
    {
        ConfigConsts::set(key, value);
        FakeRemoteConfig::setValue(key, value);
    }

    void TearDown() override
    {
        // The pages hold raw pointers to the models and to storeAnalytics, so they are destroyed
        // while those still exist.
        pages.clear();
        PlanListState::timing() = PlanListState::Timing();
        FakeRemoteConfig::reset();
        // setConfig writes to two places, so both are undone. A test that sets a key outside this
        // list removes it itself.
        for (const char *key :
            { "enable_coupon", "shop_popup", "shop_popup_link", "max_extra_devices", "popup_display_limit" })
            ConfigConsts::remove(QLatin1String(key));
        PaymentFixture::TearDown();
    }

    // A store page as the route opens it, settled once its plans are in.
    StorePageState &openStore(StoreArgs args = {})
    {
        StorePageState::Models models { users.get(), store.get(), access.get(), prefs.get(),
            &storeAnalytics };
        // The unique_ptr keeps the returned reference good when a later openStore() grows the
        // vector. Earlier pages live on until TearDown.
        pages.push_back(std::make_unique<StorePageState>(std::move(args), models));
        StorePageState &page = *pages.back();
        page.start();
        // The result is ignored: with an empty catalogue the wait runs out and the page is
        // returned all the same.
        waitUntil([this] { return !store->regularPlans.isEmpty() && !store->isLoading(); }, 5000);
        settle(20);
        return page;
    }

    // Waits until the dialogs shown so far are answered and closed.
    void answered()
    {
        // Gives a dialog that is about to open time to be counted, since the count could otherwise
        // still be 0.
        settle(10);
        EXPECT_TRUE(waitUntil([] { return DialogHost::instance().openCount() == 0; }, 3000));
        settle(10);
    }

    // Plan of the catalogue by pid, as the model holds it.
    Plan plan(const QString &pid) const
    {
        for (const Plan &p : store->vipPlans + store->regularPlans) {
            if (p.pid == pid)
                return p;
        }
        ADD_FAILURE() << "no plan " << pid.toStdString();
        return {};
    }

    // Rewrites one plan of the fake's catalogue.
    static void patchPlan(const QString &pid, const QString &key, const QJsonValue &value)
    {
        QJsonArray &catalogue = FakeStore::instance().catalogue;
        for (qsizetype i = 0; i < catalogue.size(); ++i) {
            QJsonObject entry = catalogue.at(i).toObject();
            // Goes through QVariant so that a pid written as a number or as a string compares
            // alike.
            if (entry.value(QStringLiteral("pid")).toVariant().toString() == pid) {
                entry.insert(key, value);
                // at() gave a copy, so the changed object has to be put back.
                catalogue.replace(i, entry);
            }
        }
    }

    QList<FakeRequest> couponChecks() const
    {
        return host->requestsTo(QStringLiteral("/api/v3/coupons/validate"));
    }
    // Joins two endpoints, the first one's requests ahead of the second's, so last() is the latest
    // payment only while a test uses one of them.
    QList<FakeRequest> pays() const
    {
        return host->requestsTo(QStringLiteral("/api/v3/pay"))
            + host->requestsTo(QStringLiteral("/light/spy/pay/v2"));
    }

    void checkCoupon(StorePageState &page, const QString &code)
    {
        page.coupon()->setText(code);
        run(page.validateCoupons());
    }

    // Searches from the newest event back. An event that was not sent gives an empty map.
    QVariantMap lastEvent(const QString &name) const
    {
        for (auto it = storeSink->events.crbegin(); it != storeSink->events.crend(); ++it)
            if (it->name == name)
                return it->parameters;
        return {};
    }
    int eventCount(const QString &name) const
    {
        return int(std::count_if(storeSink->events.begin(), storeSink->events.end(),
            [&](const auto &event) { return event.name == name; }));
    }

    // storeAnalytics owns the sink and this pointer only looks into it. It has to be declared
    // first, as members are initialised in order.
    AnalyticsMemorySink *storeSink = new AnalyticsMemorySink;
    AnalyticsService storeAnalytics { std::unique_ptr<AnalyticsSink>(storeSink) };
    std::vector<std::unique_ptr<StorePageState>> pages;
    std::optional<QString> pickedMethod = QStringLiteral("alipay");
    QVariant popupAnswer = true;
    bool tickNotShowAgain = false;
    int pickerShown = 0;
    int accountPrompts = 0;
    QList<ShownPopup> popups;
};
