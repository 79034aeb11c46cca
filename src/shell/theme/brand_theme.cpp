/*
 * Picks the brand from the app id, holds it in one process-wide slot and derives the colour table
 * from it. currentTheme() fills the slot at first use; resetBrandTheme() picks again and then
 * notifies. themeData() combines the brand's accent with fixed colours chosen by isSibling(), so a
 * new colour that differs by brand belongs there or in a virtual of BrandTheme.
 */
#include "shell/theme/brand_theme.h"

#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/main_brand_theme.h"
#include "shell/theme/tesmo_brand_theme.h"

namespace {
// Returned by reference so that callers can fill or replace it. Null until the first use, and not
// guarded by a lock.
std::shared_ptr<const BrandTheme> &themeSlot()
{
    static std::shared_ptr<const BrandTheme> theme;
    return theme;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, 1.0);
}
} // namespace

bool BrandTheme::isSibling() const
{
    // The brand is told by its type, so a class derived from TesmoBrandTheme would count as
    // sibling too.
    return dynamic_cast<const TesmoBrandTheme *>(this) != nullptr;
}

std::shared_ptr<const BrandTheme> BrandTheme::pick()
{
    return pick(brandAppId());
}

std::shared_ptr<const BrandTheme> BrandTheme::pick(const QString &appId)
{
    if (appId == QLatin1String("tesmo"))
        return std::make_shared<TesmoBrandTheme>();
    // Every other id, an empty one included, gets the main brand, so the result is never null.
    return std::make_shared<MainBrandTheme>();
}

ThemeData BrandTheme::themeData(const BrandTheme &theme)
{
    const bool sibling = theme.isSibling();
    const QColor accent = theme.accentColor();
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    const QColor black = QColor::fromRgba(0xFF000000);
    // Fields not assigned below, such as dialogRadius and the tab and tile sizes, keep their
    // member defaults for both brands.
    ThemeData d;
    d.fontFamily = brandFontFamily();
    d.bodyColor = sibling ? black : white;
    d.primary = accent;
    d.onPrimary = sibling ? black : white;
    d.primaryLight = mix(accent, white, 0.8);
    d.primaryDark = mix(accent, black, 0.55);
    d.focusColor = QColor::fromRgba(sibling ? 0x12000000 : 0x33FFFFFF);
    d.iconButtonForeground = accent;
    d.iconButtonOverlay = d.focusColor;
    d.elevatedIconColor = sibling ? QColor::fromRgba(0xFFF8B500) : white;
    d.elevatedIconFocusedColor = sibling ? QColor::fromRgba(0xFFF8B500) : black;
    d.dialogBackground = white;
    d.cardColor = sibling ? white : QColor::fromRgba(0xFF313F53);
    d.switchThumb = accent;
    d.switchTrack = Qt::transparent;
    d.switchTrackOutline = QColor::fromRgba(0xFF9E9E9E);
    d.expansionBackground = QColor::fromRgba(0x1AFFFFFF);
    d.expansionExpandedColor = sibling ? black : QColor::fromRgba(0xFF0EBA6C);
    d.expansionCollapsedColor = sibling ? black : white;
    d.tabIndicator = accent;
    d.tabLabelColor = sibling ? black : white;
    d.listTileTextColor = sibling ? black : white;
    d.darkControls = !sibling;
    return d;
}

BorderSide accentBorderSide(const BrandTheme &)
{
    return { 1, QColor::fromRgba(0xFF0EBA6C) };
}

QString brandAppId()
{
    return AppValues::appId();
}

QString brandFontFamily()
{
    // The brand's geometric face is not shipped on Linux; URW Gothic is the
    // closest installed one, with Noto Sans CJK behind it for Chinese.
    return QStringLiteral("URW Gothic");
}

// Returns a shared pointer by value: a caller that holds it keeps its theme alive across a reset.
std::shared_ptr<const BrandTheme> currentTheme()
{
    auto &slot = themeSlot();
    if (!slot)
        slot = BrandTheme::pick();
    return slot;
}

std::shared_ptr<const BrandTheme> resetBrandTheme()
{
    // The slot must be replaced before the signals go out, because listeners read currentTheme()
    // again while handling them.
    themeSlot() = BrandTheme::pick();
    AppTheme::notifyAll();
    return themeSlot();
}

bool brandSwitchOn(const QString &key)
{
    const QVariant value = ConfigConsts::value(key);
    return !value.isValid() || isTruthy(value);
}
