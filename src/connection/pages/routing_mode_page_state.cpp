/*
 * Presents the routing mode table as list rows and carries a tap on a row through to the VPN
 * model. The constructor loads the stored split rules first, then creates the split-rules child,
 * then calls rebuild(), which fills the rows and hands that child its mode key. The selected mode
 * is not kept here: modeKey() asks the model, so a change of mode ends in a rebuild that makes
 * views read again. The read-more check and the popup are coroutines that can outlast the page, so
 * they test a guard after waiting.
 */
#include "connection/pages/routing_mode_page_state.h"

#include "api/config_consts.h"
#include "api/remote_config.h"
#include "connection/pages/nodes_page_state.h"
#include "connection/pages/split_rules_page_state.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "shell/dialogs/counted_popup.h"

namespace {

void logEvent(const QString &name, const QVariantMap &parameters)
{
    // Without a registered analytics service the event is dropped and the mode change goes on.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, parameters);
}

const QString kReadMoreLink = QStringLiteral("routing_mode_read_more_link");

std::optional<QString> readMoreLink()
{
    if (!ConfigConsts::contains(kReadMoreLink))
        return std::nullopt;
    return configValue(kReadMoreLink);
}

} // namespace

RoutingModePageState::RoutingModePageState(VpnModel *vpn, QObject *parent)
    : QAbstractListModel(parent)
    , m_vpn(vpn ? vpn : ServiceRegistry::instance().find<VpnModel>())
{
    // Must come before rebuild(), which may create a rule editor that reads these rules.
    setRouteRulesByMode(loadSplitRouteRules());
    // rebuild() uses this pointer without a null check, so the child has to exist before the first
    // call.
    m_splitRules = new SplitRulesPageState(m_vpn, this);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &RoutingModePageState::rebuild);
    rebuild();
    spawnGuarded(checkReadMore());
}

QCoro::Task<> RoutingModePageState::checkReadMore()
{
    // The page may be destroyed while the link is checked, so members are touched only after the
    // guard is tested. Until the answer arrives readMoreShown() gives false.
    const ResumeGuard self(this);
    const bool available = co_await canOpenLink(readMoreLink());
    if (!self)
        co_return;
    m_readMoreAvailable = available;
    Q_EMIT rebuilt();
}

QString RoutingModePageState::title() const
{
    return translated(QStringLiteral("routing_mode_title"));
}

QString RoutingModePageState::selectLabel() const
{
    return translated(QStringLiteral("split_routing_mode_select_label"));
}

QString RoutingModePageState::modeKey() const
{
    return m_vpn ? m_vpn->modeKey() : QString();
}

bool RoutingModePageState::splitRulesShown() const
{
    return splitModeFlag(QStringLiteral("split_mode_configurable")) && m_vpn
        && m_vpn->routeMode() == QLatin1String("split");
}

int RoutingModePageState::modePopupCount() const
{
    // Read from the preferences once and then cached, which is why the member is mutable. A
    // missing store or value counts as 0.
    if (!m_modePopupCount) {
        PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
        m_modePopupCount = prefs ? int(prefs->getInt(QStringLiteral("routeModePopupCount")).value_or(0)) : 0;
    }
    return *m_modePopupCount;
}

QStringList RoutingModePageState::tileKeys() const
{
    QStringList keys;
    for (const Tile &tile : m_tiles)
        keys << tile.key;
    return keys;
}

void RoutingModePageState::rebuild()
{
    // A full reset is also how a changed selection reaches views, since dataChanged is not emitted
    // here.
    beginResetModel();
    m_tiles.clear();
    for (const RoutingModeEntry &entry : m_vpn ? m_vpn->routingModeTable() : routingModeTable()) {
        // An entry without "available" is shown; one is left out only when the field is there and
        // reads as false.
        const QVariant available = entry.fields.value(QStringLiteral("available"));
        if (available.isValid() && !available.toBool())
            continue;
        // The entry's own key is the default base: with no "default_translation_key", key "split"
        // looks up "split_mode" and "split_mode_desc".
        const QString base
            = entry.fields.value(QStringLiteral("default_translation_key"), entry.key).toString();
        m_tiles.append({ entry.key, translated(base + QStringLiteral("_mode")),
            translated(base + QStringLiteral("_mode_desc"), QString()) });
    }
    endResetModel();
    // An empty key is passed while the section is hidden. After a mere language change the key is
    // the same, so the child keeps its editor and what was typed.
    m_splitRules->setModeKey(splitRulesShown() ? modeKey() : QString());
    Q_EMIT rebuilt();
}

