/*
 * Turns a configured menu entry, held as a QVariantMap, into one a view can draw.
 * normalizeMenuItem runs first and at once: it settles route, icons, title, colour and font size,
 * and sets the exclusion flag. validateMenuItem then waits for the link checks and relies on the
 * integer icons the first step stored. The two predicates read the resulting flags. Apart from
 * lookup tables built on first use nothing is kept here, so an item is a snapshot of the user,
 * brand and configuration at the time of the call.
 */
#include "shell/routes/menu_items.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "content/link_opener.h"
#include "content/version_compare.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>

namespace {

// Keys of the item map. After normalizing, the two icon keys hold int code points, and the
// mirrored keys are present only when true; a missing one means the icon is drawn as it is.
const QString kRoute = QStringLiteral("route");
const QString kIcon = QStringLiteral("icon");
const QString kIconMirrored = QStringLiteral("icon_mirrored");
const QString kTrailingIcon = QStringLiteral("trailing_icon");
const QString kTrailingMirrored = QStringLiteral("trailing_icon_mirrored");
const QString kTitle = QStringLiteral("title");
const QString kExcluded = QStringLiteral("is_excluded");
const QString kValidRoute = QStringLiteral("valid_route");
const QString kExternal = QStringLiteral("external");

// One row carries both brands' icons, because they can differ in drawing and in direction: "menu"
// is 0xe3dc as it stands on the main brand and 0xe669 mirrored on the sibling.
struct IconRow
{
    int main;
    bool mainMirrored;
    int sibling;
    bool siblingMirrored;
};

const QHash<QString, IconRow> &iconTable()
{
    static const QHash<QString, IconRow> table = [] {
        const QList<std::pair<QStringList, IconRow>> rows = {
            { { "storeFront" }, { 0xe60c, false, 0xe60c, false } },
            { { "country", "nodes", "nodesRegular", "nodesVip" }, { 0xe3ac, false, 0xe3ac, false } },
            { { "menu" }, { 0xe3dc, false, 0xe669, true } },
            { { "account", "accountMenu" }, { 0xe043, false, 0xe042, false } },
            { { "home" }, { 0xe318, false, 0xe318, false } },
            { { "accountManage" }, { 0xf085e, false, 0xf085e, false } },
            { { "planUpgrade" }, { 0xe694, false, 0xe694, false } },
            { { "myPlans" }, { 0xe0a5, true, 0xe0a5, true } },
            { { "store", "storeVip" }, { 0xe59c, false, 0xf37d, false } },
            { { "couponCenter", "redeem", "giftCode" }, { 0xe13e, false, 0xe13e, false } },
            { { "share" }, { 0xe593, false, 0xe45c, true } },
            { { "shareHistory" }, { 0xef7a, false, 0xef7a, false } },
            { { "sharePoster" }, { 0xe593, false, 0xe593, false } },
            { { "agentPage" }, { 0xe11c, false, 0xe11c, false } },
            { { "luckySpin" }, { 0xe143, false, 0xe143, false } },
            { { "refer" }, { 0xe4a3, false, 0xe5c6, false } },
            { { "contact", "liveChat" }, { 0xe621, false, 0xe4a9, false } },
            { { "faq" }, { 0xf00cf, false, 0xf0b0, false } },
            { { "topSites" }, { 0xe08f, false, 0xe08f, false } },
            { { "setting" }, { 0xe57f, false, 0xe581, false } },
            { { "routingMode" }, { 0xe080, false, 0xe080, false } },
            { { "languages" }, { 0xe366, false, 0xe366, false } },
            { { "unbind" }, { 0xf6a8, false, 0xf6a8, false } },
            { { "about" }, { 0xe33c, false, 0xe33d, false } },
            { { "logout" }, { 0xeaac, false, 0xf88b, false } },
            { { "login" }, { 0xeaab, false, 0xf88a, false } },
            { { "repairNetwork" }, { 0xe2f2, false, 0xe2f2, false } },
            { { "notice" }, { 0xe450, false, 0xe450, false } },
            { { "toursReset" }, { 0xe670, false, 0xe670, false } },
            { { "telegram", "telegramGroup" }, { 0xf0586, false, 0xf0586, false } },
            { { "website" }, { 0xe6dd, false, 0xe6dd, false } },
            { { "backupDomain" }, { 0xe172, false, 0xf6df, false } },
            { { "featureRequest" }, { 0xe37b, false, 0xe37b, false } },
            { { "bugReport" }, { 0xe115, false, 0xe115, false } },
            { { "helpMenu" }, { 0xe620, false, 0xe620, false } },
            { { "deleteAccount" }, { 0xe1b9, false, 0xe1b9, false } },
            { { "inAppMessage" }, { 0xe3e0, false, 0xe3e0, false } },
        };
        QHash<QString, IconRow> out;
        // Names that share a row are spread into one hash entry each, so a lookup needs a single
        // step. Insert replaces, so a name listed in two rows would take the later one.
        for (const auto &[names, row] : rows)
            for (const QString &name : names)
                out.insert(name, row);
        return out;
    }();
    return table;
}

// The icon table's code points drawn by name through the installed font,
// which numbers its glyphs differently and lacks some of them.
const QHash<int, QString> &glyphNames()
{
    // A code point without an entry is still drawn, but as the raw character, so an icon added to
    // the table above usually needs its name here as well.
    static const QHash<int, QString> table = {
        { 0xe60c, "storefront" },
        { 0xe3ac, "location_pin" },
        { 0xe3dc, "menu" },
        { 0xe669, "toc" },
        { 0xe043, "account_circle" },
        { 0xe042, "account_box" },
        { 0xe318, "home" },
        { 0xf085e, "manage_accounts" },
        { 0xe694, "upgrade" },
        { 0xe0a5, "assignment" },
        { 0xe59c, "shopping_cart" },
        { 0xf37d, "shopping_cart" },
        { 0xe13e, "card_giftcard" },
        { 0xe593, "share" },
        { 0xe45c, "open_in_new" },
        { 0xef7a, "history" },
        { 0xe11c, "business_center" },
        { 0xe143, "casino" },
        { 0xe4a3, "phone_android" },
        { 0xe5c6, "smartphone" },
        { 0xe621, "support_agent" },
        { 0xe4a9, "phone_in_talk" },
        { 0xf00cf, "quiz" },
        { 0xf0b0, "help_outline" },
        { 0xe08f, "apps" },
        { 0xe57f, "settings" },
        { 0xe581, "settings_applications" },
        { 0xe080, "alt_route" },
        { 0xe366, "language" },
        { 0xf6a8, "phonelink_erase" },
        { 0xe33c, "info" },
        { 0xe33d, "info_outline" },
        { 0xeaac, "logout" },
        { 0xf88b, "logout" },
        { 0xeaab, "login" },
        { 0xf88a, "login" },
        { 0xe2f2, "handyman" },
        { 0xe450, "notifications" },
        { 0xe670, "tour" },
        { 0xf0586, "send" },
        { 0xe6dd, "web" },
        { 0xe172, "cloud" },
        { 0xf6df, "cloud" },
        { 0xe37b, "lightbulb" },
        { 0xe115, "bug_report" },
        { 0xe620, "support" },
        { 0xe1b9, "delete" },
        { 0xe3e0, "message" },
        { 0xf85a, "link" },
        { 0xe5f9, "star" },
        { 0xe159, "check_circle" },
    };
    return table;
}

// Configured flags come as booleans, numbers or text. Only false, "false" and "0" count as false,
// whatever the case or outer blanks; an empty or null value therefore counts as true.
bool isFalse(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<bool>())
        return !value.toBool();
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("false") || text == QLatin1String("0");
}

