/*
 * Holds the selected node and carries a change of it to storage, analytics and the VPN. Changes
 * pass through setSelection, whether they come from applySelectedNode, clearSelection or the
 * restore at start-up; saving under the key "node" is left to its callers. Storage, analytics and
 * remote log each go to an injected hook when one is set, and to the app-wide service otherwise.
 * Coroutines that touch members after a wait test a QPointer first, as the model may be gone by
 * then.
 */
#include "connection/node_model.h"

#include "api/api_host_state.h"
#include "connection/node_tls_workers.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/remote_log_service.h"
#include "core/secure_storage.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QPointer>

namespace {
// Two missing nodes count as equal, one missing node as a change. Unlike Node::sameAs this leaves
// out the id: a node with another id but the same address and limits counts as the same tunnel.
bool sameTunnelParams(const NodePtr &a, const NodePtr &b)
{
    if (!a || !b)
        return !a && !b;
    return a->ip == b->ip && a->port == b->port && a->host == b->host && a->ipv6Enable == b->ipv6Enable
        && a->tlsMode == b->tlsMode && a->dnsProtocol == b->dnsProtocol && a->linkupLimit == b->linkupLimit
        && a->linkdownLimit == b->linkdownLimit;
}
} // namespace

QList<NodePtr> &RegionGroups::operator[](const QString &region)
{
    // The test has to come before m_nodes[region], which creates the entry. Plain look-ups belong
    // in find, as this operator adds an unknown region to the order.
    if (!m_nodes.contains(region))
        m_order << region;
    return m_nodes[region];
}

// The result points into the map, so it must not be kept across a change of the map; an unknown
// region gives null.
const QList<NodePtr> *RegionGroups::find(const QString &region) const
{
    const auto it = m_nodes.constFind(region);
    return it == m_nodes.constEnd() ? nullptr : &it.value();
}

QJsonObject NodeSelection::toJson() const
{
    return QJsonObject {
        { QStringLiteral("type"), type },
        { QStringLiteral("region"), region },
        { QStringLiteral("selected"),
            selected ? QJsonValue(selected->toJson()) : QJsonValue(QJsonValue::Null) },
    };
}

