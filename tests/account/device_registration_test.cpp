// Registering the device once per install and once per update, through the
// fake service.
#include "account/device_registration.h"
#include "api/request_signer.h"
#include "tests/account/account_fixture.h"

namespace {

TEST(DeviceRegistration, TypeFromTheStoredVersion)
{
    // One row of the table: the text kept from an earlier launch and the type it should lead to.
    // An empty optional in `stored` means that no version was kept, and in `type` that none is to
    // be sent.
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        std::optional<QString> type;
    };
    const std::optional<QString> none;
    // The version decides before the build does. 1.4.1+190 is an update to 1.4.2+187 although 190
    // is above 187, and 1.4.3+1 is none although 1 is below it. A text without a readable build
    // gives no type, even at the same version.
    const Case cases[] = {
        { "first launch", none, QStringLiteral("new") },
        { "older build", QStringLiteral("1.4.2+186"), QStringLiteral("update") },
        { "older version", QStringLiteral("1.4.1+190"), QStringLiteral("update") },
        { "same text", QStringLiteral("1.4.2+187"), none },
        { "a downgrade", QStringLiteral("1.4.3+1"), none },
        { "no build part", QStringLiteral("1.4.2"), none },
        { "newer build", QStringLiteral("1.4.2+200"), none },
        { "unreadable build", QStringLiteral("1.4.2+x"), none },
    };
    for (const Case &c : cases)
        EXPECT_EQ(registrationType(c.stored, QStringLiteral("1.4.2"), QStringLiteral("187")), c.type)
            << c.name;
}

class Registration : public AccountFixture
{
protected:
    // Joined with a plus sign, the first two values give 1.4.2+187, the text the tests expect to
    // be stored.
    RegistrationIdentity identity { QStringLiteral("1.4.2"), QStringLiteral("187"),
        QStringLiteral("com.korvinet.app"), QStringLiteral("device-42") };

    // Stands for one launch. The preferences stay between calls, so a second call sees what the
    // first one stored.
    void registerOnce() { run(registerDevice(api(), prefs.get(), identity)); }
    // The registration's own events (failed requests log theirs too).
    QStringList registrationEvents() const
    {
        return events.filter(QStringLiteral("first_open_hub_connected_"));
    }
    std::optional<QString> storedVersion() const { return prefs->getString(QStringLiteral("version")); }
    QList<QJsonObject> &sent() { return FakeAccountStore::instance().registrations(); }
};

TEST_F(Registration, FirstLaunchSendsNewThenStoresAndLogsOnce)
{
    registerOnce();
    ASSERT_EQ(sent().size(), 1);
    const QJsonObject params = sent().at(0);
    EXPECT_EQ(params.value(QStringLiteral("type")).toString(), QStringLiteral("new"));
    EXPECT_EQ(params.value(QStringLiteral("bundleId")).toString(), QStringLiteral("com.korvinet.app"));
    // The device id goes out as its MD5 in hex, 16 bytes written as 32 characters.
    EXPECT_EQ(params.value(QStringLiteral("uuid")).toString(), md5Hex(QStringLiteral("device-42")));
    EXPECT_EQ(params.value(QStringLiteral("uuid")).toString().size(), 32);
    EXPECT_EQ(storedVersion(), QStringLiteral("1.4.2+187"));
    EXPECT_EQ(registrationEvents(), QStringList { "first_open_hub_connected_new" });

    // The next launch of the same build registers without a type and logs nothing.
    registerOnce();
    ASSERT_EQ(sent().size(), 2);
    // Looks for the key itself, because reading a missing key as a string would give the same
    // empty text as an empty type.
    EXPECT_FALSE(sent().at(1).contains(QStringLiteral("type")));
    EXPECT_EQ(registrationEvents().size(), 1);
}

TEST_F(Registration, AFailureIsRepeatedAtTheNextLaunch)
{
    FakeAccountStore::instance().setRegistrationFails(true);
    registerOnce();
    EXPECT_EQ(storedVersion(), std::nullopt);
    EXPECT_TRUE(registrationEvents().isEmpty());

    FakeAccountStore::instance().setRegistrationFails(false);
    registerOnce();
    // The refused request is recorded too, so the repeat is the second entry. It says "new" again
    // because the failure stored no version.
    ASSERT_EQ(sent().size(), 2);
    EXPECT_EQ(sent().at(1).value(QStringLiteral("type")).toString(), QStringLiteral("new"));
    EXPECT_EQ(storedVersion(), QStringLiteral("1.4.2+187"));
    EXPECT_EQ(registrationEvents(), QStringList { "first_open_hub_connected_new" });
}

TEST_F(Registration, ADowngradeOrAMissingBuildRewritesAndLogsNull)
{
    for (const char *stored : { "1.4.3+1", "1.4.2" }) {
        // Events pile up over the turns; without this the second turn would find two entries.
        events.clear();
        run(prefs->setString(QStringLiteral("version"), QString::fromLatin1(stored)));
        registerOnce();
        EXPECT_FALSE(sent().last().contains(QStringLiteral("type"))) << stored;
        EXPECT_EQ(storedVersion(), QStringLiteral("1.4.2+187")) << stored;
        EXPECT_EQ(registrationEvents(), QStringList { "first_open_hub_connected_null" }) << stored;
    }
}

TEST_F(Registration, AnUpdateIsReportedOnce)
{
    run(prefs->setString(QStringLiteral("version"), QStringLiteral("1.4.2+186")));
    registerOnce();
    EXPECT_EQ(sent().last().value(QStringLiteral("type")).toString(), QStringLiteral("update"));
    EXPECT_EQ(registrationEvents(), QStringList { "first_open_hub_connected_update" });
    registerOnce();
    EXPECT_EQ(registrationEvents().size(), 1);
}

TEST_F(Registration, AnUnreachableServerStoresNothing)
{
    // Here no answer arrives at all, unlike the refusal set by `setRegistrationFails`.
    host->stop();
    registerOnce();
    EXPECT_EQ(storedVersion(), std::nullopt);
    EXPECT_TRUE(registrationEvents().isEmpty());
}

} // namespace
