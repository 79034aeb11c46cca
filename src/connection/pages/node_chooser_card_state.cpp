/*
 * Drives the home page's region card, reading the shared node, user, access and locale models on
 * demand rather than keeping copies. A change in one of them runs rebuild(), which may clear an
 * outdated selection or start silentPick(), and then emits changed so the view reads its
 * properties again. Several getters rest on hasRegion(): once it is true, the node model and its
 * selection can be used without further checks. The pick's progress lives in m_autoPickState,
 * which rebuild() and silentPick() both write.
 */
#include "connection/pages/node_chooser_card_state.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/remote_config.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "connection/pages/nodes_page_state.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"

#include <QFile>
#include <QTimer>

namespace {

bool groupEmpty(const QMap<QString, RegionGroups> &groups, const QString &type)
{
    const auto it = groups.constFind(type);
    return it == groups.constEnd() || it->isEmpty();
}

} // namespace

NodeChooserCardState::NodeChooserCardState(QObject *parent)
    : QObject(parent)
{
    const RootModels models = rootModels();
    auto onShared = [this] { rebuild(); };
    if (models.nodes)
        connect(models.nodes, &NodeModel::changed, this, onShared);
    if (models.user)
        connect(models.user, &UserModel::changed, this, onShared);
    if (models.access)
        connect(models.access, &AccessModel::changed, this, onShared);
    if (models.locale)
        connect(models.locale, &LocaleModel::changed, this, onShared);
}

void NodeChooserCardState::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    Q_EMIT changed();
}

void NodeChooserCardState::rebuild()
{
    // If a model emits changed while this build runs, for instance through the pick started below,
    // the nested call stops here and the outer call's final signal covers it.
    if (m_inBuild)
        return;
    m_inBuild = true;
    const RootModels models = rootModels();
    QPointer<NodeModel> nodes = models.nodes;
    QPointer<UserModel> user = models.user;
    if (nodes && user) {
        const bool admin = user->isAdmin();
        // A free-signup choice outlives the new-user days only for administrators.
        if (nodes->selection && nodes->selection->type == QLatin1String("free_signup") && !user->isNewUser()
            && user->user() && !admin) {
            // Deferred to the event loop so the selection is not cleared in the middle of this
            // build; with the model as context, the call is dropped if the model is destroyed
            // first.
            QTimer::singleShot(0, nodes, [nodes] {
                if (nodes)
                    spawnGuarded(nodes->clearSelection());
            });
        }
        const bool entitled = models.access && !models.access->enabledAccess.isEmpty();
        // The state must be empty, so a finished pick, held as false, is not repeated; the resets
        // below let a later rebuild try again.
        if (user->isNewUser() && !nodes->selection && !m_autoPickState && entitled
            && !nodes->regionTestRunning) {
            m_autoPickState = true;
            const QString signup = QStringLiteral("free_signup");
            const bool useSignup = !groupEmpty(nodes->nodesByType, signup)
                || (admin && !groupEmpty(nodes->disabledNodesByType, signup));
            const QString type = useSignup ? signup : QStringLiteral("free");
            RegionGroups candidates = nodes->nodesByType.value(type);
            // Disabled nodes are appended after the enabled ones of their region, so the first
            // node is a disabled one only where the region has no enabled node.
            if (admin) {
                const RegionGroups off = nodes->disabledNodesByType.value(type);
                for (const QString &region : off.regions())
                    candidates[region] << *off.find(region);
            }
            if (candidates.isEmpty()) {
                m_autoPickState.reset();
            } else {
                const QString region = candidates.regions().first();
                const QList<NodePtr> list = *candidates.find(region);
                // Only the first node is checked: an empty list, a missing address or one without
                // a dot, such as a plain IPv6 address, clears the state, so no pick counts as
                // tried.
                if (list.isEmpty() || !list.first()->ip || !list.first()->ip->contains(QLatin1Char('.')))
                    m_autoPickState.reset();
                else
                    spawnGuarded(silentPick(type, region, list));
            }
        }
        // After a sign-out the next sign-in can get a silent pick again.
        if (m_autoPickState && !user->isSignedIn())
            m_autoPickState.reset();
    }
    m_inBuild = false;
    Q_EMIT changed();
}

