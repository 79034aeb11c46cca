#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The rewards side of the fake service: coupons, store credits and redeem
// codes, the agent record, withdrawal options, points redeems, withdrawals
// and check-ins. Shared by every fake host; tests reset it.
class FakeRewards
{
public:
    static FakeRewards &instance();
    static void reset();

    // Given for a path ("/api/v3/user/coupon/get", or a legacy command key):
    // that path answers exactly this "data" map.
    QHash<QString, QJsonObject> dataByPath;
    // Each reply of a path goes out this much later.
    QHash<QString, int> delayByPath;

    static QJsonObject demoCoupons();
    static QJsonArray demoCredits();
    static QJsonArray demoOptions();
    QJsonObject coupons = demoCoupons();
    QJsonArray credits = demoCredits();
    // Redeem codes and their refusal reasons; any other code redeems.
    QHash<QString, QString> redeemReasons { { QStringLiteral("NOPE-404"), QStringLiteral("not found") },
        { QStringLiteral("GONE-1"), QStringLiteral("record not found") },
        { QStringLiteral("USED-1"), QStringLiteral("card already used") } };

    // The agent record per uid (none: "not active agent").
    QHash<QString, QJsonObject> agents;
    // The status answer's reason instead of the record ("" none).
    QString agentStatusReason;
    QJsonArray options = demoOptions();
    // Refusals of the points redeem per pid, of a withdrawal, of an update
    // and of an application ("" none).
    QHash<QString, QString> redeemPointReasons;
    QString withdrawReason;
    QString agentUpdateReason;
    QString agentApplyReason;

    // Check-in counters per uid.
    struct CheckIns
    {
        int user = 0;
        int device = 0;
        int limit = 5;
        bool access = true;
        QString nextTime = QStringLiteral("2027-01-01 08:00:00");
        QString errorKey = QStringLiteral("daily");
    };
    QHash<QString, CheckIns> checkIns;
    QString refetchTime = QStringLiteral("2027-01-01 00:00:00");
    // Counts sent as texts (a server that does so).
    bool countsAsText = false;
};
