/*
 * Chooses a server of a region by letting its nodes race. selectRegion checks the user's tier,
 * takes the tunnel down and starts the tests; addToBucket holds each answering node back for its
 * delay plus any ISP penalty, then files it in one of four buckets. A repeating timer runs
 * pickStep, which applies a node from the first filled bucket, and successStep or noServerStep
 * ends the run. The steps share one RegionRun, whose active pickTimer means the choice is still
 * open.
 */
#include "connection/region_choice.h"

#include "api/config_consts.h"
#include "core/first_of.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "platform/guarded_zone.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <array>

TierVerdict checkTier(const QString &type, const std::optional<QString> &userType, bool isAdmin)
{
    if (type == QLatin1String("free") || type == QLatin1String("free_signup") || isAdmin)
        return TierVerdict::Allowed;
    // An unknown user type stops here, which makes the dereference below valid. A "free" user gets
    // UpsellVip for "regular" but UpsellSvip for "vip".
    if (!userType || (type == QLatin1String("regular") && *userType == QLatin1String("free")))
        return TierVerdict::UpsellVip;
    if (type == QLatin1String("vip") && *userType != QLatin1String("vip"))
        return TierVerdict::UpsellSvip;
    return TierVerdict::Allowed;
}

bool ispMatches(const IspContext &isp, const Node &node)
{
    // hasKeyword keeps an empty keyword from matching, since every text contains the empty one.
    return isp.hasKeyword && node.isp && node.isp->contains(isp.keyword);
}

IspContext ispContextOf(const QString &keyword, const QList<NodePtr> &nodes, const QString &penaltyText)
{
    IspContext isp;
    isp.keyword = keyword;
    // Must be set before the loop, as ispMatches reads it.
    isp.hasKeyword = !keyword.isEmpty();
    for (const NodePtr &node : nodes)
        isp.anyIspMatch |= node && ispMatches(isp, *node);
    isp.penalty = integerOfText(penaltyText).value_or(2000);
    return isp;
}

// Lower buckets are picked first. A matching node with 80 ms lands in 2 and a non-matching one
// with 40 ms in 3; a delay below 1 gives 0 or 1.
int bucketOf(bool ispMatch, qint64 delay)
{
    if (delay < 1)
        return ispMatch ? 0 : 1;
    return ispMatch ? 2 : 3;
}

// The penalty applies only when some node of the region matches; otherwise it would slow all nodes
// alike.
qint64 mismatchOf(const IspContext &isp, bool ispMatch)
{
    return !ispMatch && isp.anyIspMatch ? isp.penalty : 0;
}

// The state of one region choice.
struct NodeModel::RegionRun
{
    QString type;
    QString region;
    QList<NodePtr> nodes;
    bool silent = false;
    bool wasConnected = false;
    // Set while a node is being applied; other ticks wait for it, so two nodes are not applied at
    // once.
    bool applying = false;
    // Nodes still waiting in addToBucket; "no server" is not declared before this is zero.
    int pendingAdds = 0;
    bool finished = false; // every test has ended
    std::array<QList<NodePtr>, 4> buckets;
    IspContext isp;
    QTimer pickTimer;
};

QCoro::Task<> NodeModel::addToBucket(std::shared_ptr<RegionRun> run, NodePtr node)
{
    const bool match = ispMatches(run->isp, *node);
    const qint64 delay = node->delayMs.value_or(0);
    const int bucket = bucketOf(match, delay);
    const qint64 mismatch = mismatchOf(run->isp, match);
    node->mismatchMs = mismatch >= 1 ? std::optional<qint64>(mismatch) : std::nullopt;
    if (delay + mismatch < 1) {
        run->buckets[bucket] << node;
        co_return;
    }
    QPointer<NodeModel> self(this);
    ++run->pendingAdds;
    // The wait makes nodes arrive in order of merit: with a penalty of 2000, a match at 120 ms is
    // filed after 120 ms, a non-match at 40 ms after 2040 ms.
    co_await pauseUnlessGone(this, std::chrono::milliseconds(delay + mismatch));
    run->buckets[bucket] << node;
    // The node stays counted as pending for a while after filing, which gives a tick time to pick
    // it before the run can end without a server.
    if (self)
        co_await pauseUnlessGone(this, m_choiceTiming.bucketHold);
    --run->pendingAdds;
}

