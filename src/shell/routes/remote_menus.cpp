/*
 * Keeps the current content of six menus, one slot each, and fills them from configuration text or
 * built-in defaults. A setter parses the JSON, then normalises, validates and filters each item
 * before it stores the result; the home and contact menus are flat lists, the others lists of
 * groups. Validation can suspend, so each load takes a generation number first and stores its
 * result only if that number is still the latest. remoteMenu reads a slot without waiting and
 * supplies the default while nothing is loaded. installRemoteMenus ties the loading of all six to
 * the step that applies a new configuration.
 */
#include "shell/routes/remote_menus.h"

#include "api/config_consts.h"
#include "api/remote_config.h"
#include "core/helpers.h"
#include "platform/guarded_zone.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <array>

namespace {

// No items means the menu was neither read nor loaded yet, unlike an empty list, which is a menu
// without entries. The generation goes up with each load started, so that a late result can be
// recognised.
struct MenuSlot
{
    std::optional<QVariantList> items;
    quint64 generation = 0;
};

std::array<MenuSlot, 6> &menuSlots()
{
    static std::array<MenuSlot, 6> all;
    return all;
}

// The number of the enum value is the index, and operator[] does not check it: a new menu needs a
// larger array as well.
MenuSlot &slotOf(RemoteMenu menu)
{
    return menuSlots()[size_t(menu)];
}

// The route is inserted last and so wins over one in extra. Normalising comes after that, because
// it completes the item from its route and the keys already set.
QVariantMap item(const QString &route, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("route"), route);
    return normalizeMenuItem(extra);
}

QVariantList items(const QStringList &routes)
{
    QVariantList out;
    for (const QString &route : routes)
        out << item(route);
    return out;
}

// The home actions have no built-in entries, so that menu is empty until a configuration brings
// some.
QVariantList buildDefault(RemoteMenu menu)
{
    switch (menu) {
    case RemoteMenu::HomeActions:
        return {};
    case RemoteMenu::Side:
        return defaultSideMenu();
    case RemoteMenu::BottomNav:
        return defaultBottomNavMenu();
    case RemoteMenu::Account:
        return defaultAccountMenu();
    case RemoteMenu::Help:
        return defaultHelpMenu();
    case RemoteMenu::Contact:
        return defaultContactMenu();
    }
    return {};
}

// A decoded configuration value: a list, or none when it is not one.
std::optional<QJsonArray> decodeList(const QString &json)
{
    // An empty array is still a list, so a menu emptied on purpose stays distinct from text that
    // does not parse.
    const std::optional<QJsonValue> value = tryParseJson(json);
    if (!value || !value->isArray())
        return std::nullopt;
    return value->toArray();
}

// A single element that is not an object rejects the whole list, and setFlat then falls back.
// Items that are merely not visible are dropped one by one.
QCoro::Task<std::optional<QVariantList>> completeFlat(QJsonArray list)
{
    QVariantList out;
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            co_return std::nullopt;
        const QVariantMap done
            = co_await validateMenuItem(normalizeMenuItem(element.toObject().toVariantMap()));
        if (isMenuItemVisible(done))
            out << done;
    }
    co_return out;
}

// For the built-in items, which item() has already normalised: only the link check and the filter
// remain.
QCoro::Task<QVariantList> visibleOnly(QVariantList list)
{
    QVariantList out;
    for (const QVariant &entry : list) {
        const QVariantMap done = co_await validateMenuItem(entry.toMap());
        if (isMenuItemVisible(done))
            out << done;
    }
    co_return out;
}

// Replaces the menu only when no newer load started meanwhile.
void replaceIfLatest(RemoteMenu menu, quint64 generation, QVariantList value)
{
    MenuSlot &slot = slotOf(menu);
    if (slot.generation == generation)
        slot.items = std::move(value);
}

QCoro::Task<> setFlat(RemoteMenu menu, std::optional<QString> json)
{
    // Must be taken before the first co_await. If load 1 is still checking links when load 2
    // starts, the slot holds 2, and the result of load 1 is dropped even if it arrives last.
    const quint64 generation = ++slotOf(menu).generation;
    std::optional<QVariantList> result;
    if (json) {
        if (const std::optional<QJsonArray> list = decodeList(*json))
            result = co_await completeFlat(*list);
    }
    // Reached without a result when the text is missing, is not a list or holds a non-object. A
    // valid list whose items were all filtered out is a result, so the contact menu then stays
    // empty instead of showing its defaults.
    if (!result) {
        if (menu == RemoteMenu::Contact)
            result = co_await visibleOnly(defaultContactMenu());
        else
            result = QVariantList();
    }
    replaceIfLatest(menu, generation, *result);
}

