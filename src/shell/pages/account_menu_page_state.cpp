/*
 * Turns the configured account menu and the current user into the rows that the page draws.
 * rebuild() reads both afresh, fills one flat model and one model per group, and then emits
 * changed(). The constructor runs it once and ties it to the user model and the language, so later
 * changes of either take the same path. Taps come back as positions in one of those models and end
 * in open(), which passes the row's route on.
 */
#include "shell/pages/account_menu_page_state.h"

#include "account/account_input.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/remote_config.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"

// The selector decides which text is worked out live. An empty string and none are different
// answers here, but rebuild() turns both into a row without trailing text.
std::optional<QString> accountMenuTrailingText(
    const QString &selector, const QVariantMap &item, const std::optional<User> &user)
{
    const QVariant trailing = item.value(QStringLiteral("trailing"));
    if (selector == QLatin1String("myPlans")) {
        if (!user || !user->endTime)
            return translated(QStringLiteral("not_applicable"));
        // The end time is shown as a local date, so the day can differ from the UTC one.
        return user->endTime->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (selector == QLatin1String("share"))
        return QString::number(user ? user->point : 0);
    if (selector == QLatin1String("unbind")) {
        // A user without access data counts as having a limit of 0, which leaves the text empty.
        // With 2 devices and a limit of 5 the row reads "2/5".
        const qint64 limit = user && user->access ? user->access->link : 0;
        if (user && user->deviceCount && limit >= 1)
            return QString::number(*user->deviceCount) + QLatin1Char('/') + QString::number(limit);
        return QString();
    }
    // A configured text that is none of the names above is shown as it stands: "New" is its own
    // selector, passes every branch and comes back as "New".
    if (trailing.isValid() && !trailing.isNull())
        return trailing.toString();
    return std::nullopt;
}

AccountMenuPageState::AccountMenuPageState(QObject *parent)
    : QObject(parent)
    , m_rows(new MenuRowsModel(this))
{
    // Read once, before the first rebuild() that filters by it; later rebuilds of this object keep
    // the same answer.
    m_deletionAllowed = RemoteConfig::isConfigSwitchOn(QStringLiteral("acc_deletion_status"));
    UserModel *users = rootModels().user;
    if (users && users->isSignedIn()) {
        ShouldFetchOptions throttle;
        throttle.suffix = QStringLiteral("_device");
        throttle.interval = deviceRefreshInterval;
        throttle.respectServerTime = false;
        throttle.refuseWithoutServerTime = false;
        // The device refresh is not waited for. The rows below are built from what the user model
        // holds now, and its changed() signal brings newer data in through rebuild().
        if (ApiService::instance().shouldFetch(QStringLiteral("user_status"), throttle)) {
            UserRefreshOptions options;
            options.devices = true;
            spawnGuarded(users->refreshUser(options));
        }
    }
    // Without a user model the page is still built, with the texts for a visitor.
    if (users)
        connect(users, &UserModel::changed, this, &AccountMenuPageState::rebuild);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &AccountMenuPageState::rebuild);
    rebuild();
}

