/*
 * Checks how a node selection travels from NodeModel to the tunnel, to secure storage and to the
 * analytics defaults. setSelection only changes the model and, where needed, sends a "set_hive"
 * call to the fake host; applySelectedNode and clearSelection also store and notify;
 * restoreSelection reads the stored state back. The model gets no ApiService, so nothing here
 * fetches a list.
 */
#include "tests/connection/vpn_fixture.h"

#include "connection/node_model.h"

#include <QJsonDocument>

namespace {
// Joins a NodeModel to the base fixture's VpnModel. The root context lets the VPN side ask for the
// selected node through the model, so the two refer to each other and have to be parted in order.
class NodeSelectionTest : public VpnFixture
{
protected:
    void SetUp() override
    {
        VpnFixture::SetUp();
        model = std::make_unique<NodeModel>(nullptr, vpn.get());
        NodeModel::Storage storage;
        storage.read = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            co_return secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt;
        };
        storage.write = [this](QString key, std::optional<QString> value) -> QCoro::Task<bool> {
            // Writing no value deletes the key, so a test can tell a cleared selection from one
            // that was never removed.
            if (value)
                secrets.insert(key, *value);
            else
                secrets.remove(key);
            co_return true;
        };
        storage.setAnalyticsDefaults = [this](const QVariantMap &m) { defaults = m; };
        storage.contextReady = [this] { return ready; };
        model->setStorage(storage);
        QObject::connect(model.get(), &NodeModel::changed, [this] { ++modelNotifications; });
        VpnModel::RootContext context;
        context.currentUser = [] { return std::nullopt; };
        // Looks the model up at each call and gives none once it is gone.
        context.selectedNode = [this] { return model ? model->selectedNodeMap() : std::nullopt; };
        vpn->setRootContext(context);
        settle(10);
    }
    void TearDown() override
    {
        // The context's callbacks reach into this fixture and the model, so they are taken away
        // before the model is destroyed.
        vpn->setRootContext(std::nullopt);
        model.reset();
        VpnFixture::TearDown();
    }

    // Text that isn't a JSON object becomes an empty object, which gives a node with default
    // fields rather than a null pointer.
    static NodePtr node(const char *json)
    {
        return Node::sharedFromJson(QJsonDocument::fromJson(json).object());
    }
    // Counts only the tunnel-parameter calls since the last clearCalls, leaving out other methods
    // the host has received.
    int hiveCalls() const
    {
        int n = 0;
        for (const auto &call : host->calls())
            n += call.method == "set_hive";
        return n;
    }

    std::unique_ptr<NodeModel> model;
    QHash<QString, QString> secrets;
    QVariantMap defaults;
    bool ready = true;
    int modelNotifications = 0;
};
} // namespace

TEST_F(NodeSelectionTest, OnlyChangedTunnelParametersReachTheTunnel)
{
    model->setSelection(NodeSelection { "vip", "jp",
        node(
            R"({"id": "1", "host": "a.test", "ip": "10.0.0.1", "port": 443, "name": "A", "mode": "vip"})") });
    ASSERT_TRUE(waitUntil([&] { return hiveCalls() == 1; }));
    EXPECT_EQ(defaults.value("node_name"), "A");
    EXPECT_EQ(defaults.value("node_type"), "vip");

    // Restarts the count, so the next check sees only what the second selection sends.
    host->clearCalls();
    // The id and name differ and the port is text instead of a number, yet host, ip and port read
    // the same, so the tunnel has nothing new to learn.
    model->setSelection(NodeSelection { "vip", "jp",
        node(R"({"id": "2", "host": "a.test", "ip": "10.0.0.1", "port": "443", "name": "B"})") });
    // That nothing was sent can't be polled for, so the test gives a stray call 50 ms to appear.
    settle(50);
    EXPECT_EQ(hiveCalls(), 0) << "equal parameters send nothing";

    // Only the port moves, from 443 to 444, and that is enough for a new call.
    model->setSelection(
        NodeSelection { "vip", "jp", node(R"({"host": "a.test", "ip": "10.0.0.1", "port": 444})") });
    ASSERT_TRUE(waitUntil([&] { return hiveCalls() == 1; }));

    host->clearCalls();
    model->setSelection(std::nullopt);
    model->setSelection(std::nullopt);
    settle(50);
    EXPECT_EQ(hiveCalls(), 1) << "to none once, then none to none sends nothing";
    // Accepts both a missing entry and a null one as "no node name".
    EXPECT_FALSE(defaults.value("node_name").isValid() && !defaults.value("node_name").isNull());
    EXPECT_EQ(modelNotifications, 0) << "setSelection does not notify";
    EXPECT_TRUE(secrets.isEmpty()) << "nor store";
}

