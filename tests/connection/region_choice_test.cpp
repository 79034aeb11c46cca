/*
 * Tests the choice of a node for a region, from the plain rules (tier verdict, ISP match, penalty,
 * bucket) up to full NodeModel runs against scripted TLS servers. The fixture gives the model
 * storage, UI and log hooks that record into its own members; a test builds nodes with nodesFor,
 * runs selectRegion or autoSelect, then compares those records and model->selection. Hooks are
 * replaced as a whole, so after mountWithUser or mountWithAdmin the overlay, upsell and no-server
 * counters stand still while the storage hook keeps recording. Some effects come after the awaited
 * task has returned, which is why several tests wait or settle before they check.
 */
#include "tests/connection/region_choice_support.h"
#include "tests/connection/vpn_fixture.h"

#include "connection/node_model.h"
#include "connection/region_choice.h"
#include "tests/fake_service/node_tls_servers.h"

#include <QCoroTimer>
#include <QJsonObject>

using namespace std::chrono_literals;
using Fault = NodeScript::Fault;

// The admin flag overrides the tier. Otherwise free types are open to everyone, "regular" accepts
// regular, trial and vip users, and "vip" accepts vip alone. A missing user type is offered vip
// even for a "vip" node, while a known lower type is offered svip there.
TEST(RegionChoiceRules, TierTable)
{
    struct Case
    {
        const char *type;
        std::optional<QString> user;
        bool admin;
        TierVerdict verdict;
    };
    const std::optional<QString> none;
    const std::vector<Case> cases {
        { "free", none, false, TierVerdict::Allowed },
        { "free_signup", none, false, TierVerdict::Allowed },
        { "free_signup", QString("free"), false, TierVerdict::Allowed },
        { "regular", none, false, TierVerdict::UpsellVip },
        { "vip", none, false, TierVerdict::UpsellVip },
        { "regular", QString("free"), false, TierVerdict::UpsellVip },
        { "vip", QString("free"), false, TierVerdict::UpsellSvip },
        { "regular", QString("regular"), false, TierVerdict::Allowed },
        { "regular", QString("trial"), false, TierVerdict::Allowed },
        { "regular", QString("vip"), false, TierVerdict::Allowed },
        { "vip", QString("regular"), false, TierVerdict::UpsellSvip },
        { "vip", QString("vip"), false, TierVerdict::Allowed },
        { "vip", none, true, TierVerdict::Allowed },
        { "regular", QString("free"), true, TierVerdict::Allowed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.user.value_or("none").toStdString());
        EXPECT_EQ(checkTier(QString::fromLatin1(c.type), c.user, c.admin), c.verdict);
    }
}

// The four bucketOf results fit one pattern: a non-zero second argument adds 2 and a false first
// argument adds 1. So (true, 0) gives 0, (false, 0) gives 1, (true, 1) gives 2 and (false, 5)
// gives 3; the size of the penalty does not matter.
TEST(RegionChoiceRules, BucketsAndPenalty)
{
    // A null isp leaves the node's list as constructed, which gives the rules a node without any
    // ISP to look at.
    auto node = [](const char *isp) {
        auto n = std::make_shared<Node>();
        if (isp)
            n->isp = QString::fromLatin1(isp).split(',');
        return n;
    };
    const QList<NodePtr> nodes { node("alpha,beta"), node("gamma"), node(nullptr) };

    // An empty keyword must match nothing, not even the node without ISPs, and must cost nobody a
    // penalty.
    const IspContext noKeyword = ispContextOf({}, nodes, {});
    EXPECT_FALSE(noKeyword.hasKeyword);
    for (const NodePtr &n : nodes) {
        EXPECT_FALSE(ispMatches(noKeyword, *n));
        EXPECT_EQ(mismatchOf(noKeyword, false), 0) << "no penalty without a keyword";
    }
    EXPECT_EQ(bucketOf(false, 0), 1);
    EXPECT_EQ(bucketOf(false, 5), 3);

    // The penalty arrives as text. Although "300" is given here, it stays without effect because
    // no node lists "delta": penalising everyone would only delay the run.
    const IspContext unmatched = ispContextOf("delta", nodes, "300");
    EXPECT_TRUE(unmatched.hasKeyword);
    EXPECT_FALSE(unmatched.anyIspMatch);
    EXPECT_EQ(mismatchOf(unmatched, false), 0) << "no node matches, so nobody is penalised";

    // "beta" is the second entry of the first node's list, so a match at any position counts. One
    // match is enough to make the 300 ms apply to the nodes that lack it.
    const IspContext matched = ispContextOf("beta", nodes, "300");
    EXPECT_TRUE(matched.anyIspMatch);
    EXPECT_TRUE(ispMatches(matched, *nodes[0]));
    EXPECT_FALSE(ispMatches(matched, *nodes[1]));
    EXPECT_EQ(matched.penalty, 300);
    EXPECT_EQ(mismatchOf(matched, false), 300);
    EXPECT_EQ(mismatchOf(matched, true), 0);
    EXPECT_EQ(bucketOf(true, 0), 0);
    EXPECT_EQ(bucketOf(true, 1), 2);

    // Text that is not a whole number falls back to 2000, and "1.5" is rejected like a word, not
    // cut to 1.
    EXPECT_EQ(ispContextOf("beta", nodes, "soon").penalty, 2000);
    EXPECT_EQ(ispContextOf("beta", nodes, "1.5").penalty, 2000);
}