QCoro::Task<> setGrouped(RemoteMenu menu, std::optional<QString> json)
{
    // Taken before the wait, as in setFlat. The default is built here for each load, though
    // parseMenuGroups returns it only when the text cannot be used.
    const quint64 generation = ++slotOf(menu).generation;
    QVariantList groups = co_await parseMenuGroups(std::move(json), buildDefault(menu));
    replaceIfLatest(menu, generation, std::move(groups));
}

// Keeps a missing value apart from text, because the setters go to their fallback without parsing
// when there is none.
std::optional<QString> configText(const QString &key)
{
    const QVariant value = ConfigConsts::value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// Works level by level: the maps of this level go out first, and the lists in it are joined into
// the next level. For example, [a, [b, [c]]] gives a, b, c. Values of other types are skipped, and
// the recursion ends at a level without lists.
void collectMaps(const QVariantList &level, QList<QVariantMap> &out)
{
    QVariantList next;
    for (const QVariant &entry : level) {
        if (entry.metaType() == QMetaType::fromType<QVariantMap>())
            out << entry.toMap();
        else if (entry.metaType() == QMetaType::fromType<QVariantList>())
            next << entry.toList();
    }
    if (!next.isEmpty())
        collectMaps(next, out);
}

} // namespace

QString remoteMenuConfigKey(RemoteMenu menu)
{
    switch (menu) {
    case RemoteMenu::HomeActions:
        return QStringLiteral("home_appbar_action_menus");
    case RemoteMenu::Side:
        return QStringLiteral("menu_regions");
    case RemoteMenu::BottomNav:
        return QStringLiteral("bottom_navbar_menus");
    case RemoteMenu::Account:
        return QStringLiteral("account_menus");
    case RemoteMenu::Help:
        return QStringLiteral("help_menus");
    case RemoteMenu::Contact:
        return QStringLiteral("contact_menus");
    }
    return {};
}

// The default is stored on the first read, so later reads return the same list until a load or a
// test reset changes the slot. The generation stays as it is, so a load already under way can
// still replace the default.
QVariantList remoteMenu(RemoteMenu menu)
{
    MenuSlot &slot = slotOf(menu);
    if (!slot.items)
        slot.items = buildDefault(menu);
    return *slot.items;
}

QVariantList defaultContactMenu()
{
    return items({ "notice", "toursReset", "repairNetwork", "faq", "liveChat", "telegram", "telegramGroup",
        "website", "backupDomain", "featureRequest", "bugReport" });
}

QVariantList defaultHelpMenu()
{
    return {
        items({ "notice", "faq", "repairNetwork" }),
        items({ "liveChat", "telegram", "telegramGroup" }),
        items({ "website", "backupDomain" }),
        items({ "featureRequest", "bugReport" }),
        items({ "toursReset" }),
    };
}

QVariantList defaultAccountMenu()
{
    const QVariantList loggedOut { QStringLiteral("logged-out") };
    const QVariantMap hideSignedOut { { QStringLiteral("exclude"), loggedOut } };
    // A copy with its own title and icon, set before normalising. The same route appears again in
    // the second group with the default ones.
    QVariantMap share = hideSignedOut;
    share.insert(QStringLiteral("title"), QStringLiteral("my_point"));
    share.insert(QStringLiteral("icon"), QStringLiteral("0xe5f9"));
    const QVariantList first = {
        item(QStringLiteral("accountManage"), hideSignedOut),
        item(QStringLiteral("myPlans"), hideSignedOut),
        item(QStringLiteral("share"), share),
        item(QStringLiteral("unbind"), hideSignedOut),
        item(QStringLiteral("deleteAccount"), hideSignedOut),
        item(QStringLiteral("login"), { { QStringLiteral("include"), loggedOut } }),
        item(QStringLiteral("logout"), hideSignedOut),
    };
    // Only this first group carries audience tags, so only it is filtered. The choice is made
    // while the list is built.
    QVariantList kept;
    for (const QVariant &entry : first)
        if (isMenuItemIncluded(entry.toMap()))
            kept << entry;
    return { kept, items({ "setting", "share", "refer" }), items({ "couponCenter", "about" }) };
}

QVariantList defaultBottomNavMenu()
{
    return { items({ "topSites", "store", "home", "helpMenu", "accountMenu" }) };
}

QVariantList defaultSideMenu()
{
    QStringList second { QStringLiteral("store") };
    // In review mode the second group holds the store alone.
    if (!RemoteConfig::appReviewMode())
        second << QStringLiteral("couponCenter");
    return { items({ "account" }), items(second), items({ "share", "refer" }),
        items({ "contact", "topSites", "setting", "about" }) };
}

