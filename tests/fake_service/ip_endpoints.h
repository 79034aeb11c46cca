#pragma once

#include <QJsonObject>
#include <QString>

class FakeHost;

// The public look-ups of the machine's address, served by any fake host:
// "/ip" (the address as text), "/country?ip=<ip>" (its country as text),
// "/json" (a JSON object), and the ISP look-up "/api/v3/isp/lookup". Tests
// script the answers; errors and silence are faults on the host.
struct FakeIpServices
{
    QString echoBody = QStringLiteral("127.0.0.1");
    QString countryBody = QStringLiteral("jp");
    QJsonObject info { { QStringLiteral("ip"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("country"), QStringLiteral("us") },
        { QStringLiteral("org"), QStringLiteral("AS0 Loopback") } };
    QString isp = QStringLiteral("Loopback Telecom");
    QString ispKeyword = QStringLiteral("loopback");

    static FakeIpServices &script();
    static void reset();
    // The built-in configuration key that points the client at `host`.
    static QJsonObject configOverride(const FakeHost &host);
};