namespace {
// Owns the servers and the model for one test. The hooks capture this and write to the members
// below, so the model must not outlive the fixture.
class RegionChoiceTest : public VpnFixture
{
protected:
    // The base set-up goes first because the model is handed the raw vpn pointer. The hooks are
    // all installed before a test body can start a run.
    void SetUp() override
    {
        VpnFixture::SetUp();
        model = std::make_unique<NodeModel>(nullptr, vpn.get());
        // The servers present certificates from a test authority, which the client has to be told
        // about or the TLS handshake would be refused.
        model->nodeTestSetup().extraRoots = { servers.ca().certificate() };
        model->nodeTestSetup().attemptDeadline = 1500ms;
        model->setRemoteLogSink([this](const QString &kind, const QJsonObject &) { logged << kind; });
        NodeModel::Storage storage;
        // Every read finds nothing, so no selection is restored and a test begins with the one it
        // sets itself.
        storage.read = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // A delete arrives as an empty optional and is kept as an entry. Tests can therefore tell
        // "deleted" from "never written", where the key is absent.
        storage.write = [this](QString key, std::optional<QString> value) -> QCoro::Task<bool> {
            stored[key] = value;
            co_return true;
        };
        storage.setAnalyticsDefaults = [](const QVariantMap &) {};
        storage.contextReady = [] { return true; };
        model->setStorage(storage);
        model->setRegionChoiceTiming(fastRegionChoiceTiming());
        model->setUserView(vipUserView());
        RegionChoiceUi ui;
        // Keeps the callback so that a test can play the user who closes the overlay in the middle
        // of a run.
        ui.showOverlay = [this](const QString &, const QString &, std::function<void()> onDismiss) {
            ++overlays;
            dismissOverlay = onDismiss;
        };
        // Calls the continuation at once; whatever the model put into it would otherwise never
        // run.
        ui.dismissOverlay = [this](std::function<void()> after) {
            ++dismissed;
            if (after)
                after();
        };
        ui.showNoServer = [this] { ++noServer; };
        ui.popPage = [this] { ++pops; };
        // Answers the dialog with true and records only the kind. The arguments of the step that
        // follows are caught by openUpsellTarget.
        ui.showUpsell = [this](QString kind, QString) -> QCoro::Task<QVariant> {
            upsells << kind;
            co_return QVariant(true);
        };
        ui.openUpsellTarget = [this](QVariant, QVariantMap args) { upsellArgs << args; };
        model->setRegionChoiceUi(ui);
        settle(5);
    }
    void TearDown() override
    {
        // The model goes before the base tear-down because it was built on the raw vpn pointer.
        model.reset();
        VpnFixture::TearDown();
    }

    // Adds one server per script and keeps the order, so nodes[i] belongs to scripts[i] and tests
    // can address nodes by index.
    QList<NodePtr> nodesFor(const QList<NodeScript> &scripts)
    {
        QList<NodePtr> out;
        for (const NodeScript &script : scripts)
            out << Node::sharedFromJson(NodeTlsServers::nodeJson(*servers.add(script)));
        return out;
    }
    // An absent delay is passed on as absent, which is different from a delay of 0.
    static NodeScript script(const char *host, std::optional<qint64> delay = {}, Fault fault = Fault::None,
        const char *isp = nullptr)
    {
        NodeScript s;
        s.host = QString::fromLatin1(host);
        s.delay = delay;
        s.fault = fault;
        Q_UNUSED(isp);
        return s;
    }