// Brings the shapes a tag setting may have to one QVariantList: a single tag such as "guest"
// becomes a list of one, and a QStringList is copied element by element.
QVariantList asTagList(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return value.toList();
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        QVariantList out;
        for (const QString &tag : value.toStringList())
            out << tag;
        return out;
    }
    return { value };
}

void setIcon(QVariantMap &item, const QString &key, const QString &mirroredKey, std::optional<MenuIcon> icon)
{
    // Removed before anything else, so a mirror flag left from an earlier icon cannot turn the new
    // one round.
    item.remove(mirroredKey);
    if (!icon) {
        item.remove(key);
        return;
    }
    item.insert(key, icon->codePoint);
    if (icon->mirrored)
        item.insert(mirroredKey, true);
}

bool hasIcon(const QVariantMap &item)
{
    const QVariant value = item.value(kIcon);
    // The exact type is tested, not whether the value converts. An icon still held as text has not
    // been through menuIcon and does not count.
    return value.metaType() == QMetaType::fromType<int>();
}

} // namespace

// The whole text has to be a number: " 42 " gives 42 and "0xFF" gives 255, while "12px", a lone
// "0x" and a value beyond 64 bits give nothing. Decimal text may start with zeros, so "010" is 10,
// not an octal 8.
std::optional<qint64> parseIntegerText(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Returns a translation key, not the translated text. A name outside the table is its own key,
// which lets a configured route without a row still carry a title.
QString menuTitleKey(const QString &rawName)
{
    static const QHash<QString, QString> keys = [] {
        const QList<std::pair<QStringList, QString>> rows = {
            { { "nodes", "nodesRegular", "nodesVip" }, "menu_nodes" },
            { { "menu" }, "menu_menu" },
            { { "account", "accountMenu" }, "menu_account" },
            { { "home" }, "menu_home" },
            { { "helpMenu" }, "menu_help" },
            { { "deleteAccount" }, "menu_delete_account" },
            { { "accountManage" }, "menu_account_manage" },
            { { "planUpgrade" }, "menu_plan_upgrade" },
            { { "myPlans" }, "menu_my_plans" },
            { { "store", "storeVip" }, "menu_plan" },
            { { "couponCenter" }, "menu_coupon_center" },
            { { "redeem" }, "menu_redeem" },
            { { "share" }, "menu_share" },
            { { "shareHistory" }, "menu_history" },
            { { "sharePoster" }, "menu_share_poster" },
            { { "giftCode" }, "menu_gift_code" },
            { { "agentPage" }, "menu_agent" },
            { { "luckySpin" }, "menu_lucky_spin" },
            { { "contact" }, "menu_contact" },
            { { "faq" }, "menu_faq" },
            { { "topSites" }, "menu_top_sites" },
            { { "setting" }, "menu_settings" },
            { { "routingMode" }, "menu_routing_mode" },
            { { "languages" }, "menu_language" },
            { { "country" }, "menu_country" },
            { { "unbind" }, "menu_device_unbind" },
            { { "about" }, "menu_about" },
            { { "notice" }, "notice_contact_title" },
            { { "toursReset" }, "tours_reset" },
            { { "repairNetwork" }, "repair_network" },
            { { "liveChat" }, "online_support" },
            { { "telegram" }, "contact_telegram" },
            { { "telegramGroup" }, "contact_telegram_group" },
            { { "website" }, "contact_website" },
            { { "backupDomain" }, "backup_domain" },
            { { "featureRequest" }, "menu_feature_request" },
            { { "bugReport" }, "menu_bug_report" },
        };
        QHash<QString, QString> out;
        for (const auto &[names, key] : rows)
            for (const QString &name : names)
                out.insert(name, key);
        return out;
    }();
    const QString name = normalizeRouteName(rawName);
    // This key is not fixed: it depends on whether the current language gives any text for
    // refer_app_title, so it is looked up at each call rather than kept in the table.
    if (name == QLatin1String("refer")) {
        const QString own = LocaleModel::instance().translate(QStringLiteral("refer_app_title"), QString());
        return own.isEmpty() ? QStringLiteral("computer_refer_mobile") : QStringLiteral("refer_app_title");
    }
    return keys.value(name, name);
}

// The table is asked first and answers with the current brand's half of the row. Because the brand
// is read now, an item normalized earlier keeps the icon of the brand it was made under.
std::optional<MenuIcon> menuIcon(const QString &rawName)
{
    const QString name = normalizeRouteName(rawName);
    if (const auto it = iconTable().constFind(name); it != iconTable().constEnd()) {
        if (currentTheme()->isSibling())
            return MenuIcon { it->sibling, it->siblingMirrored };
        return MenuIcon { it->main, it->mainMirrored };
    }
    // A name outside the table may be a code point itself: "0xe318" gives 58136. The upper bound
    // is the last Unicode code point, which also keeps the cast to int from losing bits.
    if (const std::optional<qint64> value = parseIntegerText(name); value && *value > 0 && *value <= 0x10ffff)
        return MenuIcon { int(*value), false };
    return std::nullopt;
}

QString menuIconGlyph(int codePoint)
{
    if (const auto it = glyphNames().constFind(codePoint); it != glyphNames().constEnd()) {
        // materialGlyph can come back empty for a listed name; the raw code point below is then
        // used instead.
        const QString glyph = materialGlyph(it.value());
        if (!glyph.isEmpty())
            return glyph;
    }
    if (codePoint <= 0 || codePoint > 0x10ffff)
        return {};
    const char32_t cp = char32_t(codePoint);
    // A code point above 0xffff becomes a surrogate pair, so the result may be two QChars long and
    // must not be cut to its first.
    return QString::fromUcs4(&cp, 1);
}

// Maps a contact route to the configuration key that holds its link. Both normalizeMenuItem and
// the pushes of an app link use it, so a new row changes how the name behaves in both places.
const QHash<QString, QString> &contactLinkKeys()
{
    static const QHash<QString, QString> keys = {
        { QStringLiteral("liveChat"), QStringLiteral("live_chat_link") },
        { QStringLiteral("telegram"), QStringLiteral("contact_telegram") },
        { QStringLiteral("telegramGroup"), QStringLiteral("contact_telegram_group") },
        { QStringLiteral("website"), QStringLiteral("contact_website") },
        { QStringLiteral("featureRequest"), QStringLiteral("feature_request_link") },
        { QStringLiteral("bugReport"), QStringLiteral("bug_report_link") },
    };
    return keys;
}

// Drops everything but the letters a to z after lower-casing: "Logged-Out 2" and "logged_out" both
// become "loggedout". A tag made of digits alone becomes empty.
QString normalizeAudienceTag(const QString &tag)
{
    QString out;
    for (const QChar c : tag.toLower())
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            out += c;
    return out;
}

// One matching tag is enough, and an empty list matches nobody. Callers decide what a match means:
// it hides the item under "exclude" and keeps it under "include".
bool matchesAudience(const QVariantList &tags)
{
    const QString channel = AppValues::installChannel();
    const QString bundle = AppValues::bundleId();
    const bool review = RemoteConfig::appReviewMode();
    // The user is read once per call, through the mounted root view.
    std::optional<QString> kind;
    // Without a user model or a root view the kind stays unset. Tags about the user then match
    // nothing, while those about the channel, the bundle and the review mode still work.
    if (UserModel *users = rootModels().user; users && rootRouteContext())
        kind = users->userKind();
    const QString normalKind = kind ? normalizeAudienceTag(*kind) : QString();
    const bool loggedOut = kind && (*kind == QLatin1String("guest") || *kind == QLatin1String("anonymous"));
    for (const QVariant &value : tags) {
        const QString tag = value.toString();
        // These tags are compared before normalizing, because a channel or bundle name may hold
        // digits, dots or dashes that would be lost. "macos" matches whatever the user or channel.
        if (tag == QLatin1String("macos") || tag == channel || tag == bundle || wildcardMatch(tag, channel))
            return true;
        const QString normal = normalizeAudienceTag(tag);
        // Placed ahead of the check for a known user, so the review tag works without one.
        if (review && normal == QLatin1String("appreview"))
            return true;
        // Empty tags are skipped; otherwise a tag without letters would equal a user kind that
        // also normalizes to nothing.
        if (!kind || normal.isEmpty())
            continue;
        if (normal == normalKind)
            return true;
        // A "guest" matches both "guest" and "logged_out"; any kind other than "guest" and
        // "anonymous" matches its own name and "logged-in".
        if (normal == (loggedOut ? QLatin1String("loggedout") : QLatin1String("loggedin")))
            return true;
    }
    return false;
}

// Meant to run once, on the map as configured. Its output is not valid input: a contact item's
// route has become a link that no longer finds its row, and a colour has become a QColor whose
// text does not parse as a number, so a second run would drop it.
QVariantMap normalizeMenuItem(QVariantMap item)
{
    // 1. The route.
    const QString route = normalizeRouteName(item.value(kRoute).toString());
    item.insert(kRoute, route);
    // 2-3. Icons: a given name that gives no icon falls back to the route's.
    std::optional<MenuIcon> icon;
    if (item.contains(kIcon)) {
        icon = menuIcon(item.value(kIcon).toString());
        if (!icon)
            icon = menuIcon(route);
    } else {
        icon = menuIcon(route);
    }
    setIcon(item, kIcon, kIconMirrored, icon);
    // The trailing icon does not fall back to the route's; a name that gives no icon leaves the
    // item without one.
    setIcon(item, kTrailingIcon, kTrailingMirrored, menuIcon(item.value(kTrailingIcon).toString()));
    // 4. The title key, placeholders filled; views translate it.
    const QString title = item.contains(kTitle) ? item.value(kTitle).toString() : menuTitleKey(route);
    item.insert(kTitle, fillPlaceholders(title));
    // 5. Contact items carry their configured link.
    if (const auto contact = contactLinkKeys().constFind(route); contact != contactLinkKeys().constEnd()) {
        // The route is replaced only when the configuration holds a valid value; otherwise the
        // name stays. The item is marked external either way, so validateMenuItem will check
        // whatever route it ended up with.
        if (ConfigConsts::contains(contact.value()) && ConfigConsts::value(contact.value()).isValid())
            item.insert(kRoute, configValue(contact.value()));
        item.insert(kExternal, true);
    }
    // 6-7. Colour and font size, dropped when not numbers.
    const QString kColor = QStringLiteral("color");
    if (item.contains(kColor)) {
        const std::optional<qint64> argb = parseIntegerText(item.value(kColor).toString());
        // The number is read as ARGB, alpha included: "0xFFF8B500" is opaque, while "0xF8B500" has
        // alpha 0 and is fully transparent. The opaque value is 4294489344, too large for a signed
        // 32-bit integer, hence the 64-bit parse.
        if (argb && *argb >= 0 && *argb <= 0xffffffffLL)
            item.insert(kColor, QColor::fromRgba(QRgb(quint32(*argb))));
        else
            item.remove(kColor);
    }
    const QString kFontSize = QStringLiteral("font_size");
    if (item.contains(kFontSize)) {
        bool ok = false;
        const double size = item.value(kFontSize).toString().trimmed().toDouble(&ok);
        if (ok)
            item.insert(kFontSize, size);
        else
            item.remove(kFontSize);
    }
    // 8-11. Audience and version range.
    item.remove(kExcluded);
    if (item.value(kTitle).toString().isEmpty() || item.value(kRoute).toString() == QLatin1String("menu"))
        item.insert(kExcluded, true);
    const QString kExclude = QStringLiteral("exclude");
    // A missing key sets no limit, but an empty list differs between the two: an empty "exclude"
    // shuts nobody out, an empty "include" shuts out everybody.
    if (item.contains(kExclude)) {
        const QVariantList tags = asTagList(item.value(kExclude));
        item.insert(kExclude, tags);
        if (matchesAudience(tags))
            item.insert(kExcluded, true);
    }
    const QString kInclude = QStringLiteral("include");
    if (item.contains(kInclude)) {
        const QVariantList tags = asTagList(item.value(kInclude));
        item.insert(kInclude, tags);
        if (!matchesAudience(tags))
            item.insert(kExcluded, true);
    }
    // A missing bound is an invalid QVariant and reaches the comparison as a JSON null, the same
    // form app links use for theirs.
    if (isVersionOutOfRange(QJsonValue::fromVariant(item.value(QStringLiteral("max_version"))),
            QJsonValue::fromVariant(item.value(QStringLiteral("min_version")))))
        item.insert(kExcluded, true);
    return item;
}

// The item is taken and returned by value, since the coroutine may be suspended while a link is
// checked; the caller has to use the returned map, as its own copy stays unchanged.
QCoro::Task<QVariantMap> validateMenuItem(QVariantMap item)
{
    const QString route = item.value(kRoute).toString();
    // An internal item that has an icon is never checked and gets no valid_route at all, which
    // isMenuItemVisible accepts.
    if (item.contains(kExternal) && !isFalse(item.value(kExternal)))
        item.insert(kValidRoute, co_await canOpenLink(route));
    if (!hasIcon(item)) {
        item.remove(kIcon);
        item.remove(kIconMirrored);
        // The answer from the external check is reused, so a link is asked about once. An item
        // without an icon has to prove itself as a link: if it opens it gets the general link
        // icon, and if not it is hidden.
        if (!item.contains(kValidRoute))
            item.insert(kValidRoute, co_await canOpenLink(route));
        if (item.value(kValidRoute).toBool())
            item.insert(kIcon, kMenuLinkIcon);
    }
    co_return item;
}

bool isMenuItemVisible(const QVariantMap &item)
{
    // Only a check that was made and failed hides the item; a missing result does not.
    if (item.contains(kValidRoute) && !item.value(kValidRoute).toBool())
        return false;
    return !item.value(kExcluded).toBool();
}

// Leaves the link check out, so it can be asked right after normalizeMenuItem without waiting. An
// item whose link cannot be opened is included by this test yet not visible by the one above.
bool isMenuItemIncluded(const QVariantMap &item)
{
    return !item.value(kExcluded).toBool();
}
