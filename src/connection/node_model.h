#pragma once

#include "connection/node.h"
#include "connection/node_test.h"
#include "connection/region_choice.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSslConfiguration>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ApiService;
class VpnModel;
struct FirstOf;
struct CountryValues;
class NodeTlsWorkers;

// Region code to its nodes, in the order in which the regions first appeared
// in the list (the server's order is the display order).
class RegionGroups
{
public:
    QList<NodePtr> &operator[](const QString &region);
    const QList<NodePtr> *find(const QString &region) const;
    const QStringList &regions() const { return m_order; }
    bool isEmpty() const { return m_order.isEmpty(); }
    bool contains(const QString &region) const { return m_nodes.contains(region); }

private:
    QStringList m_order;
    QHash<QString, QList<NodePtr>> m_nodes;
};

// The user's choice: a tier, a region and one node.
struct NodeSelection
{
    QString type;
    QString region;
    NodePtr selected;
    // {"type", "region", "selected": the node's JSON}
    QJsonObject toJson() const;
};

// Nodes and regions, shared by every screen. Notifies after every change.
class NodeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")

public:
    NodeModel(ApiService *api, VpnModel *vpn, QObject *parent = nullptr);
    ~NodeModel() override;

    ApiService *api() const { return m_api; }
    VpnModel *vpn() const { return m_vpn; }

    QJsonArray rawNodes; // the node list as last received
    QMap<QString, RegionGroups> nodesByType; // type -> region -> enabled nodes
    QMap<QString, RegionGroups> disabledNodesByType;
    QMap<QString, QMap<QString, QString>> regionNames; // language -> region -> name
    QMap<QString, int> regionWeights;
    QSet<QString> regions;
    std::optional<NodeSelection> selection;
    QMap<QString, QMap<QString, QString>> maskedRegionIndex;
    QSet<QString> failedFlagCountries;
    bool regionTestRunning = false;
    bool silentSelectRunning = false;

    // The selected node in its JSON form, for the connection controller.
    std::optional<QVariantMap> selectedNodeMap() const;

    // --- selection ---
    // Replaces the selection; in helper mode with the tunnel down, a changed
    // node is handed to the tunnel. Neither notifies nor stores.
    void setSelection(std::optional<NodeSelection> next);
    QCoro::Task<> clearSelection();
    QCoro::Task<bool> applySelectedNode(QString type, QString region, NodePtr node);
    QCoro::Task<> restoreSelection();
    // Where the selection is kept; tests replace them.
    struct Storage
    {
        std::function<QCoro::Task<std::optional<QString>>(QString key)> read;
        std::function<QCoro::Task<bool>(QString key, std::optional<QString> value)> write;
        std::function<void(const QVariantMap &)> setAnalyticsDefaults;
        std::function<bool()> contextReady; // an API host is set up
    };
    void setStorage(Storage storage) { m_storage = std::move(storage); }

    // --- node tests ---
    NodeTestSetup &nodeTestSetup() { return m_nodeTestSetup; }
    // The threads that run the tests' TLS connections, started at first use.
    NodeTlsWorkers &nodeTlsWorkers();
    // Waits for a node test's turn to do its work and open its connection:
    // a region's tests start together, and running them all in one pass of
    // the event loop would hold the window still; a few per pass go at once.
    QCoro::Task<> nodeTestStartTurn();
    void addNodeTestWake(const Node *node, const std::shared_ptr<FirstOf> &wake);
    void removeNodeTestWake(const Node *node, const std::shared_ptr<FirstOf> &wake);
    // A newer first attempt on the node wakes every wait of the older one.
    void cancelNodeTestWaits(const Node *node);
    // Hands an event to the remote log when its switch is on.
    void sendRemoteLog(const QString &kind, const QJsonObject &event);
    void setRemoteLogSink(std::function<void(const QString &kind, const QJsonObject &event)> sink)
    {
        m_remoteLogSink = std::move(sink);
    }

    // --- region choice ---
    // Tests every node of the region at once and applies the best answer;
    // completes once the run has settled.
    QCoro::Task<> selectRegion(QString type, QString region, QList<NodePtr> nodes, bool silent = false);
    // Finds the selection again in the groups after a load or a restore.
    QCoro::Task<> autoSelect(bool retest, bool clearWhenEmpty = true);
    // A silent choice in the region; the old selection comes back when it finds nothing.
    void repickInRegion(QString type, QString region, QList<NodePtr> nodes);
    void setUserView(NodeUserView view) { m_userView = std::move(view); }
    const NodeUserView &userView() const { return m_userView; }
    void setRegionChoiceUi(RegionChoiceUi ui) { m_choiceUi = std::move(ui); }
    void setRegionChoiceTiming(const RegionChoiceTiming &timing) { m_choiceTiming = timing; }
    // Picks one index below n; tests make it predictable.
    void setPickIndex(std::function<int(int n)> pick) { m_pickIndex = std::move(pick); }

    // The connection controller's public-IP and ISP look-ups. Unset, they
    // find nothing: the path a load and a choice take when every look-up fails.
    struct IpLookups
    {
        std::function<QCoro::Task<>(std::optional<std::chrono::milliseconds> timeout)> detectPublicIp;
        std::function<QCoro::Task<>()> ensureIsp;
    };
    void setIpLookups(IpLookups lookups) { m_ipLookups = std::move(lookups); }

    // --- loading ---
    // Loads and groups the node list, then finds the selection again.
    QCoro::Task<> loadNodes(bool force = false, bool retest = false,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<QJsonArray> fetchNodeList(
        std::optional<std::chrono::milliseconds> timeout, QString token, QString kind);
    // Region names of a language, keeping the stored copy of both languages in step.
    QCoro::Task<> loadRegions(bool force = false, std::shared_ptr<QJsonValue> cached = nullptr,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, QString language = {});
    QCoro::Task<QMap<QString, QString>> fetchRegions(
        QString language, std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<> loadRegionMisc();
    QCoro::Task<QJsonObject> fetchRegionMisc();
    QString flagAssetPath(const QString &region) const;
    // The alias flag (a themed asset path) and whether regions are masked.
    void setAliasFlagPath(const QString &path) { m_aliasFlagPath = path; }
    void setRegionMasking(bool masked) { m_regionMasking = masked; }
    // Loads a flag asset; false when it is missing.
    void setFlagLoader(std::function<bool(const QString &path)> loader) { m_flagLoader = std::move(loader); }

    // --- country values (process-wide, one copy, written only here) ---
    static QString chosenCountry();
    static bool isCountrySwitchOn(const QString &key);
    static QString detectedCountry();
    static bool countryAuto();
    static CountryValues currentCountryValues();
    // From the setting "countryCode" (absent: automatic, nothing chosen).
    static void loadCountryValues(const std::optional<QString> &countryCode);
    static void setDetectedCountry(const QString &country);
    static void setChosenCountry(const QString &country);
    static void setCountryAuto(bool automatic);
    // The user's switch: saved, "country_manual" cleared in analytics and
    // the log, listeners told; nothing when it already holds the value.
    static void setCountryAutomatic(bool automatic);
    // Writes "countryCode" to the settings store.
    static void saveCountryCode();

    void notifyListeners() { Q_EMIT changed(); }
    // Writes a secure value through the storage hook, not waited for.
    void writeSecure(const QString &key, std::optional<QString> value);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<QString>> readSecure(const QString &key);
    bool contextReady() const;

    bool hasMountedContext() const;
    struct RegionRun;
    QCoro::Task<> addToBucket(std::shared_ptr<RegionRun> run, NodePtr node);
    QCoro::Task<> pickStep(std::shared_ptr<RegionRun> run);
    QCoro::Task<> successStep(std::shared_ptr<RegionRun> run);
    QCoro::Task<> noServerStep(std::shared_ptr<RegionRun> run);

    ApiService *m_api = nullptr;
    VpnModel *m_vpn = nullptr;
    Storage m_storage;
    NodeTestSetup m_nodeTestSetup;
    QMultiHash<const Node *, std::weak_ptr<FirstOf>> m_testWakes;
    std::unique_ptr<NodeTlsWorkers> m_nodeTlsWorkers;
    void releaseNodeTestStarts();
    int m_nodeTestStartsThisPass = 0;
    bool m_nodeTestStartReleasePosted = false;
    QList<std::weak_ptr<FirstOf>> m_nodeTestStartQueue;
    std::function<void(const QString &, const QJsonObject &)> m_remoteLogSink;
    QString m_aliasFlagPath = QStringLiteral("assets/images/alias/{{source}}/flag.png");
    bool m_regionMasking = false;
    std::function<bool(const QString &)> m_flagLoader;
    NodeUserView m_userView;
    IpLookups m_ipLookups;
    RegionChoiceUi m_choiceUi;
    RegionChoiceTiming m_choiceTiming;
    std::function<int(int)> m_pickIndex = [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
    QList<std::shared_ptr<RegionRun>> m_lingeringRuns; // runs whose pick timer outlived the call
};
