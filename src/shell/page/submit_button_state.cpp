/*
 * Derives the button's width and colours from what the view sets: progress, shown width, focus,
 * hover and label colour. Each setter drops an unchanged value, then emits the signal its
 * dependent properties listen to. The getters cache nothing and read the current theme on each
 * call, so a brand theme change only has to be passed on as lookChanged.
 */
#include "shell/page/submit_button_state.h"

#include "shell/theme/brand_theme.h"
#include "shell/theme/brand_theme_changes.h"
#include "shell/theme/contrast.h"

SubmitButtonState::SubmitButtonState(QObject *parent)
    : QObject(parent)
{
    connect(
        &BrandThemeChanges::instance(), &BrandThemeChanges::changed, this, &SubmitButtonState::lookChanged);
}

void SubmitButtonState::setProgress(qreal progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void SubmitButtonState::setShownWidth(qreal width)
{
    // Besides saving work, the equality check ends a binding loop that writes the same width back.
    if (width == m_shownWidth)
        return;
    m_shownWidth = width;
    Q_EMIT shownWidthChanged();
}

void SubmitButtonState::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    Q_EMIT lookChanged();
}

void SubmitButtonState::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT lookChanged();
}

void SubmitButtonState::setLabelColor(const QColor &color)
{
    if (color == m_labelColor)
        return;
    m_labelColor = color;
    Q_EMIT lookChanged();
}

// Follows the progress linearly over its first part, then stays small.
qreal SubmitButtonState::animatedWidth() const
{
    if (m_progress <= 0)
        return restWidth;
    if (m_progress >= shrinkEnd)
        return busyWidth;
    // Linear between the two widths: at progress 0.075, half of shrinkEnd, this is 400 - 350 * 0.5
    // = 225.
    return restWidth - (restWidth - busyWidth) * m_progress / shrinkEnd;
}

QColor SubmitButtonState::brandColor() const
{
    return currentTheme()->accentColor();
}

QColor SubmitButtonState::fillColor() const
{
    return m_focused ? QColor(Qt::white) : brandColor();
}

qreal SubmitButtonState::borderWidth() const
{
    if (m_focused)
        return 1.7;
    return currentTheme()->isSibling() ? 0 : accentBorderSide(*currentTheme()).width;
}

QColor SubmitButtonState::borderColor() const
{
    if (m_focused || currentTheme()->isSibling())
        return brandColor();
    return accentBorderSide(*currentTheme()).color;
}

QColor SubmitButtonState::textColor() const
{
    if (m_focused)
        return Qt::black;
    // Zero alpha means that no label colour was set; a partly transparent one still counts as set.
    return m_labelColor.alpha() > 0 ? m_labelColor : currentTheme()->textColor();
}

QColor SubmitButtonState::spinnerColor() const
{
    return m_focused ? brandColor() : QColor(Qt::white);
}

QColor SubmitButtonState::spinnerHaloColor() const
{
    // The ring is white on the brand colour, or the brand colour on white when focused, so a pale
    // brand colour needs the halo in both states.
    if (contrastRatio(spinnerColor(), fillColor()) >= ringContrast)
        return Qt::transparent;
    // Dark enough to stand out from a white or a brand fill, and to let a
    // white or a brand ring stand out from it.
    return QColor::fromRgba(0xB3000000);
}