// The arguments are taken by value because the coroutine's frame must own them while it is
// suspended. With no node model it goes straight on to marking the pick finished.
QCoro::Task<> NodeChooserCardState::silentPick(QString type, QString region, QList<NodePtr> list)
{
    const ResumeGuard self(this);
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (nodes)
        co_await nodes->selectRegion(type, region, list, true);
    // The card may be gone by the time the selection ends, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_autoPickState = false;
    rebuild();
}

bool NodeChooserCardState::hasRegion() const
{
    QPointer<NodeModel> nodes = rootModels().nodes;
    return nodes && nodes->selection && !nodes->selection->region.isEmpty();
}

QString NodeChooserCardState::avatar() const
{
    // A chosen region wins over a running test, so the flag stays while nodes are tested.
    if (hasRegion())
        return QStringLiteral("flag");
    QPointer<NodeModel> nodes = rootModels().nodes;
    const bool running = m_autoPickState.value_or(false)
        || (nodes && (nodes->silentSelectRunning || nodes->regionTestRunning));
    return running ? QStringLiteral("spinner") : QStringLiteral("icon");
}

QString NodeChooserCardState::flag() const
{
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (!hasRegion())
        return {};
    return flagImageUrl(*nodes, countryOfRegion(nodes->selection->region));
}

void NodeChooserCardState::flagFailed()
{
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (!hasRegion())
        return;
    nodes->failedFlagCountries.insert(countryOfRegion(nodes->selection->region, true));
    Q_EMIT changed();
}

QString NodeChooserCardState::centreText() const
{
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (hasRegion()) {
        const NodeSelection &selection = *nodes->selection;
        // NodeSelectListState::rebuild() stores the index for each type it builds; a region it has
        // not numbered gives an empty index.
        if (RemoteConfig::regionMasking())
            return translated(QStringLiteral("node_region_masking_name"),
                { { QStringLiteral("index"),
                    nodes->maskedRegionIndex.value(selection.type).value(selection.region) } });
        return NodeSelectListState::regionDisplayName(
            *nodes, selection.region, LocaleModel::instance().language());
    }
    return avatar() == QLatin1String("spinner") ? translated(QStringLiteral("region_select"))
                                                : translated(QStringLiteral("not_selected"));
}

QString NodeChooserCardState::badgeKind() const
{
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (!hasRegion() || nodes->selection->type.isEmpty())
        return {};
    const QString &type = nodes->selection->type;
    if (type == QLatin1String("regular") || type == QLatin1String("vip"))
        return type;
    // Every type besides regular and vip, free_signup included, shows the free badge.
    return QStringLiteral("free");
}

QString NodeChooserCardState::badgeLabel() const
{
    const QString kind = badgeKind();
    // The labels run one step off the types: regular reads node_vip and vip reads node_svip, as on
    // the tabs from nodesTabs().
    if (kind == QLatin1String("regular"))
        return translated(QStringLiteral("node_vip"));
    if (kind == QLatin1String("vip"))
        return translated(QStringLiteral("node_svip"));
    return kind.isEmpty() ? QString() : translated(QStringLiteral("node_free"));
}

QStringList NodeChooserCardState::adminLines() const
{
    const RootModels models = rootModels();
    if (!models.user || !models.user->isAdmin() || !models.nodes || !models.nodes->selection
        || !models.nodes->selection->selected)
        return {};
    const Node &node = *models.nodes->selection->selected;
    QStringList lines;
    if (node.name && !node.name->isEmpty())
        lines << *node.name;
    if (node.provider && !node.provider->isEmpty())
        lines << *node.provider;
    if (node.isp && !node.isp->isEmpty())
        lines << node.isp->join(QStringLiteral(", "));
    return lines;
}

bool NodeChooserCardState::adminLinesRed() const
{
    QPointer<NodeModel> nodes = rootModels().nodes;
    return nodes && nodes->selection && nodes->selection->selected && nodes->selection->selected->disabled;
}

void NodeChooserCardState::tap()
{
    const RootModels models = rootModels();
    // The selection's type comes first, then the user's own; with neither, the page receives an
    // empty type.
    QString type;
    if (models.nodes && models.nodes->selection)
        type = models.nodes->selection->type;
    else if (models.user && models.user->user())
        type = models.user->user()->type;
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("type"), type } };
    options.go = true;
    openRoute(QStringLiteral("nodes"), rootRouteContext(), options);
}
