/*
 * Drives the controller through its public calls and checks both sides: the calls the simulated
 * host recorded, in order and with their arguments, and the state, analytics and notifications the
 * controller ends up with. A typical test scripts the host's replies, gives a root context with
 * user and node, runs one or more tasks to their end and then reads the call log. Clearing the log
 * between steps keeps each expected list limited to the step under test. State that the controller
 * updates after a task has returned is waited for, not read at once.
 */
#include "tests/connection/vpn_fixture.h"

#include "core/app_values.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>

namespace {

// Mixes clean and awkward values on purpose: numbers as text, a null protocol, a real bool and a
// speed limit that is not a number. The expected "set_hive" map in the first test shows what each
// of them turns into.
const QVariantMap kNode {
    { "ip", "127.0.0.1" },
    { "port", "8443" },
    { "host", "node-a.test" },
    { "tls_mode", "7" },
    { "dns_protocol", QVariant() },
    { "ipv6_enable", true },
    { "linkup_limit", "12.50" },
    { "linkdown_limit", "fast" },
};

QStringList methodsBetween(const QStringList &all, const QString &from)
{
    return all.mid(all.indexOf(from));
}

// QCoro tasks start running when they are created, so by the time they get here all of them are
// under way; awaiting them one by one only collects the ends and does not set the order of the
// work. Taking the vector by value keeps the tasks alive until then. The first exception met is
// rethrown to the caller.
QCoro::Task<> together(std::vector<QCoro::Task<>> tasks)
{
    for (auto &t : tasks)
        co_await t;
}

} // namespace

using VpnModelTest = VpnFixture;

// The connect button's road: token, node parameters and routing flag sent
// together, then "on" and status polls until the tunnel says it is up.
TEST_F(VpnModelTest, connectsAndDisconnectsTheTunnel)
{
    // Two polls are answered "down" and the third "up", which is why "get_status" appears three
    // times in the expected list.
    host->setPollsUntilUp(2);
    giveContext(
        VpnModel::RootContext::UserInfo { "tok-1", QStringLiteral("7"), QStringLiteral("alice") }, kNode);

    // The first report of the tunnel state is published even when it is "down" again.
    run(vpn->refreshStatus());
    EXPECT_EQ(analytics.value("tunneled"), false);

    // Drops the status query made above, so the list below starts with the first setup call.
    host->clearCalls();
    std::vector<QCoro::Task<>> setup;
    setup.push_back(vpn->sendToken());
    setup.push_back(vpn->applyNode());
    setup.push_back(vpn->applyRoutingMode());
    run(together(std::move(setup)));
    // Run only after the three setup tasks have ended, so the token, node and routing flag are
    // with the tunnel before "on".
    const std::optional<QString> result = run(vpn->connect());

    EXPECT_EQ(result, QStringLiteral("0"));
    EXPECT_TRUE(vpn->connected());
    EXPECT_TRUE(host->isUp());
    EXPECT_TRUE(host->proxy().isListening()) << "the helper's proxy runs while the tunnel is up";
    const QStringList methods = host->calledMethods();
    EXPECT_EQ(methods,
        (QStringList {
            "set_token", "set_hive", "set_force_routing", "on", "get_status", "get_status", "get_status" }));
    EXPECT_EQ(host->tokenParams().value("token"), "tok-1");
    EXPECT_EQ(host->tokenParams().value("uid"), "alice") << "a set name wins over the uid";
    EXPECT_EQ(host->tokenParams().value("app"), AppValues::appId());
    // From kNode: the null protocol becomes "tls", the bool true becomes "on", "12.50" loses its
    // trailing zero, and the unreadable download limit becomes "0". The whole map is compared, so
    // an extra key would fail the test too.
    const QVariantMap hive {
        { "ip", "127.0.0.1" },
        { "port", "8443" },
        { "hive", "node-a.test" },
        { "dnsProtocol", "tls" },
        { "ipv6Enable", "on" },
        { "uploadSpeedLimit", "12.5" },
        { "downloadSpeedLimit", "0" },
    };
    EXPECT_EQ(host->hiveParams(), hive);
    EXPECT_EQ(host->forceRouting(), "on");
    EXPECT_EQ(host->onParams(), (QVariantMap { { "tlsMode", "7" }, { "dnsMode", "hide" } }));
    // The parts are joined as address, host name, port, which is not the order in which the node
    // lists them.
    EXPECT_EQ(vpn->hiveKey(), "127.0.0.1|node-a.test|8443");

    // With the internet test off the tunnel counts as verified at once.
    ASSERT_TRUE(waitUntil([&] { return vpn->internetStatus() == 1; }));
    EXPECT_EQ(analytics.value("tunneled"), true);
    EXPECT_EQ(analytics.value("connected"), 1);
    EXPECT_EQ(commonLogAttributes().value("connected"), 1);
    EXPECT_TRUE(vpn->isConnectedState());
    EXPECT_GE(notifications, 1);

    // Connecting again sends nothing.
    host->clearCalls();
    EXPECT_EQ(run(vpn->connect()), std::nullopt);
    EXPECT_TRUE(host->calledMethods().isEmpty());

    // Taken just before the call, so the check below proves that one disconnect notifies exactly
    // once, although it changes several values.
    const int before = notifications;
    run(vpn->disconnect());
    EXPECT_FALSE(vpn->connected());
    EXPECT_FALSE(host->isUp());
    EXPECT_FALSE(host->proxy().isListening());
    EXPECT_EQ(vpn->internetStatus(), 0);
    EXPECT_EQ(analytics.value("tunneled"), false);
    EXPECT_EQ(host->calledMethods(), (QStringList { "off", "get_status" }));
    EXPECT_EQ(notifications, before + 1);

    // Disconnecting while down sends nothing and tells nobody.
    host->clearCalls();
    run(vpn->disconnect());
    EXPECT_TRUE(host->calledMethods().isEmpty());
    EXPECT_EQ(notifications, before + 1);
}