QCoro::Task<> NodeModel::pickStep(std::shared_ptr<RegionRun> run)
{
    QPointer<NodeModel> self(this);
    while (run->applying) {
        co_await pauseUnlessGone(this, m_choiceTiming.applyingPoll);
        if (!self)
            co_return;
    }
    // A silent run gives way once the user starts a test or a selection exists.
    if (run->silent && (regionTestRunning || selection)) {
        run->pickTimer.stop();
        silentSelectRunning = false;
        run->applying = false;
        co_return;
    }
    // Tested again because a cancel or another tick may have ended the run during the wait above.
    if (run->pickTimer.isActive()) {
        for (QList<NodePtr> &bucket : run->buckets) {
            if (bucket.isEmpty())
                continue;
            run->applying = true;
            // m_pickIndex must return an index below the size it is given.
            const NodePtr node = bucket.at(m_pickIndex(int(bucket.size())));
            const bool applied = co_await applySelectedNode(run->type, run->region, node);
            if (!self)
                co_return;
            // A node that failed stays in its bucket, so a later tick can try it again unless the
            // check below ends the run.
            if (!applied || !run->pickTimer.isActive())
                run->applying = false;
            else
                co_await successStep(run);
            break;
        }
    }
    if (self && run->pickTimer.isActive() && run->finished && run->pendingAdds < 1)
        spawnGuarded(noServerStep(run));
}

QCoro::Task<> NodeModel::successStep(std::shared_ptr<RegionRun> run)
{
    QPointer<NodeModel> self(this);
    // Stopped before applying is cleared, so ticks waiting on that flag find the run closed.
    run->pickTimer.stop();
    silentSelectRunning = false;
    run->applying = false;
    regionTestRunning = false;
    if (m_vpn && !m_vpn->connected() && run->wasConnected) {
        if (m_userView.refreshUser) {
            const NodePtr node = selection ? selection->selected : NodePtr();
            std::optional<QString> option;
            if (node && node->type)
                option = node->name.value_or(QString()) + QLatin1Char('|') + *node->type;
            m_userView.refreshUser(option);
        }
        co_await m_vpn->connect(true);
        if (!self)
            co_return;
        if (m_choiceUi.updateTrayMenu)
            m_choiceUi.updateTrayMenu();
    }
    if (m_choiceUi.dismissOverlay) {
        const bool silent = run->silent;
        // Copied so that the dismissal callback needs neither this coroutine nor the model when it
        // runs.
        auto mounted = m_choiceUi.contextMounted;
        auto pop = m_choiceUi.popPage;
        m_choiceUi.dismissOverlay([silent, mounted, pop] {
            if (!silent && (!mounted || mounted()) && pop)
                pop();
        });
    }
}

QCoro::Task<> NodeModel::noServerStep(std::shared_ptr<RegionRun> run)
{
    run->pickTimer.stop();
    silentSelectRunning = false;
    spawnGuarded(clearSelection());
    run->applying = false;
    regionTestRunning = false;
    // This step does not reconnect the tunnel that selectRegion took down; it only notifies the
    // listeners.
    if (run->wasConnected && m_vpn)
        m_vpn->notifyListeners();
    if (m_choiceUi.dismissOverlay)
        m_choiceUi.dismissOverlay({});
    if (!run->silent && (!m_choiceUi.contextMounted || m_choiceUi.contextMounted())) {
        QJsonArray names, hosts;
        for (const NodePtr &node : run->nodes) {
            names << nullableText(node->name);
            hosts << nullableText(node->host);
        }
        sendRemoteLog(QStringLiteral("node_error_region"),
            QJsonObject { { QStringLiteral("region"), run->region },
                { QStringLiteral("message"),
                    QStringLiteral("No server in the region: ") + run->type + QStringLiteral(" - ")
                        + run->region },
                { QStringLiteral("node_name"), names }, { QStringLiteral("node_host"), hosts } });
        if (m_choiceUi.showNoServer)
            m_choiceUi.showNoServer();
    }
    co_return;
}

