/*
 * Turns the remote side menu into a flat list of drawable rows and adds the state of the separate
 * sign-in or sign-out row. rebuildRows() resolves titles, colours, sizes and glyphs once and hands
 * them to the rows model, so they stay fixed until the next rebuild. The action row is worked out
 * on each read from whether the user is signed in. Taps go through openRoute.
 */
#include "shell/pages/menu_page_state.h"

#include "account/user_model.h"
#include "api/remote_config.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"

#include <QUrl>

namespace {
// A missing user model counts as signed out.
bool signedIn()
{
    const RootModels models = rootModels();
    return models.user && models.user->isSignedIn();
}

QColor brandPrimary()
{
    return BrandTheme::themeData(*currentTheme()).primary;
}
} // namespace

MenuPageState::MenuPageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_rows(new MenuRowsModel(this))
{
    m_fontScale = RemoteConfig::configNumber(QStringLiteral("menu_font_scale"), 1);
    m_rowSpacing = RemoteConfig::configNumber(QStringLiteral("menu_vertical_padding"), 6);
    // A user change only makes the bound properties be read again, which switches the action row
    // between login and logout. The rows are not rebuilt.
    if (UserModel *user = rootModels().user)
        connect(user, &UserModel::changed, this, &MenuPageState::changed);
    // Row titles are stored already translated, so a new language needs a full rebuild and not
    // just the signal.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, [this] {
        rebuildRows();
        Q_EMIT changed();
    });
    rebuildRows();
}

void MenuPageState::rebuildRows()
{
    m_fontScale = RemoteConfig::configNumber(QStringLiteral("menu_font_scale"), 1);
    m_rowSpacing = RemoteConfig::configNumber(QStringLiteral("menu_vertical_padding"), 6);
    const qreal groupGap = RemoteConfig::configNumber(QStringLiteral("menu_region_margin"), 16);
    QList<MenuRow> rows;
    int groupIndex = 0;
    for (const QVariant &group : remoteMenu(RemoteMenu::Side)) {
        const QVariantList items = group.toList();
        // A gap goes in only between groups that have items, so the menu never starts with one or
        // shows two in a row. Groups of 2, 0 and 1 items give four rows: item, item, gap, item.
        if (!rows.isEmpty() && !items.isEmpty()) {
            MenuRow gap;
            gap.gap = true;
            gap.gapHeight = groupGap;
            // The gap belongs to the group that follows it. Empty groups still use up an index, so
            // in that example the gap and the last item have group 2.
            gap.group = groupIndex;
            rows << gap;
        }
        for (const QVariant &entry : items) {
            const QVariantMap item = entry.toMap();
            MenuRow row;
            row.group = groupIndex;
            row.route = item.value(QStringLiteral("route")).toString();
            row.key = QStringLiteral("menu_") + row.route;
            const QVariant color = item.value(QStringLiteral("color"));
            row.color = color.isValid() ? color.value<QColor>() : brandPrimary();
            const QVariant icon = item.value(QStringLiteral("icon"));
            row.glyph = icon.isValid() ? menuIconGlyph(icon.toInt()) : QString();
            row.glyphMirrored = item.value(QStringLiteral("icon_mirrored")).toBool();
            row.title = menuItemTitle(item);
            const QVariant size = item.value(QStringLiteral("font_size"));
            // An item's own size is used as it stands; only the default of 20 is scaled. A scale
            // of 1.5 gives 30.
            row.fontSize = size.isValid() ? size.toReal() : 20 * m_fontScale;
            const QVariant valid = item.value(QStringLiteral("valid_route"));
            // Disabled only when the flag is present and false. An item without the flag stays
            // enabled.
            row.enabled = !(valid.isValid() && !valid.toBool());
            rows << row;
        }
        ++groupIndex;
    }
    m_rows->setRows(std::move(rows));
}

QUrl MenuPageState::background() const
{
    // An empty URL means no background image for the sibling brand.
    if (currentTheme()->isSibling())
        return {};
    return QUrl(QStringLiteral("qrc:/assets/images/themes/korvinet/background_plain.jpg"));
}

QColor MenuPageState::dividerColor() const
{
    return currentTheme()->isSibling() ? QColor(Qt::black) : QColor(Qt::white);
}

QString MenuPageState::action() const
{
    // The returned word serves as the route to open and as the key for both title and glyph, so
    // the three stay in step.
    return signedIn() ? QStringLiteral("logout") : QStringLiteral("login");
}

QString MenuPageState::actionTitle() const
{
    return LocaleModel::instance().translate(menuTitleKey(action()));
}

QString MenuPageState::actionGlyph() const
{
    const std::optional<MenuIcon> icon = menuIcon(action());
    return icon ? menuIconGlyph(icon->codePoint) : QString();
}

QColor MenuPageState::primaryColor() const
{
    return brandPrimary();
}

void MenuPageState::tapRow(int index)
{
    const QList<MenuRow> &rows = m_rows->rows();
    // The index counts gap rows too, because the view and this check use the same list. Gaps and
    // disabled rows ignore the tap.
    if (index < 0 || index >= rows.size() || rows.at(index).gap || !rows.at(index).enabled)
        return;
    OpenRouteOptions options;
    options.go = true;
    openRoute(rows.at(index).route, rootRouteContext(), options);
}

void MenuPageState::tapAction()
{
    OpenRouteOptions options;
    options.replace = true;
    // Uses the page's own router while it lives and the root context otherwise.
    openRoute(action(), m_router ? m_router.data() : rootRouteContext(), options);
}