// Speed limits reach the tunnel as plain numbers, never in exponent form.
TEST_F(VpnModelTest, speedLimitsAreSentAsPlainNumbers)
{
    // 1234567.5 is the case that catches a default number format, which would round it to six
    // digits and write 1.23457e+06. Qt's text-to-double conversion accepts "nan" and "inf", so a
    // successful parse is not enough: both must end at 6400 like the unreadable "fast".
    // Surrounding blanks are dropped.
    const struct
    {
        const char *given;
        const char *sent;
    } cases[] = {
        { "12.50", "12.5" },
        { "1234567.5", "1234567.5" },
        { " 800 ", "800" },
        { "fast", "6400" },
        { "nan", "6400" },
        { "inf", "6400" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        QVariantMap node = kNode;
        node["linkup_limit"] = c.given;
        giveContext(std::nullopt, node);
        run(vpn->sendNodeParams());
        EXPECT_EQ(host->hiveParams().value("uploadSpeedLimit").toString(), QLatin1String(c.sent));
    }
}

TEST_F(VpnModelTest, failedStartsReportTheirCode)
{
    // One scripted way for a start to fail, with the code connect() returns, the number of status
    // queries it makes first and the lines that reach the print log.
    struct Case
    {
        const char *name;
        std::function<void(SimulatedTunnelHost &)> script;
        std::optional<QString> result;
        int statusQueries;
        QStringList printed;
    };
    // Only an error code in the reply to "on" ends the start at once, with no status query. In the
    // other cases the controller polls 31 times and then gives up with "2007", even when "on"
    // itself failed on the native side. That failure is printed; failing or unreadable status
    // replies are not.
    const Case cases[] = {
        { "on replies an error code", [](auto &h) { h.scriptReply("on", "1002"); }, "1002", 0, {} },
        { "tunnel never comes up", [](auto &h) { h.setNeverUp(true); }, "2007", 31, {} },
        { "on fails on the native side", [](auto &h) { h.scriptPlatformError("on", "driver missing"); },
            "2007", 31, { "on: driver missing" } },
        // A status query that fails is not taken as a tunnel that is up.
        { "status query fails", [](auto &h) { h.scriptPlatformError("get_status", "gone"); }, "2007", 31,
            {} },
        { "status reply unreadable", [](auto &h) { h.scriptReply("get_status", "yes"); }, "2007", 31, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case starts with an empty call log, print log and script. The
        // assignment destroys the old host before plugInto runs, so the new host is the last to
        // register on the channel. The controller is the same one throughout, so each case also
        // checks that the last error is replaced.
        host = std::make_unique<SimulatedTunnelHost>(0);
        host->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        c.script(*host);
        const std::optional<QString> result = run(vpn->connect());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(vpn->lastError(), c.result);
        EXPECT_FALSE(vpn->connected());
        EXPECT_EQ(host->callCount("get_status"), c.statusQueries);
        EXPECT_EQ(host->printed(), c.printed);
        EXPECT_NE(vpn->internetStatus(), 1);
    }
}

// A missing reply to "on" is neither an error code nor a success code: connect() returns none, yet
// the tunnel is up. Callers therefore have to ask connected() and not rely on the returned text
// alone.
TEST_F(VpnModelTest, noReplyToOnStillPollsUntilUp)
{
    host->scriptNoReply("on");
    host->setPollsUntilUp(2);
    EXPECT_EQ(run(vpn->connect()), std::nullopt);
    EXPECT_TRUE(vpn->connected());
    EXPECT_EQ(vpn->lastError(), std::nullopt);
    EXPECT_EQ(host->callCount("get_status"), 3);
}

// The call log can be cleared while a slow call is still being answered; the
// late answer must not land in (or past the end of) the new log.
TEST_F(VpnModelTest, callLogSurvivesAClearDuringASlowCall)
{
    host->setCallDelay("get_tunnel_version", 20);
    // The task runs up to the delayed reply as soon as it is created, so the call is already in
    // the log when the next line clears it.
    QCoro::Task<std::optional<QString>> slow = vpn->getTunnelVersion();
    host->clearCalls();
    EXPECT_EQ(run(std::move(slow)), SimulatedTunnelHost::version());
    EXPECT_TRUE(host->calls().isEmpty());
    run(vpn->requestAccess());
    // The assertion also protects constFirst() below, which must not be used on an empty list.
    ASSERT_EQ(host->calledMethods(), QStringList { "access" });
    EXPECT_GE(host->calls().constFirst().endedMs, host->calls().constFirst().startedMs);
}

// Commands that want the connect lock while a connect holds it (polls
// included) wait their turn and then run in the order they asked; a node
// change waits for the node lock before it asks for the connect lock.
TEST_F(VpnModelTest, commandsQueueBehindARunningConnectInArrivalOrder)
{
    // The delay keeps "on" unanswered, and the connect lock held, while the other three commands
    // are started and begin to wait.
    host->setCallDelay("on", 30);
    host->setPollsUntilUp(3);
    giveContext(VpnModel::RootContext::UserInfo { "tok", std::nullopt, std::nullopt }, kNode);

    std::vector<QCoro::Task<>> all;
    // The pointer is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures live in the lambda object, which is gone at the end of this statement.
    // The wrapper also drops the result, so that the task fits in the vector.
    all.push_back([](VpnModel *v) -> QCoro::Task<> { co_await v->connect(); }(vpn.get()));
    all.push_back(vpn->applyNode());
    all.push_back(vpn->applyRoutingMode());
    all.push_back(vpn->sendToken());
    run(together(std::move(all)));

    const QList<SimulatedTunnelHost::Call> calls = host->calls();
    QStringList methods;
    for (const auto &c : calls)
        methods << c.method;
    // With three "down" answers there are four status queries, all before any queued command. What
    // counts is when a command asks for the connect lock, not when it was pushed: "set_token"
    // comes before "set_force_routing" although sendToken() was started last.
    EXPECT_EQ(methods,
        (QStringList { "on", "get_status", "get_status", "get_status", "get_status", "set_hive", "set_token",
            "set_force_routing" }));
    // Compares each call with the one before it, so the loop starts at 1. Equal stamps pass,
    // because one call may start in the same millisecond in which the previous one ended.
    for (qsizetype i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].startedMs, calls[i - 1].endedMs) << "call " << i << " overlapped the one before";
    EXPECT_EQ(host->tokenParams().value("uid"), "") << "no name and no uid";
}

// A node change while the tunnel is up takes it down, hands over the node
// and brings it back; the "off" is queued before the "set_hive".
TEST_F(VpnModelTest, nodeChangeWhileUpReconnects)
{
    // With zero the first status query after "on" already says "up", so a connect costs exactly
    // one "get_status".
    host->setPollsUntilUp(0);
    giveContext(std::nullopt, kNode);
    run(vpn->connect());
    ASSERT_TRUE(vpn->connected());
    host->clearCalls();
    QVariantMap probe = kNode;
    // Differs from the selected node in the address only, which is enough to tell the two
    // "set_hive" calls apart below.
    probe["ip"] = "127.0.0.2";
    run(vpn->applyNode(probe));
    EXPECT_EQ(host->calledMethods(),
        (QStringList { "off", "get_status", "set_hive", "set_hive", "on", "get_status" }));
    EXPECT_EQ(host->calls()[2].args.value("ip"), "127.0.0.2");
    EXPECT_EQ(host->calls()[3].args.value("ip"), "127.0.0.1");
    EXPECT_TRUE(vpn->connected());
    EXPECT_EQ(vpn->internetStatus(), 1) << "a reconnect counts as verified";
}

// A resolver that never answers does not hold the node hand-over: the
// look-up gives up after its time-out and the tunnel gets the name.
TEST_F(VpnModelTest, stuckNodeNameLookUpTimesOutAndKeepsTheName)
{
    // Starts from a copy of the current timing, so that only the look-up limit changes and the
    // fixture's other short waits stay in force.
    VpnModel::Timing timing = vpn->timing();
    timing.dnsLookupTimeout = std::chrono::milliseconds(50);
    vpn->setTiming(timing);
    VpnModel::Backends backends = vpn->backends();
    QStringList looked;
    // Records the name and drops the callback, so no answer ever arrives. The returned number
    // stands in for the look-up id that QHostInfo hands out.
    backends.lookupHost = [&looked](const QString &name, std::function<void(const QHostInfo &)>) {
        looked << name;
        return 1;
    };
    vpn->setBackends(backends);
    giveContext(std::nullopt, std::nullopt);
    QVariantMap probe = kNode;
    probe["ip"] = "stuck.node.test";
    // Waits five seconds, not the fixture's sixty, so a look-up that does hang fails the test
    // quickly.
    waitOrThrow(vpn->applyNode(probe), std::chrono::seconds(5));
    EXPECT_EQ(looked, QStringList { "stuck.node.test" });
    // The first call carries the node given here and the second follows for the root context,
    // which has no node selected; that one needs no look-up, so only one name was recorded above.
    ASSERT_EQ(host->calledMethods(), (QStringList { "set_hive", "set_hive" }));
    EXPECT_EQ(host->calls()[0].args.value("ip"), "stuck.node.test");
}

TEST_F(VpnModelTest, helperGoingAwayResetsTheState)
{
    host->setPollsUntilUp(0);
    run(vpn->connect());
    // Waits for the verified state first; otherwise the later check for 0 could pass without
    // anything having been reset.
    ASSERT_TRUE(waitUntil([&] { return vpn->internetStatus() == 1; }));
    const int before = notifications;
    // The announcement travels over the channel, so the controller's state changes some time after
    // this line and has to be waited for.
    host->announceHelperUnavailable();
    ASSERT_TRUE(waitUntil([&] { return !vpn->connected(); }));
    EXPECT_EQ(vpn->internetStatus(), 0);
    EXPECT_EQ(analytics.value("tunneled"), false);
    EXPECT_EQ(analytics.value("connected"), 0);
    EXPECT_GT(notifications, before);
    EXPECT_FALSE(host->proxy().isListening());
}

TEST_F(VpnModelTest, statusRepliesAreReadByTunnelMode)
{
    // Tells a failed query (no reply value) from a query that was answered with nothing (a null
    // QVariant). The fallback is optional as well: without one, the current state is what remains.
    struct Case
    {
        const char *name;
        bool helper;
        std::optional<QVariant> reply; // none: the query fails
        bool connectedBefore;
        std::optional<bool> fallback;
        bool expected;
    };
    // A bool is taken in the same way in either mode. In helper mode both text and a null reply
    // are unreadable and give the fallback, or the current state if there is none. In extension
    // mode a null reply means "down" even though the fallback says true, while text counts as a
    // failure and is treated like a failed query.
    const Case cases[] = {
        { "bool reply is taken", true, QVariant(true), false, false, true },
        { "helper: text keeps current", true, QVariant("up"), true, std::nullopt, true },
        { "helper: text takes fallback", true, QVariant("up"), true, false, false },
        { "helper: none keeps current", true, QVariant(), true, std::nullopt, true },
        { "extension: none is down", false, QVariant(), true, true, false },
        { "extension: text is a failure", false, QVariant("up"), true, false, false },
        { "extension: text, no fallback", false, QVariant("up"), true, std::nullopt, true },
        { "failure without fallback keeps current", true, std::nullopt, true, std::nullopt, true },
        { "failure takes fallback", false, std::nullopt, false, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpn->setHelperModeForTests(c.helper);
        host->clearScripts();
        // Brings the controller into the wanted starting state through an ordinary bool reply,
        // before the reply under test is scripted.
        host->scriptReply("get_status", c.connectedBefore);
        run(vpn->refreshStatus());
        ASSERT_EQ(vpn->connected(), c.connectedBefore);
        if (c.reply)
            host->scriptReply("get_status", *c.reply);
        else
            host->scriptPlatformError("get_status", "broken");
        // One notification is expected in every case, also when the state stays the same, as in
        // "helper: text keeps current".
        const int before = notifications;
        EXPECT_EQ(run(vpn->refreshStatus(true, c.fallback)), c.expected);
        EXPECT_EQ(notifications, before + 1);
    }
    EXPECT_TRUE(host->printed().isEmpty()) << "status failures go to the caller, not to print";
}

TEST_F(VpnModelTest, startUpCallsFillAccessInitAndProperties)
{
    // One call does three things: it returns the code, stores it as the access code and moves the
    // startup stage to 25.
    EXPECT_EQ(run(vpn->requestAccess()), QStringLiteral("0"));
    EXPECT_EQ(vpn->accessCode(), QStringLiteral("0"));
    EXPECT_EQ(AppValues::startupStage(), 25.0);

    run(initTunnelChannel(*vpn));
    // The init call sends the app id in lower case, unlike "set_token", which sends it unchanged.
    // The keys below are in alphabetical order because QVariantMap sorts them.
    EXPECT_EQ(host->initParams().value("app"), AppValues::appId().toLower());
    EXPECT_EQ(host->initParams().keys(),
        (QStringList { "app", "device_brand", "device_model", "device_name", "device_os_version" }));
    // The properties may still be on their way when initTunnelChannel() returns, so the test waits
    // for one of them before reading.
    ASSERT_TRUE(waitUntil([&] { return !vpn->sign().isEmpty(); }));
    EXPECT_EQ(vpn->securityVersion(),
        SimulatedTunnelHost::propertyValue(BuiltinConfig::texts("tunnel_property_ids").value(0)));
    EXPECT_EQ(host->callCount("tunnel_property"), 2);

    // Filled properties are not asked again; a none reply keeps a value.
    run(vpn->fetchTunnelProperties());
    EXPECT_EQ(host->callCount("tunnel_property"), 2);
    EXPECT_EQ(run(vpn->getTunnelVersion()), SimulatedTunnelHost::version());

    // A missing reply and a native error look the same to the caller, both giving none; only the
    // error leaves a line in the print log.
    host->scriptNoReply("access");
    EXPECT_EQ(run(vpn->requestAccess()), std::nullopt);
    host->scriptPlatformError("access", "denied");
    EXPECT_EQ(run(vpn->requestAccess()), std::nullopt);
    EXPECT_EQ(host->printed(), QStringList { "access: denied" });

    // Without a native side every call yields none, and a connect says at
    // once that there is no tunnel.
    host->unplug();
    EXPECT_EQ(run(vpn->getTunnelVersion()), std::nullopt);
    EXPECT_EQ(run(vpn->connect()), QStringLiteral("no_tunnel"));
    EXPECT_EQ(host->callCount("on"), 0);
}

TEST_F(VpnModelTest, tokenWithoutRootContextResendsThePreviousMap)
{
    // No root context has been given and no token was sent before, so there is no earlier map to
    // repeat and the arguments are empty.
    run(vpn->sendToken());
    EXPECT_TRUE(host->calls().last().args.isEmpty());
    // The user has a uid but no name, so the uid "42" is sent; the first test shows that a name
    // would take its place.
    giveContext(VpnModel::RootContext::UserInfo { "t", QStringLiteral("42"), std::nullopt }, std::nullopt);
    run(vpn->sendToken());
    EXPECT_EQ(host->tokenParams().value("uid"), "42");
    // A context that says "no user" is an answer: token and uid are sent as empty texts. Only the
    // lack of a context, set further down, makes the controller repeat the last map.
    giveContext(std::nullopt, std::nullopt);
    run(vpn->sendToken());
    EXPECT_EQ(host->tokenParams().value("token"), "");
    EXPECT_EQ(host->tokenParams().value("uid"), "");
    const QVariantMap last = host->tokenParams();
    vpn->setRootContext(std::nullopt);
    run(vpn->sendToken());
    EXPECT_EQ(host->calls().last().args, last);
}

TEST(TunnelModeTest, extensionIsAFolderInPlugInsBesideTheExecutableFolder)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    // The folder of the executable ends in a slash, and the extension is looked for in PlugIns
    // next to that folder, not inside it.
    const QString exe = bundle.path() + "/MacOS/";
    QDir().mkpath(exe);
    EXPECT_FALSE(packetTunnelExtensionIn(exe));
    QDir().mkpath(bundle.path() + "/PlugIns");
    QFile file(bundle.path() + "/PlugIns/PacketTunnel.appex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(packetTunnelExtensionIn(exe)) << "a plain file is not an extension";
    // The file has to go first, since mkpath() cannot create a folder where a file of the same
    // name exists.
    file.remove();
    QDir().mkpath(bundle.path() + "/PlugIns/PacketTunnel.appex");
    EXPECT_TRUE(packetTunnelExtensionIn(exe));
    // Seen from inside the extension, the folder beside it would be PlugIns/PlugIns, which does
    // not exist, so the extension does not find itself.
    EXPECT_FALSE(packetTunnelExtensionIn(bundle.path() + "/PlugIns/PacketTunnel.appex/"));
    // This platform ships no extension: the helper carries the tunnel.
    EXPECT_TRUE(usesTunnelHelper());
}

TEST_F(VpnModelTest, ipMetadataPrefersFreshValuesAndAgesAfterADay)
{
    vpn->setCachedIpMeta("10.1.1.1", "Cached ISP", "cached");
    EXPECT_EQ(vpn->currentIp(), "10.1.1.1");
    vpn->setFreshIpMeta("10.2.2.2", "Fresh ISP", "fresh");
    EXPECT_EQ(vpn->currentIsp(), "Fresh ISP");
    vpn->promoteIpMeta();
    vpn->clearFreshIpMeta();
    EXPECT_EQ(vpn->currentIp(), "10.2.2.2");
    EXPECT_EQ(vpn->currentIspKeyword(), "fresh");

    const QDateTime now = QDateTime::fromString("2026-05-01T12:00:00Z", Qt::ISODate);
    // The clock is fixed because the two stamps below lie one second on either side of the limit;
    // a running clock could carry the first one over it.
    Clock::setNowForTests(now);
    // A stamp is fresh while it is less than a day old: 86399 seconds pass, exactly 86400 do not.
    // A date held as text is not accepted as a stamp, even though it could be parsed.
    const QVariantMap entry { { "at", now.addSecs(-86399) }, { "old", now.addSecs(-86400) },
        { "text", "2026-05-01" } };
    EXPECT_TRUE(VpnModel::isFreshStamp(entry, "at"));
    EXPECT_FALSE(VpnModel::isFreshStamp(entry, "old"));
    EXPECT_FALSE(VpnModel::isFreshStamp(entry, "text"));
    EXPECT_FALSE(VpnModel::isFreshStamp(entry, "missing"));
    EXPECT_FALSE(VpnModel::isFreshStamp(std::nullopt, "at"));
    // The fixture does not reset the clock in TearDown, so the test has to do it, or later tests
    // would run at the fixed time.
    Clock::resetForTests();
}

// The global flag reaches the tunnel only when it changes; a reconnecting
// apply takes a running tunnel down and brings it back around it.
TEST_F(VpnModelTest, routingModeIsSentOnceAndReconnectsARunningTunnel)
{
    host->setPollsUntilUp(0);
    run(vpn->applyRoutingMode(true));
    EXPECT_EQ(host->calledMethods(), QStringList { "set_force_routing" }) << "down: nothing to reconnect";
    EXPECT_EQ(host->forceRouting(), "on");
    run(vpn->connect());
    host->clearCalls();
    // The flag is already "on" at the tunnel, so no "set_force_routing" is sent, yet the reconnect
    // that the argument asks for still happens.
    run(vpn->applyRoutingMode(true));
    EXPECT_EQ(host->calledMethods(), (QStringList { "off", "get_status", "on", "get_status" }));
    EXPECT_TRUE(vpn->connected());
    EXPECT_FALSE(vpn->reconnectPending());
    host->clearCalls();
    // Neither a changed flag nor a request to reconnect, so nothing is sent even though the tunnel
    // is up.
    run(vpn->applyRoutingMode(false));
    EXPECT_TRUE(host->calledMethods().isEmpty());
}