NodeModel::NodeModel(ApiService *api, VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_vpn(vpn)
{
    // Extra roots for node tests only: the fake nodes' test authority in local runs.
    for (const QString &pem : BuiltinConfig::texts(QStringLiteral("node_test_roots")))
        m_nodeTestSetup.extraRoots << QSslCertificate::fromData(pem.toUtf8(), QSsl::Pem);
    // The restore waits for storage, so a new model may still have no selection when the
    // constructor returns.
    spawnGuarded(restoreSelection());
}

NodeModel::~NodeModel() = default;

std::optional<QVariantMap> NodeModel::selectedNodeMap() const
{
    if (!selection || !selection->selected)
        return std::nullopt;
    return selection->selected->toVariantMap();
}

bool NodeModel::contextReady() const
{
    return m_storage.contextReady ? m_storage.contextReady() : appContextReady();
}

QCoro::Task<std::optional<QString>> NodeModel::readSecure(const QString &key)
{
    if (m_storage.read)
        co_return co_await m_storage.read(key);
    co_return co_await secureRead(key);
}

// The write is started and not awaited, so the caller may go on before the value is stored.
void NodeModel::writeSecure(const QString &key, std::optional<QString> value)
{
    if (m_storage.write) {
        spawnGuarded(m_storage.write(key, std::move(value)));
        return;
    }
    spawnGuarded(secureWrite(key, std::move(value)));
}

void NodeModel::setSelection(std::optional<NodeSelection> next)
{
    // The old node is taken before the replacement, because the comparison at the end needs both.
    const NodePtr old = selection ? selection->selected : NodePtr();
    selection = std::move(next);
    const NodePtr now = selection ? selection->selected : NodePtr();

    // Both keys are sent even when no node is left, with an invalid QVariant for each missing
    // value.
    QVariantMap defaults {
        { QStringLiteral("node_name"), now && now->name ? QVariant(*now->name) : QVariant() },
        { QStringLiteral("node_type"), now && now->type ? QVariant(*now->type) : QVariant() },
    };
    if (m_storage.setAnalyticsDefaults)
        m_storage.setAnalyticsDefaults(defaults);
    else if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(defaults);

    // The VPN is told here only in helper mode, while not connected, and when the tunnel differs;
    // a new name alone does not count.
    if (m_vpn && m_vpn->helperMode() && !m_vpn->connected() && !sameTunnelParams(old, now))
        spawnGuarded(m_vpn->applyNode());
}

QCoro::Task<> NodeModel::clearSelection()
{
    // Before the context is ready the call does nothing, so the selection and the stored node
    // stay.
    if (!contextReady())
        co_return;
    try {
        if (m_vpn)
            spawnGuarded(m_vpn->disconnect());
        setSelection(std::nullopt);
        writeSecure(QStringLiteral("node"), std::nullopt);
        Q_EMIT changed();
    } catch (...) { }
}

// False means that selecting or applying threw. A failure to save afterwards still gives true, and
// so does a model that went during the wait.
QCoro::Task<bool> NodeModel::applySelectedNode(QString type, QString region, NodePtr node)
{
    QPointer<NodeModel> self(this);
    try {
        setSelection(NodeSelection { type, region, node });
        if (m_vpn)
            co_await m_vpn->applyNode();
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return true;
    try {
        // The selection may have changed during the wait, so the current one is saved and not the
        // arguments.
        if (selection)
            writeSecure(QStringLiteral("node"), encodeJson(selection->toJson()));
        Q_EMIT changed();
    } catch (...) { }
    co_return true;
}

QCoro::Task<> NodeModel::restoreSelection()
{
    QPointer<NodeModel> self(this);
    try {
        const std::optional<QString> stored = co_await readSecure(QStringLiteral("node"));
        if (!self)
            co_return;
        const std::optional<QJsonValue> json = stored ? tryParseJson(*stored) : std::nullopt;
        if (json && json->isObject()) {
            const QJsonObject map = json->toObject();
            const QJsonValue selected = map.value(QStringLiteral("selected"));
            // A stored node that is not an object restores nothing.
            if (selected.isObject()) {
                // Set directly and not through applySelectedNode, so nothing is written back at
                // this step. The node is a new object, separate from those in the groups.
                setSelection(NodeSelection { jsonText(map.value(QStringLiteral("type"))),
                    jsonText(map.value(QStringLiteral("region"))),
                    Node::sharedFromJson(selected.toObject()) });
                co_await autoSelect(true, false);
                if (!self)
                    co_return;
                Q_EMIT changed();
            }
        }
        const std::optional<QString> masked = co_await readSecure(QStringLiteral("maskedNoded"));
        if (!self)
            co_return;
        // {"a": {"x": "1"}} puts "1" under a, then x. An inner value that is not an object leaves
        // an empty map under its key, and missing or broken text leaves the whole index empty.
        QMap<QString, QMap<QString, QString>> index;
        const std::optional<QJsonValue> maskedJson = masked ? tryParseJson(*masked) : std::nullopt;
        if (maskedJson && maskedJson->isObject()) {
            const QJsonObject byType = maskedJson->toObject();
            for (auto it = byType.begin(); it != byType.end(); ++it) {
                QMap<QString, QString> codes;
                const QJsonObject inner = it.value().toObject();
                for (auto c = inner.begin(); c != inner.end(); ++c)
                    codes.insert(c.key(), jsonText(c.value()));
                index.insert(it.key(), codes);
            }
        }
        maskedRegionIndex = index;
    } catch (...) { }
}

void NodeModel::addNodeTestWake(const Node *node, const std::shared_ptr<FirstOf> &wake)
{
    m_testWakes.insert(node, wake);
}

void NodeModel::removeNodeTestWake(const Node *node, const std::shared_ptr<FirstOf> &wake)
{
    // A node can have several wakes, kept next to each other under its key. The loop drops the
    // given one and those that have expired, and leaves other live wakes in place.
    for (auto it = m_testWakes.find(node); it != m_testWakes.end() && it.key() == node;) {
        const auto held = it.value().lock();
        if (!held || held == wake)
            it = m_testWakes.erase(it);
        else
            ++it;
    }
}

void NodeModel::sendRemoteLog(const QString &kind, const QJsonObject &event)
{
    // A sink takes the event whatever its kind; the isEventOn filter applies to the service alone.
    if (m_remoteLogSink) {
        m_remoteLogSink(kind, event);
        return;
    }
    RemoteLogService *remoteLog = ServiceRegistry::instance().find<RemoteLogService>();
    if (remoteLog && remoteLog->isEventOn(kind))
        spawnGuarded(remoteLog->send(encodeJson(event)));
}