// Two separate conditions hold a send back: a connected tunnel, and helper mode being off. Each
// step picks a new host and ip, so equal parameters can't be the reason for the silence.
TEST_F(NodeSelectionTest, TunnelUpOrExtensionModeSendsNothing)
{
    vpn->setConnected(true);
    model->setSelection(
        NodeSelection { "vip", "jp", node(R"({"host": "b.test", "ip": "10.0.0.2", "port": 1})") });
    vpn->setConnected(false);
    vpn->setHelperModeForTests(false);
    model->setSelection(
        NodeSelection { "vip", "jp", node(R"({"host": "c.test", "ip": "10.0.0.3", "port": 1})") });
    settle(50);
    EXPECT_EQ(hiveCalls(), 0);
}

TEST_F(NodeSelectionTest, ApplyStoresAndClearDeletes)
{
    const NodePtr n
        = node(R"({"id": "9", "host": "d.test", "ip": "10.0.0.4", "port": 8443, "region": "jp"})");
    EXPECT_TRUE(run(model->applySelectedNode("vip", "jp", n)));
    ASSERT_TRUE(waitUntil([&] { return secrets.contains("node"); }));
    const QJsonObject stored = QJsonDocument::fromJson(secrets.value("node").toUtf8()).object();
    EXPECT_EQ(stored.value("type"), "vip");
    EXPECT_EQ(stored.value("region"), "jp");
    // The node is stored in its toJson form beside type and region, which is the shape
    // restoreSelection reads.
    EXPECT_EQ(stored.value("selected").toObject(), n->toJson());
    EXPECT_EQ(host->hiveParams().value("hive"), "d.test");
    EXPECT_EQ(modelNotifications, 1);

    // clearSelection asks contextReady first and, when it says no, leaves the selection, the store
    // and the listeners alone.
    ready = false;
    run(model->clearSelection());
    EXPECT_TRUE(model->selection.has_value()) << "nothing changes before an API host is ready";
    EXPECT_TRUE(secrets.contains("node"));
    EXPECT_EQ(modelNotifications, 1);

    ready = true;
    run(model->clearSelection());
    settle(20);
    EXPECT_FALSE(model->selection.has_value());
    EXPECT_FALSE(secrets.contains("node"));
    EXPECT_EQ(modelNotifications, 2);
}

TEST_F(NodeSelectionTest, RestoreReadsTheStoredSelectionAndMaskedIndex)
{
    secrets.insert(
        "node", R"({"type": "vip", "region": "jp", "selected": {"id": "5", "host": "e.test", "port": 1}})");
    // Index values may be numbers or text and come back as text, so 1 becomes "1". "free" holds no
    // object, so it keeps its key with an empty map.
    secrets.insert("maskedNoded", R"({"vip": {"jp": 1, "us": "2"}, "free": "odd"})");
    run(model->restoreSelection());
    ASSERT_TRUE(model->selection.has_value());
    EXPECT_EQ(model->selection->type, "vip");
    EXPECT_EQ(model->selection->selected->host, "e.test");
    EXPECT_EQ(
        model->maskedRegionIndex.value("vip"), (QMap<QString, QString> { { "jp", "1" }, { "us", "2" } }));
    EXPECT_TRUE(model->maskedRegionIndex.contains("free"));
    EXPECT_TRUE(model->maskedRegionIndex.value("free").isEmpty());

    for (const char *bad : { R"({"type": "vip", "selected": "e.test"})",
             R"({"type": "vip", "selected": null})", R"(["not", "an object"])", "not json" }) {
        SCOPED_TRACE(bad);
        // Without this, a selection from the previous pass could be taken for a restored one.
        model->selection.reset();
        secrets.insert("node", QString::fromUtf8(bad));
        run(model->restoreSelection());
        EXPECT_FALSE(model->selection.has_value()) << "a stored node that does not parse restores nothing";
    }
}