    NodeTlsServers servers;
    std::unique_ptr<NodeModel> model;
    QStringList logged;
    QHash<QString, std::optional<QString>> stored;
    int overlays = 0, dismissed = 0, noServer = 0, pops = 0;
    QStringList upsells;
    QList<QVariantMap> upsellArgs;
    // Empty until the first overlay is shown, so testing it as a bool tells whether a run has got
    // that far.
    std::function<void()> dismissOverlay;
};
} // namespace

// Of three candidates one has a delay of 400, one has 0 and one sends a body that is not JSON.
// Only the second can be ready at an early pick.
TEST_F(RegionChoiceTest, AnswerWithoutDelayWinsAndIsStored)
{
    const QList<NodePtr> nodes = nodesFor({ script("slow.nodes.test", 400), script("quick.nodes.test", 0),
        script("broken.nodes.test", {}, Fault::NonJsonBody) });
    // Fixes the index used among the candidates, so the result depends on which nodes are ready
    // and not on chance.
    model->setPickIndex([](int) { return 0; });
    run(model->selectRegion("vip", "jp", nodes));
    ASSERT_TRUE(model->selection.has_value());
    EXPECT_EQ(model->selection->selected->host, "quick.nodes.test");
    EXPECT_EQ(model->selection->region, "jp");
    EXPECT_FALSE(model->regionTestRunning);
    EXPECT_EQ(overlays, 1);
    // A lower bound on purpose: a repeated dismissal is acceptable, a missing one is not.
    EXPECT_GE(dismissed, 1);
    EXPECT_EQ(pops, 1) << "the page the choice was started from is closed";
    EXPECT_EQ(noServer, 0);
    // The contains check comes first because operator[] would insert an empty entry and the arrow
    // below needs a value.
    ASSERT_TRUE(stored.contains("node"));
    EXPECT_TRUE(stored["node"]->contains("quick.nodes.test"));
}

TEST_F(RegionChoiceTest, IspMismatchWaitsOutThePenalty)
{
    // Puts the keyword "beta" in the cache before the run. No penalty is configured here, so the
    // default of 2000 ms applies.
    vpn->setCachedIpMeta("203.0.113.1", "Beta Net", "beta");
    QList<NodePtr> nodes = nodesFor({ script("other.nodes.test", 0), script("match.nodes.test", 100) });
    // Nodes made by nodesFor get their ISP here. Without this one match the penalty would be
    // dropped for both nodes, and the one with delay 0 would win.
    nodes[1]->isp = QStringList { "beta" };
    run(model->selectRegion("vip", "jp", nodes));
    ASSERT_TRUE(model->selection.has_value());
    EXPECT_EQ(model->selection->selected->host, "match.nodes.test")
        << "the matching node enters after 100 ms, the other after the 2000 ms penalty";
    EXPECT_EQ(nodes[0]->mismatchMs, 2000);
    // A node without a penalty keeps an empty value, not a 0.
    EXPECT_EQ(nodes[1]->mismatchMs, std::nullopt);
}

TEST_F(RegionChoiceTest, NoServerClearsAndTellsTheUser)
{
    const QList<NodePtr> nodes = nodesFor(
        { script("a.nodes.test", {}, Fault::WrongT), script("b.nodes.test", {}, Fault::CloseWithoutReply) });
    // An earlier selection for the same region, so that the test shows it being cleared and not
    // merely never set.
    auto old = std::make_shared<Node>();
    old->host = "kept.nodes.test";
    model->selection = NodeSelection { "vip", "jp", old };
    run(model->selectRegion("vip", "jp", nodes));
    // The notice may come after selectRegion has returned, so it is waited for; the checks below
    // then see the finished state.
    ASSERT_TRUE(waitUntil([&] { return noServer == 1; }));
    EXPECT_FALSE(model->selection.has_value());
    EXPECT_FALSE(model->regionTestRunning);
    EXPECT_TRUE(logged.contains("node_error_region"));
    EXPECT_TRUE(stored.contains("node") && !stored["node"].has_value()) << "the stored node is deleted";
}