int RoutingModePageState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant RoutingModePageState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tiles.size())
        return {};
    const Tile &tile = m_tiles.at(index.row());
    switch (role) {
    case KeyRole:
        return tile.key;
    case NameRole:
        return tile.name;
    case DescriptionRole:
        return tile.description;
    case SelectedRole:
        return tile.key == modeKey();
    default:
        return {};
    }
}

QHash<int, QByteArray> RoutingModePageState::roleNames() const
{
    return { { KeyRole, "key" }, { NameRole, "name" }, { DescriptionRole, "description" },
        { SelectedRole, "selected" } };
}

QCoro::Task<> RoutingModePageState::selectModeTask(QString key)
{
    // Choosing the current mode again ends here, with no events, no reconnect and no popup.
    if (!m_vpn || m_vpn->modeKey() == key)
        co_return;
    const ResumeGuard self(this);
    const std::optional<QVariantMap> entry = routingModeEntry(m_vpn->routingModeTable(), key);
    // An entry that doesn't mention "global" leaves that setting as it was. The setter and the
    // event run only on a real difference: "global" true while the model reports false sets it and
    // logs true.
    if (entry && entry->contains(QStringLiteral("global"))) {
        const bool wanted = entry->value(QStringLiteral("global")).toBool();
        if (wanted != m_vpn->isGlobalMode()) {
            m_vpn->setGlobalMode(wanted);
            logEvent(QStringLiteral("global_mode_change"), { { QStringLiteral("value"), wanted } });
        }
    }
    if (entry && entry->contains(QStringLiteral("method"))) {
        // Any method other than "proxy" turns the preference off; an entry with no method leaves
        // it alone.
        const bool wanted = entry->value(QStringLiteral("method")).toString() == QLatin1String("proxy");
        if (wanted != m_vpn->proxyPreferred()) {
            m_vpn->setProxyPreferred(wanted);
            logEvent(QStringLiteral("proxy_mode_change"),
                { { QStringLiteral("value"), m_vpn->proxyPreferred() } });
        }
    }
    // Unlike the two settings above, the filter is set every time: an unknown key or an entry
    // without one clears the earlier filter. It precedes the event below, which logs the key the
    // model then reports.
    m_vpn->setFilter(entry ? entry->value(QStringLiteral("filter")).toString() : QString());
    logEvent(QStringLiteral("routing_mode_change"), { { QStringLiteral("value"), m_vpn->modeKey() } });
    // Started without being awaited, so the tiles and the popup don't wait for the mode to be
    // applied.
    spawnGuarded(m_vpn->applyRoutingMode(true));
    rebuild();

    // With a limit of 3, a stored count of 2 still shows the popup and a count of 3 ends here.
    const int limit = RemoteConfig::popupDisplayLimit();
    if (modePopupCount() >= limit)
        co_return;
    // Built before the wait: temporaries inside a co_await expression do not live long enough here.
    CountedPopup popup;
    popup.headerView = QStringLiteral("WarningDialogIcon");
    popup.title = translated(QStringLiteral("routing_mode_title"));
    popup.message = translated(QStringLiteral("routing_mode_body"));
    popup.dismissLabel = translated(QStringLiteral("confirm"));
    popup.notShowAgain = m_doNotShowAgain;
    popup.titleColor = QColor::fromRgba(0xFFFBC02D);
    const PopupAnswer answer = co_await showCountedPopup(std::move(popup));
    if (!self)
        co_return;
    // An answer that carries no choice keeps the earlier one.
    if (answer.notShowAgain)
        m_doNotShowAgain = *answer.notShowAgain;
    // Opting out stores the limit itself, so the check above stops the next popup. With limit 5
    // and count 1 the new value is 5 after opting out, otherwise 2. The member is set before the
    // write, so the count holds for this page even without a preferences store.
    m_modePopupCount = m_doNotShowAgain ? limit : modePopupCount() + 1;
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        co_await prefs->setInt(QStringLiteral("routeModePopupCount"), *m_modePopupCount);
    if (!self)
        co_return;
    if (self)
        Q_EMIT rebuilt();
}

void RoutingModePageState::selectMode(const QString &key)
{
    spawnGuarded(selectModeTask(key));
}

void RoutingModePageState::openReadMore()
{
    spawnGuarded(openLink(readMoreLink()));
}

void RoutingModePageState::toggleModeList()
{
    m_modeListShown = !m_modeListShown;
    Q_EMIT rebuilt();
}
