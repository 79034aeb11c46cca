/*
 * Makes button looks in two steps. The builders turn a brand into a ButtonStyle holding the inputs
 * for all states, each builder resting on the more general one; resolve() then picks the values
 * for one pair of focused and disabled. It changes nothing in the style, so one style can serve
 * several states.
 */
#include "shell/theme/button_style.h"

#include "shell/theme/brand_theme.h"

ResolvedButtonStyle ButtonStyle::resolve(bool focused, bool disabled) const
{
    ResolvedButtonStyle r;
    // Focus wins over disabled: a button that is both shows white with black text at full opacity,
    // so the focus stays visible.
    r.background = focused ? QColor::fromRgba(0xFFFFFFFF) : background;
    r.foreground = focused ? QColor::fromRgba(0xFF000000) : foreground;
    r.overlay = !focused;
    r.padding = padding;
    r.minimumSize = minimumSize;
    r.radius = radius;
    r.contentOpacity = disabled && !focused ? disabledOpacity : 1;
    // Tested first so that a fixed border hides the focus, disabled and idle sides alike.
    if (fixedBorder) {
        r.borderWidth = fixedBorderWidth;
        r.borderColor = fixedBorderColor;
    } else if (focused) {
        r.borderWidth = focusBorderWidth;
        r.borderColor = focusBorderColor;
    } else if (disabled) {
        r.borderWidth = 1;
        r.borderColor = QColor::fromRgba(0xFF9E9E9E);
    } else {
        r.borderWidth = idleBorderWidth;
        r.borderColor = idleBorderColor;
    }
    return r;
}

ButtonStyle buildButtonStyle(const BrandTheme &theme, const QColor &background, const QColor &foreground,
    qreal focusBorderWidth, const QColor &focusBorderColor, const QSizeF &minimumSize, qreal radius,
    const QMarginsF &padding)
{
    ButtonStyle s;
    s.background = background;
    s.foreground = foreground;
    s.focusBorderWidth = focusBorderWidth;
    s.focusBorderColor = focusBorderColor;
    s.minimumSize = minimumSize;
    s.radius = radius;
    s.padding = padding;
    // The sibling brand keeps the default idle side, 1 wide and transparent.
    if (!theme.isSibling()) {
        const BorderSide side = accentBorderSide(theme);
        s.idleBorderWidth = side.width;
        s.idleBorderColor = side.color;
    }
    return s;
}

ButtonStyle appButtonStyle(const BrandTheme &theme, const QSizeF &minimumSize, qreal radius,
    const QMarginsF &padding, const QColor &background)
{
    // An invalid background, the default argument, stands for the brand's accent. The focus border
    // is the accent even when the caller sets a background.
    return buildButtonStyle(theme, background.isValid() ? background : theme.accentColor(), theme.textColor(),
        1.7, theme.accentColor(), minimumSize, radius, padding);
}

ButtonStyle primaryButtonStyle(const BrandTheme &theme)
{
    return appButtonStyle(theme, QSizeF(ButtonStyle::infiniteWidth, 50), theme.buttonRadius());
}

ButtonStyle alertButtonStyle(const BrandTheme &theme)
{
    ButtonStyle s = appButtonStyle(theme, QSizeF(ButtonStyle::infiniteWidth, 50), theme.buttonRadius(), {},
        QColor::fromRgba(theme.isSibling() ? 0xFFEB363A : 0xFFF76525));
    // Overrides the accent focus border and the main brand's hairline that the builder has just
    // set.
    s.fixedBorder = true;
    s.fixedBorderWidth = 1;
    s.fixedBorderColor = Qt::transparent;
    return s;
}

qreal dialogShapeRadius()
{
    return 12;
}