QCoro::Task<> NodeModel::selectRegion(QString type, QString region, QList<NodePtr> nodes, bool silent)
{
    // Silent calls are refused here too while a user's choice is running.
    if (regionTestRunning)
        co_return;
    QPointer<NodeModel> self(this);
    const std::optional<QString> userType = m_userView.userType ? m_userView.userType() : std::nullopt;
    const bool isAdmin = m_userView.hasRole && m_userView.hasRole(QStringLiteral("admin"));
    const TierVerdict verdict = checkTier(type, userType, isAdmin);
    if (verdict != TierVerdict::Allowed) {
        if (!silent && m_choiceUi.showUpsell) {
            const bool vip = verdict == TierVerdict::UpsellVip;
            const QVariant result
                = co_await m_choiceUi.showUpsell(vip ? QStringLiteral("vip") : QStringLiteral("svip"),
                    userType.value_or(QStringLiteral("free")));
            if (self && m_choiceUi.openUpsellTarget)
                m_choiceUi.openUpsellTarget(result,
                    vip ? QVariantMap() : QVariantMap { { QStringLiteral("type"), QStringLiteral("vip") } });
        }
        co_return;
    }
    if (silent) {
        silentSelectRunning = true;
    } else {
        regionTestRunning = true;
        silentSelectRunning = false;
    }

    auto run = std::make_shared<RegionRun>();
    run->type = type;
    run->region = region;
    run->nodes = nodes;
    run->silent = silent;
    run->pickTimer.setInterval(m_choiceTiming.pickInterval);

    if (!silent && m_choiceUi.showOverlay) {
        const QString message
            = m_choiceUi.translate ? m_choiceUi.translate(QStringLiteral("region_select")) : QString();
        const QString dismiss
            = m_choiceUi.translate ? m_choiceUi.translate(QStringLiteral("cancel_node_test")) : QString();
        // A weak pointer, so the overlay does not keep a finished run alive. Dismissing the
        // overlay cancels by stopping the timer; tests already started go on, but nothing picks
        // their nodes.
        std::weak_ptr<RegionRun> weak = run;
        m_choiceUi.showOverlay(message, dismiss, [self, weak] {
            if (const auto r = weak.lock()) {
                r->pickTimer.stop();
                r->applying = false;
            }
            if (self)
                self->regionTestRunning = false;
        });
    }

    // Read before the disconnect, since successStep uses it to decide on reconnecting.
    run->wasConnected = m_vpn && m_vpn->connected();
    if (run->wasConnected) {
        co_await m_vpn->disconnect(false);
        if (!self)
            co_return;
    }
    if (m_ipLookups.ensureIsp) {
        // A failed look-up leaves the keyword as it was.
        try {
            co_await m_ipLookups.ensureIsp();
        } catch (...) { }
        if (!self)
            co_return;
    }
    // Built after ensureIsp, to use a fresh keyword, and before the tests, whose answers are
    // ranked by it.
    run->isp = ispContextOf(m_vpn ? m_vpn->currentIspKeyword() : QString(), nodes,
        configValue(QStringLiteral("isp_mismatch_delay"), QStringLiteral("2000")));

    std::vector<QCoro::Task<bool>> tests;
    for (const NodePtr &node : nodes) {
        // QCoro tasks start when created, so the tests overlap and the loop below only collects
        // their ends.
        tests.push_back(testNode(
            *this, node,
            [self, run](NodePtr answered) {
                if (self)
                    spawnGuarded(self->addToBucket(run, answered));
            },
            {}, true));
    }
    // The run owns the timer, so a strong pointer in its handler would form a cycle and leak both.
    QObject::connect(&run->pickTimer, &QTimer::timeout, this, [self, weak = std::weak_ptr<RegionRun>(run)] {
        if (const auto r = weak.lock(); r && self)
            spawnGuarded(self->pickStep(r));
    });
    run->pickTimer.start();
    for (auto &test : tests) {
        try {
            co_await std::move(test);
        } catch (...) { }
        if (!self)
            co_return;
    }
    run->finished = true;

    int grace = m_choiceTiming.grace;
    while (run->pickTimer.isActive() && grace >= 0) {
        // Grace runs down only while no node is pending. With a grace of 3 the loop makes four
        // quiet rounds before giving up its watch.
        if (run->pendingAdds < 1)
            --grace;
        co_await pauseUnlessGone(this, m_choiceTiming.settleStep);
        if (!self)
            co_return;
    }
    // A timer still running goes on with the run kept alive by its handler.
    if (run->pickTimer.isActive())
        m_lingeringRuns << run;
    // The list holds the strong reference a lingering run needs, as the timer's handler has only a
    // weak one. Stopped runs leave it here, when a later choice gets this far.
    m_lingeringRuns.removeIf([](const std::shared_ptr<RegionRun> &r) { return !r->pickTimer.isActive(); });
}
