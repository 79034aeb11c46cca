/*
 * Puts a StoreModel beside the account fixture's user model and links the two both ways. SetUp
 * builds on a base that already has its models, and TearDown destroys the store before the base
 * takes those down. Language and API flavour are global, so they are put back for the next test.
 */
#pragma once

// The store model with the account models against a fake host: the
// account fixture plus the fake's store data.
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "store/store_model.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/store_orders.h"

class StoreFixture : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        FakeStore::reset();
        makeStore();
    }

    void TearDown() override
    {
        settle(20);
        store.reset();
        FakeStore::reset();
        useLegacyFlavour(false);
        setLanguage(QStringLiteral("en"));
        AccountFixture::TearDown();
    }

    // A test may call this again after dropping the old store. It must first clear the user
    // model's pointer, which would otherwise dangle.
    void makeStore()
    {
        store = std::make_unique<StoreModel>(&api());
        store->setUserModel(users.get());
        users->setStoreModel(store.get());
        // The connection ends with the store, but the counter belongs to the fixture and keeps its
        // value across stores.
        QObject::connect(store.get(), &StoreModel::changed, [this] { ++storeNotifications; });
    }

    void useLegacyFlavour(bool legacy)
    {
        ConfigConsts::setApiVersion(legacy ? QStringLiteral("1") : QStringLiteral("3"));
        setCurrentHost(QString());
        setCurrentHost(host->httpBase());
    }

    static void setLanguage(const QString &lang)
    {
        // The locale model picks a language when it is first made.
        LocaleModel::instance().setLanguage(lang);
        AppValues::setCurrentLanguage(lang);
    }

    static QString tr(const char *key) { return LocaleModel::instance().translate(QLatin1String(key)); }
    static QString messageOf(const std::exception_ptr &error) { return TracedException::textOf(error); }

    std::unique_ptr<StoreModel> store;
    int storeNotifications = 0;
};