TEST_F(RegionChoiceTest, CancelStopsPickingWhileTestsRunOn)
{
    const QList<NodePtr> nodes = nodesFor({ script("late.nodes.test", 300) });
    // Started without waiting, since the cancel has to happen while the run is still going.
    spawnGuarded(model->selectRegion("vip", "jp", nodes));
    // The dismiss callback exists only once the overlay is up; calling it earlier would call an
    // empty std::function and throw.
    ASSERT_TRUE(waitUntil([&] { return bool(dismissOverlay); }));
    dismissOverlay();
    // Checked with no wait in between: the dismissal itself must end the run, not a later timer.
    EXPECT_FALSE(model->regionTestRunning);
    // Well past the scripted 300, so a pick that was still alive would have had time to apply the
    // node.
    settle(900);
    EXPECT_FALSE(model->selection.has_value()) << "nothing is applied after cancel";
    EXPECT_EQ(nodes[0]->delayMs, 300) << "the test ran to its end";
    EXPECT_EQ(noServer, 0);
}

TEST_F(RegionChoiceTest, SilentRunStopsOnceASelectionExists)
{
    const QList<NodePtr> nodes = nodesFor({ script("quiet.nodes.test", 0) });
    auto existing = std::make_shared<Node>();
    existing->host = "existing.nodes.test";
    // The selection is for "us" while the run asks for "jp": a selection in another region stops a
    // silent run too.
    model->selection = NodeSelection { "vip", "us", existing };
    run(model->selectRegion("vip", "jp", nodes, true));
    // Compares pointers, so even an equal copy put in its place would fail.
    EXPECT_EQ(model->selection->selected, existing);
    EXPECT_FALSE(model->silentSelectRunning);
    EXPECT_EQ(overlays, 0);
    EXPECT_EQ(noServer, 0);
}

TEST_F(RegionChoiceTest, TierRefusalShowsTheUpsellAndTestsNothing)
{
    NodeUserView user;
    user.userType = [] { return std::optional<QString>("free"); };
    user.hasRole = [](const QString &) { return false; };
    model->setUserView(user);
    const QList<NodePtr> nodes = nodesFor({ script("paid.nodes.test", 0) });
    // Both refusals match the tier table: a "free" user gets "svip" for a "vip" node and "vip" for
    // a "regular" one.
    run(model->selectRegion("vip", "jp", nodes));
    run(model->selectRegion("regular", "jp", nodes));
    EXPECT_EQ(upsells, (QStringList { "svip", "vip" }));
    // The size is asserted first because the next lines index into the list. Only the svip offer
    // carries an argument.
    ASSERT_EQ(upsellArgs.size(), 2);
    EXPECT_EQ(upsellArgs[0], (QVariantMap { { "type", "vip" } }));
    EXPECT_TRUE(upsellArgs[1].isEmpty());
    // No connection at all shows that the tier is checked before any node is tested.
    EXPECT_EQ(servers.servers().first()->connections(), 0);
    // A silent run is refused by the same rule but leaves no trace: no third upsell and no
    // selection.
    run(model->selectRegion("vip", "jp", nodes, true));
    EXPECT_EQ(upsells.size(), 2) << "a silent run shows no dialog";
    EXPECT_FALSE(model->selection.has_value());
}

namespace {
// Takes the UI by value, marks its view as mounted and installs it with a vip user. This drops the
// fixture's own UI hooks, so callers supply those they need.
void mountWithUser(NodeModel &model, bool signedIn, RegionChoiceUi ui)
{
    ui.contextMounted = [] { return true; };
    model.setRegionChoiceUi(ui);
    NodeUserView user;
    user.userType = [] { return std::optional<QString>("vip"); };
    user.hasRole = [](const QString &) { return false; };
    user.isSignedIn = [signedIn] { return signedIn; };
    model.setUserView(user);
}
} // namespace

