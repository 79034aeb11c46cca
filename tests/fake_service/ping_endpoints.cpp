// The liveness answer server discovery looks for: a genuine API host carries "mark".
#include "tests/fake_service/fake_types.h"

#include "platform/clock.h"

namespace {
FakeReply ping(const FakeRequest &)
{
    return FakeReply::ok({ { QStringLiteral("mark"), QStringLiteral("korv-api") },
        { QStringLiteral("time"), Clock::nowMs() } });
}

const FakeEndpointRegistration v3Ping(QStringLiteral("/api/v3/ping"), ping);
const FakeEndpointRegistration legacyPing(QStringLiteral("/light/link"), ping);
} // namespace
