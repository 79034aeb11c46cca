/*
 * Checks how a guest session is requested and taken over, against the fake service and a scripted
 * tunnel. The first tests call `requestGuestSession` directly and look at the user it returns, the
 * parameters that reached the host and the exception thrown on a refusal. The last one goes
 * through `startGuestSession`, which hands failures to a callback and puts the guest into the user
 * model.
 */
#include "account/guest_mode.h"
#include "api/api_exception.h"
#include "tests/account/account_fixture.h"

namespace {
using GuestSession = AccountFixture;

const QString kGuestPath = QStringLiteral("/api/v3/guest/get");

TEST_F(GuestSession, UnsignedRequestCarriesTheTunnelValuesAndYieldsAGuest)
{
    // Empty before the request and filled after it: the request itself must have fetched the
    // value.
    ASSERT_TRUE(vpn->sign().isEmpty()) << "the native side is asked first";
    const User guest = run(requestGuestSession(api(), *vpn));
    EXPECT_EQ(guest.token, QStringLiteral("guest-token-1"));
    EXPECT_EQ(guest.uid, QStringLiteral("20001"));
    EXPECT_EQ(guest.oid, QStringLiteral("guest-oid-1"));
    EXPECT_EQ(guest.name, std::nullopt);
    ASSERT_TRUE(guest.endTime.has_value());
    EXPECT_GT(*guest.endTime, QDateTime::currentDateTime());
    const auto sent = host->requestsTo(kGuestPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().params.value(QStringLiteral("sign")).toString(), vpn->sign());
    EXPECT_FALSE(vpn->sign().isEmpty());
    EXPECT_EQ(
        sent.first().params.value(QStringLiteral("security_version")).toString(), vpn->securityVersion());
    EXPECT_EQ(sent.first().params.value(QStringLiteral("device_brand")).toString(), QStringLiteral("apple"));
    const QString model = sent.first().params.value(QStringLiteral("device_model")).toString();
    // The model depends on the machine running the test, so its lower case is checked and not its
    // text.
    EXPECT_EQ(model, model.toLower());
}

TEST_F(GuestSession, AFailedStatusFailsWithTheServersReason)
{
    // The last reason is an arbitrary one, to show that the server's text is passed on unchanged.
    for (const char *reason : { "over limit guest", "record not found", "something new" }) {
        FakeAccountStore::instance().setGuestReason(QString::fromLatin1(reason));
        try {
            run(requestGuestSession(api(), *vpn));
            // Handlers are tried in order, so an ApiException fails the test here even if the next
            // handler would match it as well.
            ADD_FAILURE() << reason << ": no failure";
        } catch (const ApiException &) {
            ADD_FAILURE() << reason << ": a failed status is not an API error";
        } catch (const TracedException &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(reason));
        }
    }
}

TEST_F(GuestSession, WithoutTunnelValuesTheRequestGoesOutEmptyAndTheServerDecides)
{
    // An empty reply leaves the request without tunnel values. It is still sent once, with an
    // empty sign, and the refusal comes from the server.
    tunnel->scriptReply(QStringLiteral("tunnel_property"), QVariant());
    try {
        run(requestGuestSession(api(), *vpn));
        ADD_FAILURE() << "no failure";
    } catch (const TracedException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("invalid request"));
    }
    const auto sent = host->requestsTo(kGuestPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().params.value(QStringLiteral("sign")).toString(), QString());
}

TEST_F(GuestSession, StartMakesTheGuestCurrentOrReportsTheFailure)
{
    bool done = false;
    std::exception_ptr error;
    run(startGuestSession(
        *users, [&](std::exception_ptr e) { error = e; }, [&] { done = true; }));
    EXPECT_TRUE(done);
    EXPECT_FALSE(error);
    ASSERT_TRUE(users->user().has_value());
    EXPECT_EQ(users->user()->token, QStringLiteral("guest-token-1"));
    EXPECT_EQ(users->userKind(), QStringLiteral("guest"));

    FakeAccountStore::instance().setGuestReason(QStringLiteral("invalid token"));
    // Reset because the first start left it true; otherwise the check below could not tell the two
    // starts apart.
    done = false;
    run(startGuestSession(
        *users, [&](std::exception_ptr e) { error = e; }, [&] { done = true; }));
    EXPECT_FALSE(done);
    ASSERT_TRUE(error) << "a refused token still reaches the caller";
    EXPECT_EQ(TracedException::textOf(error), QStringLiteral("invalid token"));
    // The failed start leaves the earlier guest in place.
    EXPECT_EQ(users->user()->token, QStringLiteral("guest-token-1"));
}
} // namespace
