/*
 * Backs the nodes page: NodesPageState handles what surrounds the list, NodeSelectListState turns
 * the shared node model into rows, and flagImageUrl() finds flag pictures for the list and the
 * region card. The list is flat: rebuild() writes a header before the rows that belong to it, each
 * row keeps its parent's index, and shown() follows those indexes to hide what lies under a
 * collapsed header. Node and locale changes rebuild the rows, and a tap hands a row's nodes to the
 * node model. The page's tasks check after each wait that their object still exists.
 */
#include "connection/pages/nodes_page_state.h"

#include "account/user_model.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/counted_popup.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/page/page_tour.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"

#include <QFile>
#include <QJsonObject>

#include <algorithm>

using namespace std::chrono_literals;

std::chrono::milliseconds NodesPageState::configRefreshInterval = 60s;

namespace {

bool isAdmin()
{
    const QPointer<UserModel> user = rootModels().user;
    return user && user->isAdmin();
}

bool isNewUser()
{
    const QPointer<UserModel> user = rootModels().user;
    return user && user->isNewUser();
}

bool groupEmpty(const QMap<QString, RegionGroups> &groups, const QString &type)
{
    // A missing entry and an entry without regions both count as empty, and constFind adds no
    // entry for an unknown type.
    const auto it = groups.constFind(type);
    return it == groups.constEnd() || it->isEmpty();
}

void logEvent(const QString &name, const QVariantMap &parameters)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, parameters);
}

} // namespace

QString flagImageUrl(NodeModel &nodes, const QString &region)
{
    // Masked regions show the brand's alias flag, never the country's own.
    if (RemoteConfig::regionMasking()) {
        const std::optional<QString> alias
            = resolveThemedAssetNow(QStringLiteral("assets/images/alias/{{source}}/flag.png"));
        return alias ? QStringLiteral("qrc:/") + *alias : QString();
    }
    // The model's path is used when that resource exists. Otherwise a path in the stock flag
    // folder falls back to an SVG named after the country, and if that is absent too, the country
    // is noted as failed. A path outside that folder returns empty at once and notes nothing.
    const QString path = nodes.flagAssetPath(region);
    if (QFile::exists(QStringLiteral(":/") + path))
        return QStringLiteral("qrc:/") + path;
    if (!path.startsWith(QStringLiteral("assets/images/flag/")))
        return {};
    const QString country = countryOfRegion(region, true);
    const QString svg = QStringLiteral("assets/images/flags/") + country + QStringLiteral(".svg");
    if (!country.isEmpty() && QFile::exists(QStringLiteral(":/") + svg))
        return QStringLiteral("qrc:/") + svg;
    nodes.failedFlagCountries.insert(country);
    return {};
}

// ---- NodesPageState ----

