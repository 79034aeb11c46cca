// The public IP look-ups and the ISP look-up.
#include "tests/fake_service/ip_endpoints.h"

#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/fake_types.h"

namespace {

// This handler and those below read script() when a request arrives, so a changed answer takes
// effect without registering again.
const FakeEndpointRegistration echo(QStringLiteral("/ip"),
    [](const FakeRequest &) { return FakeReply::text(FakeIpServices::script().echoBody.toUtf8()); });

// The "ip" in the query is not looked at: whatever the address, the scripted country comes back.
const FakeEndpointRegistration country(QStringLiteral("/country"),
    [](const FakeRequest &) { return FakeReply::text(FakeIpServices::script().countryBody.toUtf8()); });

const FakeEndpointRegistration info(QStringLiteral("/json"),
    [](const FakeRequest &) { return FakeReply::json(FakeIpServices::script().info); });

const FakeEndpointRegistration isp(QStringLiteral("/api/v3/isp/lookup"), [](const FakeRequest &) {
    const FakeIpServices &s = FakeIpServices::script();
    return FakeReply::ok(
        { { QStringLiteral("isp"), s.isp }, { QStringLiteral("isp_keyword"), s.ispKeyword } });
});

} // namespace

// All hosts in the process share this one object, so a change made through it lasts until reset().
FakeIpServices &FakeIpServices::script()
{
    static FakeIpServices s;
    return s;
}

void FakeIpServices::reset()
{
    // Assigning into the same object keeps references obtained earlier valid; they then show the
    // defaults.
    script() = FakeIpServices();
}

QJsonObject FakeIpServices::configOverride(const FakeHost &host)
{
    const QString base = host.httpBase();
    auto entry = [](const QString &url, const char *label) {
        return QJsonObject { { QStringLiteral("url"), url },
            { QStringLiteral("label"), QLatin1String(label) } };
    };
    // The "geo" URL ends in "?ip=" so that an address can be put straight after it; the other two
    // are complete as they stand.
    return { { QStringLiteral("public_ip_services"),
        QJsonObject { { QStringLiteral("echo"), entry(base + QStringLiteral("/ip"), "ip-echo") },
            { QStringLiteral("geo"), entry(base + QStringLiteral("/country?ip="), "geo-country") },
            { QStringLiteral("info"), entry(base + QStringLiteral("/json"), "ip-info") } } } };
}