TEST_F(RegionChoiceTest, AutoSelectRepicksWhenTheSelectedNodeIsGone)
{
    RegionChoiceUi ui;
    ui.dismissOverlay = [](std::function<void()>) {};
    mountWithUser(*model, true, ui);
    const QList<NodePtr> nodes
        = nodesFor({ script("fresh-1.nodes.test", 0), script("fresh-2.nodes.test", 0) });
    // autoSelect is given no nodes and looks them up by type and region, so they have to be
    // entered in the model's lists.
    for (const NodePtr &n : nodes)
        model->nodesByType["vip"]["jp"] << n;
    // Differs from both listed nodes in id and host, so neither way of comparing can find it
    // again.
    auto gone = std::make_shared<Node>();
    gone->id = "old";
    gone->host = "gone.nodes.test";
    model->selection = NodeSelection { "vip", "jp", gone };
    run(model->autoSelect(true));
    // The new pick may end after autoSelect returns. If the old selection were still there the
    // wait would end at once and the next check would fail on the old node.
    ASSERT_TRUE(waitUntil([&] { return model->selection.has_value(); }, 5000));
    // The pick index is not fixed here and both nodes are equally quick, so either one is right.
    EXPECT_TRUE(model->selection->selected == nodes[0] || model->selection->selected == nodes[1]);
    EXPECT_EQ(model->selection->region, "jp");
}

TEST_F(RegionChoiceTest, AutoSelectKeepsTheFoundNodeWithItsTestedValues)
{
    auto stored = std::make_shared<Node>();
    stored->id = "7";
    stored->host = "h.nodes.test";
    stored->tlsMode = "17";
    stored->dnsProtocol = "udp";
    auto fresh = std::make_shared<Node>();
    fresh->id = "7";
    fresh->host = "moved.nodes.test"; // not the same node, but the same id
    model->nodesByType["vip"]["jp"] << fresh;
    // The fixture's user view sets no isSignedIn, which is what lets the id "7" alone join two
    // nodes with different hosts.
    model->selection = NodeSelection { "vip", "jp", stored };
    run(model->autoSelect(false));
    ASSERT_TRUE(model->selection.has_value()) << "without a signed-in user the same id counts";
    EXPECT_EQ(model->selection->selected, stored) << "the selection keeps its node object";
    // The tested values go from the selected node to the list's node, not the other way.
    EXPECT_EQ(fresh->tlsMode, "17");
    EXPECT_EQ(fresh->dnsProtocol, "udp");

    // With empty lists the second argument decides: false keeps the selection, true clears it.
    model->nodesByType.clear();
    run(model->autoSelect(true, false));
    EXPECT_TRUE(model->selection.has_value()) << "empty lists keep a restored selection";
    run(model->autoSelect(true, true));
    EXPECT_FALSE(model->selection.has_value());
}

namespace {
// The user is a signed-in vip in every case; only the mounted view and the "admin" role vary.
void mountWithAdmin(NodeModel &model, bool mounted, bool admin)
{
    RegionChoiceUi ui;
    ui.contextMounted = [mounted] { return mounted; };
    ui.dismissOverlay = [](std::function<void()>) {};
    model.setRegionChoiceUi(ui);
    NodeUserView user;
    user.userType = [] { return std::optional<QString>("vip"); };
    user.hasRole = [admin](const QString &role) { return admin && role == "admin"; };
    user.isSignedIn = [] { return true; };
    model.setUserView(user);
}
} // namespace

