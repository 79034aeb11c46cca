// The ping and hub report as discovery meets them.
#include "tests/fake_service/discovery_endpoints.h"

#include "platform/clock.h"
#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/fake_types.h"

#include <QJsonArray>

namespace {

const QStringList kPingPaths { QStringLiteral("/api/v3/ping"), QStringLiteral("/light/link") };
const QStringList kReportPaths { QStringLiteral("/api/v3/hub/report"),
    QStringLiteral("/api/v2/domain/report") };

// Extras are inserted after "time", so an extra entry of that name would replace the clock value.
FakeReply pingWith(const QJsonObject &extra)
{
    QJsonObject entries { { QStringLiteral("time"), Clock::nowMs() } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entries.insert(it.key(), it.value());
    return FakeReply::ok(entries);
}

// Shared answer: the report is taken and the lists stay as they are.
FakeReply keepLists(const FakeRequest &)
{
    return FakeReply::ok(
        { { QStringLiteral("hub"), QJsonArray() }, { QStringLiteral("needle"), QJsonArray() } });
}

// These registrations read kReportPaths while statics are being initialised, so the list has to
// stay defined above them in this file.
const FakeEndpointRegistration v3Report(kReportPaths.at(0), keepLists);
const FakeEndpointRegistration legacyReport(kReportPaths.at(1), keepLists);

} // namespace

void FakeDiscovery::answerWithCountry(FakeHost *host, const QString &countryCode)
{
    for (const QString &path : kPingPaths) {
        // The handler outlives this call, so it holds its own copy of the code. It takes the same
        // keys as answerWithoutMark(), so on one host the later call of the two wins.
        host->handle(path, [countryCode](const FakeRequest &) {
            return pingWith({ { QStringLiteral("mark"), QStringLiteral("korv-api") },
                { QStringLiteral("country_code"), countryCode } });
        });
    }
}

void FakeDiscovery::answerWithoutMark(FakeHost *host)
{
    for (const QString &path : kPingPaths) {
        host->handle(path, [](const FakeRequest &) {
            return pingWith({ { QStringLiteral("server"), QStringLiteral("nginx") } });
        });
    }
}

// Adds faults and leaves the handlers alone, so a delay combines with either kind of ping answer,
// whichever is set first.
void FakeDiscovery::delayPings(FakeHost *host, int ms)
{
    for (const QString &path : kPingPaths)
        host->addFault(FakeFault::delay(ms).onPath(path));
}

// Handlers set on the host come before the shared keepLists, so only this host reports the given
// lists.
void FakeDiscovery::reportLists(FakeHost *host, const QStringList &hub, const QStringList &needle)
{
    for (const QString &path : kReportPaths) {
        host->handle(path, [hub, needle](const FakeRequest &) {
            return FakeReply::ok({ { QStringLiteral("hub"), QJsonArray::fromStringList(hub) },
                { QStringLiteral("needle"), QJsonArray::fromStringList(needle) } });
        });
    }
}

// Replaces what reportLists() set on this host, and is replaced by it in turn.
void FakeDiscovery::failReports(FakeHost *host, const QString &reason)
{
    for (const QString &path : kReportPaths)
        host->handle(path, [reason](const FakeRequest &) { return FakeReply::fail(reason); });
}
