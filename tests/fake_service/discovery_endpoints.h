#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class FakeHost;

// Scripts for the hosts a discovery run meets: pings with a country, an
// answer without "mark" (not an API host), slow pings, and the hub report's
// fresh lists. Every other host answers the shared handlers.
class FakeDiscovery
{
public:
    // Ping answers ("/api/v3/ping" and "/light/link") carry this country code.
    static void answerWithCountry(FakeHost *host, const QString &countryCode);
    // Ping answers are "ok" but lack "mark".
    static void answerWithoutMark(FakeHost *host);
    // Ping answers come after this delay.
    static void delayPings(FakeHost *host, int ms);
    // The hub report ("/api/v3/hub/report" and "/api/v2/domain/report") of
    // this host answers these lists (hub: API hosts, needle: fallback pages).
    static void reportLists(FakeHost *host, const QStringList &hub, const QStringList &needle);
    // The report answers with a failure.
    static void failReports(FakeHost *host, const QString &reason);
};
