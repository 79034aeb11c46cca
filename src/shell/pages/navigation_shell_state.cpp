/*
 * Keeps the bottom bar's items and highlighted index in line with the route, user, language and
 * brand. Each of those signals leads to rebuild(), which reads the menu again, flattens it with
 * barEntries(), matches the location with currentIndex() and then emits changed. A tap only opens
 * a route; the highlight follows when the router reports the new location. The bar has items for
 * the sibling brand alone.
 */
#include "shell/pages/navigation_shell_state.h"

#include "account/user_model.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/brand_theme_changes.h"
#include "shell/theme/themed_assets.h"

#include <QColor>

namespace {
QString pathOf(const QString &location)
{
    // Drops the query so that it can't spoil the match: "/home?tab=1" becomes "/home".
    const qsizetype cut = location.indexOf(QLatin1Char('?'));
    return cut < 0 ? location : location.left(cut);
}
} // namespace

NavigationShellState::NavigationShellState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{
    if (router)
        connect(router, &Router::locationChanged, this, &NavigationShellState::rebuild);
    // Rebuilt when the user, the language or the brand changes.
    if (UserModel *users = rootModels().user)
        connect(users, &UserModel::changed, this, &NavigationShellState::rebuild);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &NavigationShellState::rebuild);
    connect(
        &BrandThemeChanges::instance(), &BrandThemeChanges::changed, this, &NavigationShellState::rebuild);
    // Fills the state once at construction, since the connections above report only later changes.
    rebuild();
}

RouterNavigator *NavigationShellState::navigator() const
{
    return m_router ? m_router->shellNavigator() : nullptr;
}

bool NavigationShellState::barShown() const
{
    // A bar with a single item would offer nothing to switch to, so it stays hidden.
    return currentTheme()->isSibling() && m_items.size() >= 2;
}

int NavigationShellState::selectedIndex() const
{
    // Must come before the clamp, whose upper bound would be -1 for an empty list; std::clamp
    // requires the bounds to be in order.
    if (m_items.isEmpty())
        return 0;
    // Only the returned value is clamped. With the start index 2 and two items this gives 1, and
    // the stored 2 counts again if the menu grows to three.
    return std::clamp(m_selected, 0, int(m_items.size()) - 1);
}

QColor NavigationShellState::selectedColor() const
{
    return currentTheme()->isSibling() ? QColor::fromRgba(0xFFF8B500) : QColor::fromRgba(0xFF0EBA6C);
}

int NavigationShellState::currentIndex(const QString &location, const QVariantList &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        const QString route = entries.at(i).toMap().value(QStringLiteral("route")).toString();
        if (route == QLatin1String("home")) {
            if (location == QLatin1String("/") || location == QLatin1String("/home"))
                return i;
            // Skips the prefix rule below, so "/home/x" does not select the home entry.
            continue;
        }
        const QString own = QStringLiteral("/") + route;
        // The added slash keeps the match to whole path segments: for the route "plan", "/plan/a"
        // matches but "/plans" does not. The first matching entry wins.
        if (location == own || location.startsWith(own + QLatin1Char('/')))
            return i;
    }
    return -1;
}

QVariantList NavigationShellState::barEntries(const QVariantList &menu)
{
    QVariantList out;
    const LocaleModel &locale = LocaleModel::instance();
    for (const QVariant &group : menu) {
        // A menu element may be a list of items or one bare item. The bare item is wrapped so that
        // one loop handles both.
        const QVariantList list = group.metaType() == QMetaType::fromType<QVariantList>()
            ? group.toList()
            : QVariantList { group };
        for (const QVariant &entry : list) {
            const QVariantMap item = entry.toMap();
            // Anything that is not a map converts to an empty one and is left out, so it takes no
            // place in the bar.
            if (item.isEmpty())
                continue;
            QVariantMap bar;
            bar.insert(QStringLiteral("route"), item.value(QStringLiteral("route")));
            bar.insert(
                QStringLiteral("title"), locale.translate(item.value(QStringLiteral("title")).toString()));
            const QVariant icon = item.value(QStringLiteral("icon"));
            bar.insert(QStringLiteral("glyph"), icon.isValid() ? menuIconGlyph(icon.toInt()) : QString());
            bar.insert(QStringLiteral("mirrored"), item.value(QStringLiteral("icon_mirrored")).toBool());
            const QString asset = item.value(QStringLiteral("asset")).toString();
            bar.insert(QStringLiteral("asset"),
                asset.isEmpty() ? QString() : QStringLiteral("qrc:/") + themedAssetPath(asset));
            out << bar;
        }
    }
    return out;
}

void NavigationShellState::rebuild()
{
    if (currentTheme()->isSibling()) {
        m_items = barEntries(remoteMenu(RemoteMenu::BottomNav));
        const QString location = m_router ? pathOf(m_router->location()) : QString();
        const int index = currentIndex(location, m_items);
        // A location outside the bar leaves the last highlight in place, so opening such a page
        // does not move it.
        if (index != -1)
            m_selected = index;
    } else {
        // Without items the bar is hidden and taps are ignored. The selected index is kept for a
        // later change back to the sibling brand.
        m_items.clear();
    }
    Q_EMIT changed();
}

void NavigationShellState::tap(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    OpenRouteOptions options;
    options.go = true;
    openRoute(m_items.at(index).toMap().value(QStringLiteral("route")).toString(), m_router, options);
}