NodesPageState::NodesPageState(Router *router, std::optional<QString> type, int initialTab, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_type(std::move(type))
    , m_initialTab(initialTab)
{
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        m_popupCount = int(prefs->getInt(QStringLiteral("nodeDiffPopupCount")).value_or(0));
    const RootModels models = rootModels();
    auto onShared = [this] {
        checkChosenCountry();
        Q_EMIT changed();
    };
    if (models.locale)
        connect(models.locale, &LocaleModel::changed, this, onShared);
    if (models.user)
        connect(models.user, &UserModel::changed, this, onShared);
    // Node changes are only passed on; after construction the country check runs on locale and
    // user changes alone.
    if (models.nodes)
        connect(models.nodes, &NodeModel::changed, this, &NodesPageState::changed);
    // The loading bar follows the node list's in-flight mark both ways.
    if (ApiService *api = ServiceRegistry::instance().find<ApiService>())
        connect(api, &ApiService::inFlightChanged, this, [this](const QString &key) {
            if (key == QLatin1String("node_list"))
                Q_EMIT changed();
        });
    // This first call only records the country, as there is no earlier one to differ from, so no
    // load starts here.
    checkChosenCountry();
}

QString NodesPageState::title() const
{
    return translated(QStringLiteral("nodes_title"));
}

QList<NodesTab> NodesPageState::tabs() const
{
    const QPointer<NodeModel> nodes = rootModels().nodes;
    const QString signup = QStringLiteral("free_signup");
    const bool freeSignup
        = freeSignupShown(isNewUser(), isAdmin(), !nodes || groupEmpty(nodes->nodesByType, signup),
            !nodes || groupEmpty(nodes->disabledNodesByType, signup));
    return nodesTabs(isAdmin(), freeSignup,
        [](const QStringList &keys) { return LocaleModel::instance().translateFirst(keys); });
}

QStringList NodesPageState::tabTypes() const
{
    QStringList out;
    for (const NodesTab &tab : tabs())
        out << tab.type;
    return out;
}

QStringList NodesPageState::tabLabels() const
{
    QStringList out;
    for (const NodesTab &tab : tabs())
        out << tab.label;
    return out;
}

bool NodesPageState::countryButtonShown() const
{
    return !countryButtonHidden(
        configValue(QStringLiteral("country_icon_hidden")), NodeModel::chosenCountry(), isAdmin());
}

QString NodesPageState::noticeText() const
{
    return configValue(QStringLiteral("nodes_notice_bar"));
}

bool NodesPageState::loading() const
{
    ApiService *api = ServiceRegistry::instance().find<ApiService>();
    return api && api->inFlight().value(QStringLiteral("node_list"));
}

QCoro::Task<> NodesPageState::startTask()
{
    const ResumeGuard self(this);
    RemoteConfig::FetchOptions options;
    options.interval = configRefreshInterval;
    // The configuration is fetched before the nodes are loaded, and the tour comes last, when both
    // waits are over.
    co_await RemoteConfig::fetchRemoteConfig(options);
    if (!self)
        co_return;
    if (QPointer<NodeModel> nodes = rootModels().nodes) {
        co_await nodes->loadNodes();
        if (!self)
            co_return;
    }
    showPageTour(QStringLiteral("nodes"));
}

void NodesPageState::start()
{
    spawnGuarded(startTask());
}

QCoro::Task<> NodesPageState::onTabTapped(int index)
{
    // Index 2 is the vip tab in the fixed order of nodesTabs(). The popup stops once the count
    // reaches the configured limit.
    if (index != 2 || m_popupCount >= RemoteConfig::popupDisplayLimit())
        co_return;
    const ResumeGuard self(this);
    // Built before the wait: temporaries inside a co_await expression do not live long enough here.
    CountedPopup popup;
    popup.headerView = QStringLiteral("AccentDialogIcon");
    popup.title = translated(QStringLiteral("regular_vs_vip_title"));
    popup.titleColor = currentTheme()->accentColor();
    popup.message = translated(QStringLiteral("regular_vs_vip_body"));
    popup.dismissLabel = translated(QStringLiteral("popup_dismiss"));
    popup.notShowAgain = m_notShowAgain;
    const PopupAnswer answer = co_await showCountedPopup(std::move(popup));
    if (!self)
        co_return;
    if (answer.notShowAgain)
        m_notShowAgain = *answer.notShowAgain;
    // Declining further popups stores the limit itself, so the test at the top ends the next tap
    // early under the same limit. With a limit of 3 and a count of 0, declining gives 3 and a
    // plain dismissal gives 1.
    m_popupCount = m_notShowAgain ? RemoteConfig::popupDisplayLimit() : m_popupCount + 1;
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        co_await prefs->setInt(QStringLiteral("nodeDiffPopupCount"), m_popupCount);
    if (!self)
        co_return;
    if (self)
        Q_EMIT changed();
}

void NodesPageState::tapTab(int index)
{
    spawnGuarded(onTabTapped(index));
}

void NodesPageState::openNotice()
{
    LinkOptions options;
    options.context = m_router;
    options.type = QStringLiteral("launch_url_nodes_notice_bar");
    spawnGuarded(openLink(configValue(QStringLiteral("nodes_notice_bar_link")), options));
}

QString NodesPageState::countryMessage() const
{
    const QString key = QStringLiteral("country_location_")
        + (NodeModel::chosenCountry().isEmpty() ? QStringLiteral("empty_") : QString())
        + QStringLiteral("msg");
    return countryMessageRichText(
        LocaleModel::instance().translateFirst({ key, QStringLiteral("country_location_msg") }),
        countryDisplayName());
}

void NodesPageState::openCountryDialog()
{
    spawnGuarded(countryDialogTask());
}

QCoro::Task<> NodesPageState::countryDialogTask()
{
    const ResumeGuard self(this);
    auto *state = new AppDialogState;
    state->setTitle(translated(QStringLiteral("country_title")));
    state->setContentRichText(countryMessage());
    state->setConfirmLabel(translated(QStringLiteral("country_settings")));
    state->setShowCancel(true);
    const QVariant answer = co_await DialogHost::instance().show(QStringLiteral("AppDialog"), state);
    if (!self)
        co_return;
    // The type is tested first because QVariant::toBool() also turns nonzero numbers and many
    // strings into true; only a real boolean true opens the country page.
    if (answer.metaType() == QMetaType::fromType<bool>() && answer.toBool())
        openRoute(QStringLiteral("country"), rootRouteContext());
}

void NodesPageState::checkChosenCountry()
{
    const QString current = NodeModel::chosenCountry();
    // A reload needs an earlier country and a different current one, so repeated signals with the
    // same country start nothing.
    if (m_lastChosenCountry && *m_lastChosenCountry != current) {
        if (QPointer<NodeModel> nodes = rootModels().nodes)
            spawnGuarded(nodes->loadNodes());
    }
    m_lastChosenCountry = current;
}

// ---- NodeSelectListState ----

NodeSelectListState::NodeSelectListState(QObject *parent)
    : QAbstractListModel(parent)
{
    const RootModels models = rootModels();
    if (models.nodes)
        m_nodesConnection = connect(models.nodes, &NodeModel::changed, this, [this] { rebuild(); });
    if (models.locale)
        m_localeConnection = connect(models.locale, &LocaleModel::changed, this, [this] { rebuild(); });
}

void NodeSelectListState::setType(const QString &type)
{
    // Setting the same type again must not rebuild the list, as that would close headers opened by
    // hand.
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT typeChanged();
    rebuild();
}

QString NodeSelectListState::regionDisplayName(
    const NodeModel &nodes, const QString &region, const QString &language)
{
    const QString country = countryOfRegion(region);
    const QMap<QString, QString> names = nodes.regionNames.value(language);
    // Names from the node list win over translations, and within each source the region wins over
    // its country. So a node-list name for the country beats a translation of the region itself;
    // the raw code is the last resort.
    for (const QString &code : { region, country })
        if (names.contains(code))
            return names.value(code);
    const LocaleModel &locale = LocaleModel::instance();
    for (const QString &code : { region, country })
        if (locale.hasTranslation(code, language))
            return locale.translate(code);
    return region;
}

// Builds all rows from scratch for m_type: it collects and sorts the regions, groups them by
// country, numbers them when masking is on, then writes the common section and, for
// administrators, a second one that lists single nodes. Headers opened by hand lose that state,
// since expansion is derived from the selection alone. A model passed in is used in place of the
// shared one.
void NodeSelectListState::rebuild(NodeModel *nodesOption)
{
    QPointer<NodeModel> nodes = nodesOption ? nodesOption : rootModels().nodes.data();
    // m_rows may change only between beginResetModel() and endResetModel(), so the early return
    // below has to close the reset too.
    beginResetModel();
    m_rows.clear();
    if (!nodes || m_type.isEmpty()) {
        endResetModel();
        Q_EMIT rowsRebuilt();
        return;
    }
    const bool admin = isAdmin();
    const bool masking = RemoteConfig::regionMasking();
    const QString language = LocaleModel::instance().language();
    // The two references below need something to bind to when the type has no entry; a static
    // empty value outlives them.
    static const RegionGroups none;
    const auto enabledIt = nodes->nodesByType.constFind(m_type);
    const RegionGroups &enabled = enabledIt == nodes->nodesByType.constEnd() ? none : *enabledIt;
    const auto disabledIt = nodes->disabledNodesByType.constFind(m_type);
    const RegionGroups &disabled = disabledIt == nodes->disabledNodesByType.constEnd() ? none : *disabledIt;

    QStringList regions = enabled.regions();
    // Disabled regions join only for administrators, and one that also has enabled nodes is not
    // listed twice.
    if (admin)
        for (const QString &region : disabled.regions())
            if (!regions.contains(region))
                regions << region;
    // compareRegions() treats regions without a weight as equal, so the sort has to be stable to
    // keep them in their incoming order.
    std::stable_sort(regions.begin(), regions.end(),
        [&](const QString &a, const QString &b) { return compareRegions(a, b, nodes->regionWeights); });
    const CountryGroups groups = groupRegionsByCountry(regions);

    QMap<QString, QString> masked;
    if (masking) {
        // The numbers come from the full group list, before countries without enabled nodes are
        // skipped, so an administrator can see gaps in the first section.
        // NodeChooserCardState::centreText() reads them back from the model.
        masked = maskedIndexes(groups);
        nodes->maskedRegionIndex.insert(m_type, masked);
        // The stored value covers all types at once, so the whole map is written and not just this
        // type's entry.
        QJsonObject all;
        for (auto it = nodes->maskedRegionIndex.cbegin(); it != nodes->maskedRegionIndex.cend(); ++it) {
            QJsonObject entry;
            for (auto inner = it->cbegin(); inner != it->cend(); ++inner)
                entry.insert(inner.key(), inner.value());
            all.insert(it.key(), entry);
        }
        nodes->writeSecure(QStringLiteral("maskedNoded"), encodeJson(all));
    }

    const std::optional<NodeSelection> &selection = nodes->selection;
    const bool typeSelected = selection && selection->type == m_type;
    auto maskedName = [&](const QString &code) {
        return translated(
            QStringLiteral("node_region_masking_name"), { { QStringLiteral("index"), masked.value(code) } });
    };
    auto enabledOf = [&](const QString &region) {
        const QList<NodePtr> *list = enabled.find(region);
        return list ? *list : QList<NodePtr>();
    };
    auto countryTitle = [&](const QString &country) {
        if (masking)
            return maskedName(country);
        const QMap<QString, QString> names = nodes->regionNames.value(language);
        if (names.contains(country))
            return names.value(country);
        if (LocaleModel::instance().hasTranslation(country, language))
            return translated(country);
        return country;
    };
    // The common base for region and node rows. parent is an index into m_rows, or -1 at the top
    // level; nodes holds the region's enabled nodes only, which tap() passes on.
    auto regionRow = [&](const QString &region, int depth, int parent) {
        NodeListRow row;
        row.kind = QStringLiteral("region");
        row.depth = depth;
        row.parent = parent;
        row.region = region;
        row.title = masking ? maskedName(region) : regionDisplayName(*nodes, region, language);
        row.flag = flagImageUrl(*nodes, region);
        row.selected = typeSelected && selection->region == region;
        row.nodes = enabledOf(region);
        return row;
    };

    for (const auto &[country, countryRegions] : groups) {
        const bool anyEnabled = std::any_of(countryRegions.cbegin(), countryRegions.cend(),
            [&](const QString &region) { return !enabledOf(region).isEmpty(); });
        if (!anyEnabled)
            continue;
        // A country with a single region gets no header, and its region sits at the top level.
        // Disabled regions count here, so for an administrator one enabled and one disabled region
        // still produce a header.
        if (countryRegions.size() == 1) {
            m_rows << regionRow(countryRegions.first(), 0, -1);
            continue;
        }
        NodeListRow head;
        head.kind = QStringLiteral("country");
        head.title = countryTitle(country);
        head.flag = flagImageUrl(*nodes, country);
        head.expanded = typeSelected && countryOfRegion(selection->region) == country;
        // Taken before the append, so it is the index the header is about to get. It stays valid
        // because rows are only added at the end until the next reset.
        const int headIndex = int(m_rows.size());
        m_rows << head;
        for (const QString &region : countryRegions)
            if (!enabledOf(region).isEmpty())
                m_rows << regionRow(region, 1, headIndex);
    }

    if (admin) {
        NodeListRow divider;
        divider.kind = QStringLiteral("divider");
        m_rows << divider;
        auto nodeRows = [&](const QString &region, int depth, int parent) {
            QList<NodePtr> all = enabledOf(region);
            if (const QList<NodePtr> *off = disabled.find(region))
                all << *off;
            for (const NodePtr &node : all) {
                // Starts as a region row and then overrides what differs: among others the kind,
                // the selection narrowed to one node's id, and a node list of just this node, so a
                // tap selects it alone.
                NodeListRow row = regionRow(region, depth, parent);
                row.kind = QStringLiteral("node");
                const bool selected = typeSelected && selection->region == region && selection->selected
                    && selection->selected->id == node->id;
                row.selected = selected;
                row.nodeId = node->id.value_or(QString());
                row.title = masking ? maskedName(region) : nodeRowTitle(*node);
                row.colour = nodeRowColour(*node, selected);
                row.subtitle = nodeSubtitleLines(*node);
                row.nodes = { node };
                m_rows << row;
            }
        };
        // Here each country gets a header, even with one region, whose nodes then hang directly
        // below at depth 1. With several regions a region header comes in between and the nodes
        // move to depth 2.
        for (const auto &[country, countryRegions] : groups) {
            NodeListRow head;
            head.kind = QStringLiteral("adminCountry");
            head.flag = flagImageUrl(*nodes, country);
            head.expanded = typeSelected && countryOfRegion(selection->region) == country;
            const int headIndex = int(m_rows.size());
            if (countryRegions.size() == 1) {
                head.title = regionDisplayName(*nodes, countryRegions.first(), language);
                m_rows << head;
                nodeRows(countryRegions.first(), 1, headIndex);
                continue;
            }
            head.title = countryTitle(country);
            m_rows << head;
            for (const QString &region : countryRegions) {
                NodeListRow sub;
                sub.kind = QStringLiteral("adminRegion");
                sub.depth = 1;
                sub.parent = headIndex;
                sub.region = region;
                sub.title = regionDisplayName(*nodes, region, language);
                // head.expanded is true only when there is a selection, so the dereference after
                // it needs no test of its own.
                sub.expanded = head.expanded && selection->region == region;
                const int subIndex = int(m_rows.size());
                m_rows << sub;
                nodeRows(region, 2, subIndex);
            }
        }
    }
    endResetModel();
    // Sent after the reset is closed, so a listener reads the finished rows.
    Q_EMIT rowsRebuilt();
}

bool NodeSelectListState::shown(int row) const
{
    // A node at depth 2 shows only when both its region and its country are open; the row's own
    // expanded flag plays no part. The walk ends because a parent is written before its children
    // and so has a smaller index. The caller must pass a row in range.
    for (int parent = m_rows.at(row).parent; parent >= 0; parent = m_rows.at(parent).parent)
        if (!m_rows.at(parent).expanded)
            return false;
    return true;
}

int NodeSelectListState::rowCount(const QModelIndex &parent) const
{
    // To the view this is a flat list, so a valid parent has no children; nesting exists only in
    // the depth and parent of the rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NodeSelectListState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NodeListRow &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return row.kind;
    case DepthRole:
        return row.depth;
    case TitleRole:
        return row.title;
    case FlagRole:
        return row.flag;
    case RegionRole:
        return row.region;
    case SelectedRole:
        return row.selected;
    case ExpandedRole:
        return row.expanded;
    case ShownRole:
        return shown(index.row());
    case ColourRole:
        return row.colour;
    case SubtitleRole:
        return row.subtitle;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeSelectListState::roleNames() const
{
    return { { KindRole, "kind" }, { DepthRole, "depth" }, { TitleRole, "title" }, { FlagRole, "flag" },
        { RegionRole, "region" }, { SelectedRole, "selected" }, { ExpandedRole, "expanded" },
        { ShownRole, "shown" }, { ColourRole, "colour" }, { SubtitleRole, "subtitle" } };
}

void NodeSelectListState::toggle(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].expanded = !m_rows[row].expanded;
    // A header's descendants all come after it, so the signal runs from this row to the last one.
    // ShownRole is included because their visibility follows the header; inner headers keep their
    // own state while hidden.
    Q_EMIT dataChanged(index(row), index(int(m_rows.size()) - 1), { ExpandedRole, ShownRole });
}

void NodeSelectListState::tap(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const NodeListRow &target = m_rows.at(row);
    // Only region and node rows select; a tap on a header folds or unfolds it. A region row
    // carries all its enabled nodes, a node row just its own.
    if (target.kind != QLatin1String("region") && target.kind != QLatin1String("node")) {
        toggle(row);
        return;
    }
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (!nodes)
        return;
    spawnGuarded(nodes->selectRegion(m_type, target.region, target.nodes));
    logEvent(QStringLiteral("node_select"),
        { { QStringLiteral("type"), m_type }, { QStringLiteral("region"), target.region } });
}