// Disabled nodes are candidates only for an administrator, and only while
// the root view is mounted (without it nobody's roles are known).
TEST_F(RegionChoiceTest, AutoSelectKeepsADisabledNodeOnlyForAnAdmin)
{
    struct Case
    {
        const char *name;
        bool mounted;
        bool admin;
        bool kept;
    };
    const Case cases[] = {
        { "admin", true, true, true },
        { "signed-in user", true, false, false },
        { "admin without a mounted view", false, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mountWithAdmin(*model, c.mounted, c.admin);
        // The rows share one model, so nodes left from the previous row have to go first.
        model->nodesByType.clear();
        model->disabledNodesByType.clear();
        // An enabled node with another id keeps the lists from being empty, so a lost selection
        // comes from the disabled node not being found.
        auto open = std::make_shared<Node>();
        open->id = "1";
        open->host = "open.nodes.test";
        model->nodesByType["vip"]["jp"] << open;
        auto off = std::make_shared<Node>();
        off->id = "2";
        off->host = "off.nodes.test";
        off->disabled = true;
        model->disabledNodesByType["vip"]["de"] << off;
        // A copy, so the pointer check below can tell the selected object from the one in the
        // list.
        auto selected = std::make_shared<Node>(*off);
        model->selection = NodeSelection { "vip", "de", selected };
        run(model->autoSelect(false));
        ASSERT_EQ(model->selection.has_value(), c.kept);
        if (c.kept)
            EXPECT_EQ(model->selection->selected, selected) << "an unchanged disabled flag applies nothing";
    }
}

// A signed-in user's selection follows the list's disabled flag: the fresh
// node is applied and stored; a node that went off is not tested, one that
// came back is.
TEST_F(RegionChoiceTest, AutoSelectAppliesAChangedDisabledFlag)
{
    mountWithAdmin(*model, true, true);
    const QList<NodePtr> nodes = nodesFor({ script("flag.nodes.test", 0) });
    const NodePtr now = nodes[0];

    // Gone off: only an admin still finds it, and it is not tested.
    now->disabled = true;
    model->disabledNodesByType["vip"]["jp"] << now;
    // The JSON round trip makes a separate object with the same data. Its flag is then set against
    // the list's, so the two differ in nothing else.
    model->selection = NodeSelection { "vip", "jp", Node::sharedFromJson(now->toJson()) };
    model->selection->selected->disabled = false;
    run(model->autoSelect(true));
    ASSERT_TRUE(model->selection.has_value());
    // Here the list's own object becomes the selection, unlike the case of an unchanged flag,
    // where the old object stays.
    EXPECT_EQ(model->selection->selected, now);
    ASSERT_TRUE(stored.contains("node") && stored["node"].has_value());
    EXPECT_TRUE(stored["node"]->contains(R"("disable":true)")) << stored["node"]->toStdString();
    // A wrongly started test would connect a little later, so time has to pass before zero
    // connections means anything.
    settle(200);
    EXPECT_EQ(servers.servers().first()->connections(), 0) << "a disabled node is not tested";

    // Back on, for a user without roles: applied, then tested.
    mountWithAdmin(*model, true, false);
    model->disabledNodesByType.clear();
    now->disabled = false;
    model->nodesByType["vip"]["jp"] << now;
    const NodePtr old = Node::sharedFromJson(now->toJson());
    old->disabled = true;
    model->selection = NodeSelection { "vip", "jp", old };
    // Removes the first half's write, so that the checks below can only see a new one.
    stored.clear();
    run(model->autoSelect(true));
    ASSERT_TRUE(model->selection.has_value());
    EXPECT_EQ(model->selection->selected, now);
    EXPECT_FALSE(old->disabled) << "the stored node takes the list's flag";
    ASSERT_TRUE(stored.contains("node") && stored["node"].has_value());
    EXPECT_TRUE(stored["node"]->contains(R"("disable":false)")) << stored["node"]->toStdString();
    ASSERT_TRUE(waitUntil([&] { return servers.servers().first()->connections() > 0; }, 3000));
    // The test results land in the object selected when autoSelect began, so old is watched and
    // not now. Either field ends the wait; the next line then demands success.
    ASSERT_TRUE(waitUntil([&] { return old->totalMs.has_value() || old->lastTestError.has_value(); }, 5000));
    EXPECT_FALSE(old->lastTestError.has_value()) << old->lastTestError.value_or("").toStdString();
    settle(100);
    ASSERT_TRUE(model->selection.has_value());
    EXPECT_EQ(model->selection->selected->host, "flag.nodes.test");
    EXPECT_FALSE(model->selection->selected->disabled);
}

// The ISP keyword is read after the look-up has made sure of it, so a
// keyword it finds already decides the buckets of this run.
TEST_F(RegionChoiceTest, IspLookUpCompletesBeforeTheKeywordIsRead)
{
    int lookups = 0;
    NodeModel::IpLookups ip;
    ip.ensureIsp = [&]() -> QCoro::Task<> {
        ++lookups;
        // The sleep is longer than the 40 ms pick interval. A run that did not await the look-up
        // would find no keyword, apply no penalty and choose the node with delay 0.
        co_await QCoro::sleepFor(50ms);
        vpn->setCachedIpMeta("203.0.113.1", "Beta Net", "beta");
    };
    model->setIpLookups(ip);
    QList<NodePtr> nodes
        = nodesFor({ script("other-isp.nodes.test", 0), script("beta-isp.nodes.test", 100) });
    nodes[1]->isp = QStringList { "beta" };
    run(model->selectRegion("vip", "jp", nodes));
    EXPECT_EQ(lookups, 1);
    ASSERT_TRUE(model->selection.has_value());
    EXPECT_EQ(model->selection->selected->host, "beta-isp.nodes.test");
    EXPECT_EQ(nodes[0]->mismatchMs, 2000);
}
