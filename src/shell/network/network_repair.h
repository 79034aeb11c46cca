#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <chrono>
#include <functional>

// The page a repair was started from: the repair stops showing anything once
// it is gone.
struct RepairContext
{
    std::function<bool()> mounted;
    bool isMounted() const { return !mounted || mounted(); }
    // The root view: mounted while a router's root navigator is there.
    static RepairContext root();
};

// The user's remedy when the API servers cannot be reached: the tunnel goes
// down, the tunnel helper repairs the network settings, the API host is
// checked up to ten times (the tunnel comes back at the first answer), and
// server discovery runs when it stays silent.
class NetworkRepair
{
public:
    struct Timing
    {
        int checks = 10;
        std::chrono::milliseconds pause { 1000 };
    };
    static Timing &timing();

    // One host check: the API host answered; a network failure; the page is
    // gone; the probe ran out of time (the checks end, the run is no success).
    enum CheckResult { Gone = -1, NetworkFailed = 0, Answered = 1, TimedOut = 2 };

    // true when the API host answered.
    static QCoro::Task<bool> repairNetwork(RepairContext context, bool quietFailure = false);
    // The confirmation dialog: true for its repair button, none for its close icon.
    static QCoro::Task<QVariant> showRepairNetworkDialog(RepairContext context);
    // A confirmed dialog starts the repair without waiting and logs "repair_network".
    static void onRepairConfirmed(const QVariant &result, RepairContext context);
    // The dialog, then the repair when confirmed.
    static QCoro::Task<> confirmAndRepair(RepairContext context);

    // The raw error of a failure map is the HTTP client's or a TCP connect,
    // send or socket failure.
    static bool isNetworkFailure(const QJsonValue &raw);
    // The raw error is a request's or the TCP exchange's own time-out.
    static bool isTimeout(const QJsonValue &raw);
    // What a probe result says of the host.
    static CheckResult checkResultOf(const std::optional<QJsonObject> &probe);
};