void AccountMenuPageState::rebuild()
{
    const QPointer<UserModel> users = rootModels().user;
    // One copy of the user serves the whole pass, so all rows agree with each other.
    const std::optional<User> user = users ? users->user() : std::nullopt;
    m_planType = user && !user->type.isEmpty() ? user->type : QStringLiteral("free");
    m_userName = user && user->name ? *user->name : QString();
    if (isPhoneNumber(m_userName))
        m_userName = normalizePhoneNumber(m_userName);
    m_fontScale = RemoteConfig::configNumber(QStringLiteral("menu_font_scale"), 1);

    QList<MenuRow> rows;
    QList<QList<MenuRow>> byGroup;
    int groupIndex = 0;
    // Each element should be a list of item maps. Anything that does not convert to a list gives
    // no rows and is dropped below as an empty group.
    for (const QVariant &group : remoteMenu(RemoteMenu::Account)) {
        QList<MenuRow> groupRows;
        for (const QVariant &entry : group.toList()) {
            const QVariantMap item = entry.toMap();
            const QString route = item.value(QStringLiteral("route")).toString();
            const QString trailing = item.value(QStringLiteral("trailing")).toString();
            // The item's own "trailing" wins over its route: route "share" alone shows the points,
            // while the same route with trailing "New" shows "New".
            const QString selector = trailing.isEmpty() ? route : trailing;
            if (selector == QLatin1String("deleteAccount") && !m_deletionAllowed)
                continue;
            MenuRow row;
            // This index grows only for groups that end up with rows, so it matches the position
            // in byGroup and the number groupRows() takes. If the second of three configured
            // groups is empty, the other two get 0 and 1.
            row.group = groupIndex;
            row.route = route;
            row.key = QStringLiteral("account_menu_") + route;
            row.title = menuItemTitle(item);
            row.trailingText = accountMenuTrailingText(selector, item, user).value_or(QString());
            const QVariant icon = item.value(QStringLiteral("icon"));
            row.glyph = icon.isValid() ? menuIconGlyph(icon.toInt()) : QString();
            row.glyphMirrored = item.value(QStringLiteral("icon_mirrored")).toBool();
            const QVariant trailingIcon = item.value(QStringLiteral("trailing_icon"));
            row.trailingGlyph = trailingIcon.isValid() ? menuIconGlyph(trailingIcon.toInt()) : QString();
            const QVariant color = item.value(QStringLiteral("color"));
            // An item without a colour or font size leaves the row at the defaults of MenuRow.
            if (color.isValid())
                row.color = color.value<QColor>();
            const QVariant size = item.value(QStringLiteral("font_size"));
            if (size.isValid())
                row.fontSize = size.toReal();
            const QVariant valid = item.value(QStringLiteral("valid_route"));
            // Only a "valid_route" that is present and false disables the row; an item without it
            // stays enabled.
            row.enabled = !(valid.isValid() && !valid.toBool());
            groupRows << row;
        }
        // Skipping here, before the gap and the index, keeps a group whose rows were all left out
        // from leaving an empty space.
        if (groupRows.isEmpty())
            continue;
        if (!rows.isEmpty()) {
            // A gap stands before every group but the first and carries the number of the group
            // after it. Groups of 2 and 3 rows make 6 entries with the gap at index 2, so indexes
            // for tapRow() count gaps too.
            MenuRow gap;
            gap.gap = true;
            gap.gapHeight = 10;
            gap.group = groupIndex;
            rows << gap;
        }
        rows << groupRows;
        byGroup << groupRows;
        ++groupIndex;
    }
    m_groupCount = groupIndex;
    m_rows->setRows(std::move(rows));
    while (m_groupModels.size() < byGroup.size())
        m_groupModels << new MenuRowsModel(this);
    // Models beyond the current groups are emptied, not deleted. Going from 3 groups to 2 leaves
    // the third model with no rows, and groups() stops listing it.
    for (qsizetype i = 0; i < m_groupModels.size(); ++i)
        m_groupModels.at(i)->setRows(i < byGroup.size() ? byGroup.at(i) : QList<MenuRow>());
    // Sent last, so whoever reads the properties again finds the models and the count already in
    // step.
    Q_EMIT changed();
}

QString AccountMenuPageState::title() const
{
    return translated(QStringLiteral("menu_account"));
}

QString AccountMenuPageState::greeting() const
{
    const QString name = m_userName.isEmpty() ? translated(QStringLiteral("visitor")) : m_userName;
    return translated(QStringLiteral("user_greeting"), { { QStringLiteral("username"), name } });
}

QString AccountMenuPageState::badgeKind() const
{
    // A plan type with no badge of its own gets the free one, while planType() still returns the
    // real type.
    if (m_planType == QLatin1String("vip") || m_planType == QLatin1String("regular"))
        return m_planType;
    return QStringLiteral("free");
}

QList<QObject *> AccountMenuPageState::groups() const
{
    QList<QObject *> out;
    for (qsizetype i = 0; i < m_groupCount && i < m_groupModels.size(); ++i)
        out << m_groupModels.at(i);
    return out;
}

MenuRowsModel *AccountMenuPageState::groupRows(int group) const
{
    // An index outside the current groups gives null, even if a spare model exists there;
    // tapGroupRow() relies on this check.
    return group >= 0 && group < m_groupCount && group < m_groupModels.size() ? m_groupModels.at(group)
                                                                              : nullptr;
}

void AccountMenuPageState::tapRow(int index)
{
    const QList<MenuRow> &rows = m_rows->rows();
    if (index >= 0 && index < rows.size())
        open(rows.at(index));
}

void AccountMenuPageState::tapGroupRow(int group, int row)
{
    const MenuRowsModel *model = groupRows(group);
    if (model && row >= 0 && row < model->rows().size())
        open(model->rows().at(row));
}

void AccountMenuPageState::open(const MenuRow &row) const
{
    // Both tap paths meet here, so gaps and disabled rows are ignored in one place.
    if (row.gap || !row.enabled)
        return;
    OpenRouteOptions options;
    options.go = true;
    openRoute(row.route, rootRouteContext(), options);
}