QCoro::Task<QVariantList> parseMenuGroups(std::optional<QString> json, QVariantList fallback)
{
    if (!json)
        co_return fallback;
    std::optional<QJsonArray> list = decodeList(*json);
    if (!list)
        co_return fallback;
    // A flat list is taken as one group: [{a}, {b}] becomes [[{a}, {b}]]. Only the first element
    // decides, so in [[{a}], {b}] nothing is wrapped and the loop skips {b}.
    if (!list->isEmpty() && !list->first().isArray())
        list = QJsonArray { *list };
    QVariantList groups;
    for (const QJsonValue &group : *list) {
        if (!group.isArray())
            continue;
        QVariantList kept;
        for (const QJsonValue &element : group.toArray()) {
            // One bad element gives up the whole text, including groups already finished, so a
            // menu is never a mix of configured and default groups.
            if (!element.isObject())
                co_return fallback;
            const QVariantMap done
                = co_await validateMenuItem(normalizeMenuItem(element.toObject().toVariantMap()));
            // Failed links stay: the views show them disabled.
            if (isMenuItemIncluded(done))
                kept << done;
        }
        // Groups left empty by the filter disappear. The explicit QVariant matters: QList's
        // operator<< would otherwise append the items of kept one by one and lose the grouping.
        if (!kept.isEmpty())
            groups << QVariant(kept);
    }
    co_return groups;
}

QCoro::Task<> setHomeActionMenu(std::optional<QString> json)
{
    co_await setFlat(RemoteMenu::HomeActions, std::move(json));
}

QCoro::Task<> setContactMenu(std::optional<QString> json)
{
    co_await setFlat(RemoteMenu::Contact, std::move(json));
}

QCoro::Task<> setSideMenu(std::optional<QString> json)
{
    co_await setGrouped(RemoteMenu::Side, std::move(json));
}

QCoro::Task<> setBottomNavMenu(std::optional<QString> json)
{
    co_await setGrouped(RemoteMenu::BottomNav, std::move(json));
}

QCoro::Task<> setAccountMenu(std::optional<QString> json)
{
    co_await setGrouped(RemoteMenu::Account, std::move(json));
}

QCoro::Task<> setHelpMenu(std::optional<QString> json)
{
    co_await setGrouped(RemoteMenu::Help, std::move(json));
}

// The six loads run independently and each writes its own slot, so the order in which they finish
// does not matter. The configuration texts are read here, before any load is awaited.
void loadMenusFromConfig()
{
    spawnGuarded(setHomeActionMenu(configText(remoteMenuConfigKey(RemoteMenu::HomeActions))));
    spawnGuarded(setSideMenu(configText(remoteMenuConfigKey(RemoteMenu::Side))));
    spawnGuarded(setBottomNavMenu(configText(remoteMenuConfigKey(RemoteMenu::BottomNav))));
    spawnGuarded(setAccountMenu(configText(remoteMenuConfigKey(RemoteMenu::Account))));
    spawnGuarded(setHelpMenu(configText(remoteMenuConfigKey(RemoteMenu::Help))));
    spawnGuarded(setContactMenu(configText(remoteMenuConfigKey(RemoteMenu::Contact))));
}

void installRemoteMenus()
{
    // The static initialiser runs once, so repeated calls do not register the step a second time.
    static const bool installed = [] {
        RemoteConfig::addApplyStep(ConfigApplyStage::Services, QStringLiteral("menus"),
            [](const ConfigApply &) { loadMenusFromConfig(); });
        return true;
    }();
    Q_UNUSED(installed);
}

// Awaits one menu after the other, so all slots are settled on return. An error that escapes one
// load keeps the later ones from starting.
QCoro::Task<> loadMenusFromConfigAndWait()
{
    co_await setHomeActionMenu(configText(remoteMenuConfigKey(RemoteMenu::HomeActions)));
    co_await setSideMenu(configText(remoteMenuConfigKey(RemoteMenu::Side)));
    co_await setBottomNavMenu(configText(remoteMenuConfigKey(RemoteMenu::BottomNav)));
    co_await setAccountMenu(configText(remoteMenuConfigKey(RemoteMenu::Account)));
    co_await setHelpMenu(configText(remoteMenuConfigKey(RemoteMenu::Help)));
    co_await setContactMenu(configText(remoteMenuConfigKey(RemoteMenu::Contact)));
}

bool menuHasTopSites(const QVariantList &menu)
{
    QList<QVariantMap> maps;
    collectMaps(menu, maps);
    // Both sides are reduced to lower-case letters, so "topSites", "top-sites" and "topsites" all
    // compare as "topsites".
    const QString wanted = normalizeAudienceTag(QStringLiteral("topSites"));
    for (const QVariantMap &entry : maps)
        if (normalizeAudienceTag(entry.value(QStringLiteral("route")).toString()) == wanted)
            return true;
    return false;
}

void resetRemoteMenusForTests()
{
    for (MenuSlot &slot : menuSlots()) {
        slot.items.reset();
        // Raised rather than set to zero, so a load still under way from an earlier test cannot
        // match and write into the cleared slot.
        ++slot.generation;
    }
}
