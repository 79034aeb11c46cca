#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// An icon of a menu item: a code point of the icon table, and whether it
// follows the text direction.
struct MenuIcon
{
    int codePoint = 0;
    bool mirrored = false;
    friend bool operator==(const MenuIcon &, const MenuIcon &) = default;
};

// The icon given to launchable items that have none.
constexpr int kMenuLinkIcon = 0xf85a;

// The default title key of a route or action (normalised first); an unknown
// name is its own key.
QString menuTitleKey(const QString &name);
// The icon of a route or action name for the current brand, or of integer
// text (decimal, or hexadecimal with "0x"); none for anything else.
std::optional<MenuIcon> menuIcon(const QString &name);
// The glyph of the installed icon font that draws a code point of the icon
// table; a code point the table does not name draws as itself.
QString menuIconGlyph(int codePoint);

// Decimal, or hexadecimal with "0x"; none for anything else.
std::optional<qint64> parseIntegerText(const QString &text);

// The contact items and the configuration key of their links.
const QHash<QString, QString> &contactLinkKeys();

// Lower case with everything outside a-z removed.
QString normalizeAudienceTag(const QString &tag);
// Whether any tag names this client or this user.
bool matchesAudience(const QVariantList &tags);

// Completes an item in place (route, icons, title, contact link, colour,
// font size, audience, version range) and returns it.
QVariantMap normalizeMenuItem(QVariantMap item);
// Checks links that leave the program ("valid_route") and gives launchable
// items without an icon the link icon.
QCoro::Task<QVariantMap> validateMenuItem(QVariantMap item);

bool isMenuItemVisible(const QVariantMap &item);
bool isMenuItemIncluded(const QVariantMap &item);

// Item keys as stored: "icon" and "trailing_icon" hold the code point,
// "icon_mirrored" / "trailing_icon_mirrored" the direction flag.
