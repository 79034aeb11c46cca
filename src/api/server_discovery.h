#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiService;

// A probe's outcome: the ping data (holding "mark") for a genuine API host,
// else a failure map {"host", ...reply}; none when handling the answer failed.
using ProbeResult = std::optional<QJsonObject>;
using ProbeAnswer = std::function<void(const ProbeResult &)>;
using PendingProbes = std::vector<QCoro::Task<ProbeResult>>;

struct DiscoveryOptions
{
    // The current host was set by hand; it is neither stored nor replaced.
    bool pinned = false;
    // Skip the run when the previous one started less than this ago.
    std::optional<std::chrono::milliseconds> minInterval;
    // One failure map per error code, when every source failed.
    std::function<void(const QList<QJsonObject> &)> onAllFailed;
};

// What discovery reports upward; the app connects the feature services.
class DiscoveryEvents final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The non-empty country of a ping reply (the receiver decides whether
    // the tunnel is up).
    void pingCountry(const QString &country);
};

// Finds the API host to talk to: probes the candidates of five sources in
// turn (stored hosts, stored fallback pages, the channel's built-in hosts,
// the built-in hosts, the built-in fallback pages), all of a source at once,
// and takes the first genuine answer. After a source that found a host it
// reports the failed hosts, and the server answers with fresh lists.
class ServerDiscovery
{
public:
    static constexpr std::chrono::milliseconds kSourceProbeTimeout { 30'000 };
    static constexpr std::chrono::milliseconds kDefaultProbeTimeout { 60'000 };

    static QCoro::Task<> discoverHosts(std::function<void()> onFound, DiscoveryOptions options = {});
    static QCoro::Task<ProbeResult> probeHost(
        QString host, ProbeAnswer onAnswer, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Starts a probe of every host at once; the results come in the order of
    // `hosts` (a copy of activeHosts when none).
    static PendingProbes probeHosts(std::function<void()> onFound, bool pinned,
        std::optional<QStringList> hosts = std::nullopt, bool evenIfReady = true,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    static QCoro::Task<QJsonObject> reportHubFailures(ApiService &api, QJsonObject parameters);

    // Start time of the last run that was not skipped (first read: now).
    static QDateTime lastDiscoveryAt();

    // The probe time-outs in force (shortened by tests).
    static std::chrono::milliseconds sourceProbeTimeout();
    static std::chrono::milliseconds defaultProbeTimeout();
    // The limit of one probe: the caller's only until the app context is ready.
    static std::chrono::milliseconds probeTimeout(std::optional<std::chrono::milliseconds> asked);
    static void setTimeoutsForTests(std::chrono::milliseconds source, std::chrono::milliseconds fallback);

    static DiscoveryEvents &events();
    // Ad unit ids that failed to load (id -> detail): the ad code records
    // them, the hub report sends them, every configuration apply forgets them.
    static QJsonObject &failedAdUnitIds();

    static void resetForTests();
};
