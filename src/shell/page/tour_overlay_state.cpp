/*
 * Runs one tour overlay: it holds the steps and the current index, tells the view what to show and
 * where, and closes with an outcome. Moving to another step changes the index, requests that
 * step's picture and emits changed, on which the view reads the step's properties again. A step
 * has no image source until its picture has arrived. Placement and key rules come from the tour
 * step functions, which get the view's sizes and this object's state. Once an outcome is set,
 * next, previous and skip do nothing.
 */
#include "shell/page/tour_overlay_state.h"

#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/controls/network_image_cache.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/theme/brand_theme.h"

#include <QUrl>

namespace {
// An unknown name becomes None, for which tourKeyAction leaves every key unhandled.
TourFocus focusOf(const QString &name)
{
    if (name == QLatin1String("skip"))
        return TourFocus::Skip;
    if (name == QLatin1String("next"))
        return TourFocus::Next;
    if (name == QLatin1String("previous"))
        return TourFocus::Previous;
    return TourFocus::None;
}

QString nameOf(TourFocus focus)
{
    switch (focus) {
    case TourFocus::Skip:
        return QStringLiteral("skip");
    case TourFocus::Next:
        return QStringLiteral("next");
    case TourFocus::Previous:
        return QStringLiteral("previous");
    case TourFocus::None:
        break;
    }
    // None goes back to the view as an empty focus name.
    return {};
}
} // namespace

TourOverlayState::TourOverlayState(
    QList<TourStep> steps, QColor shade, qreal opacity, QString nextPage, QString nextLabel, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
    , m_shade(shade)
    , m_opacity(opacity)
    , m_nextPage(std::move(nextPage))
    , m_nextLabel(std::move(nextLabel))
{
    loadImage();
}

void TourOverlayState::loadImage()
{
    const TourStep *current = step();
    // A picture that has arrived once is not fetched again when the user steps back to it.
    if (!current || current->media.isEmpty() || m_readyMedia.contains(current->media))
        return;
    // Copied for the callback, since the user may be on another step when the picture arrives.
    const QString media = current->media;
    // Shown once it has arrived; a picture that fails shows nothing.
    NetworkImageCache::instance().fetch(
        QUrl(media), this,
        [this, media](const QImage &image) {
            if (image.isNull())
                return;
            // Stored by address, not by step, so a late picture never shows on the wrong step:
            // imageSource looks up the current step's own address. Steps that share a picture
            // share the entry.
            m_readyMedia.insert(media);
            Q_EMIT changed();
        },
        NetworkImageKind::Media);
}

const TourStep *TourOverlayState::step() const
{
    // Null when there are no steps, so the getters that use it need their own fallback.
    return m_index >= 0 && m_index < m_steps.size() ? &m_steps.at(m_index) : nullptr;
}

QString TourOverlayState::imageSource() const
{
    const TourStep *current = step();
    if (!current || !m_readyMedia.contains(current->media))
        return {};
    // Encoding also covers slashes and question marks, so the whole address travels as one image
    // id.
    return QStringLiteral("image://netmedia/") + QString::fromLatin1(QUrl::toPercentEncoding(current->media));
}

int TourOverlayState::fillMode() const
{
    // Values of Image.fillMode.
    enum { Stretch = 0, PreserveAspectFit = 1, PreserveAspectCrop = 2, Pad = 6 };
    const TourStep *current = step();
    const QString fit = current ? current->fit : QStringLiteral("cover");
    // A tablet shows the whole picture whatever fit the step asks for, even "fill" or "none".
    // Unlisted names end in the crop below.
    if (AppValues::deviceContext().isTablet.value_or(false) || fit == QLatin1String("contain")
        || fit == QLatin1String("fitWidth") || fit == QLatin1String("fitHeight")
        || fit == QLatin1String("scaleDown"))
        return PreserveAspectFit;
    if (fit == QLatin1String("fill"))
        return Stretch;
    if (fit == QLatin1String("none"))
        return Pad;
    return PreserveAspectCrop;
}

QVariantMap TourOverlayState::contentBox() const
{
    return step() ? step()->content.toMap() : QVariantMap();
}

QVariantMap TourOverlayState::skipBox() const
{
    return step() ? step()->skip.toMap() : QVariantMap();
}

int TourOverlayState::skipAlign() const
{
    return step() ? step()->skipAlign : 1;
}

QVariantMap TourOverlayState::controllerBox() const
{
    return step() ? step()->controller.toMap() : QVariantMap();
}

QRectF TourOverlayState::contentRect(
    const QVariantMap &box, qreal viewW, qreal viewH, qreal naturalW, qreal naturalH) const
{
    return tourPlace(TourBox::fromMap(box), { viewW, viewH }, { naturalW, naturalH });
}

QRectF TourOverlayState::skipRect(const QVariantMap &box, qreal viewW, qreal viewH, qreal naturalW,
    qreal naturalH, const QRectF &controls) const
{
    return tourSkipPlace(TourBox::fromMap(box), { viewW, viewH }, { naturalW, naturalH }, controls);
}

QRectF TourOverlayState::controllerRect(
    const QVariantMap &box, qreal viewW, qreal viewH, qreal naturalH) const
{
    // From the second step on, previous sits beside next.
    return tourControllerPlace(TourBox::fromMap(box), { viewW, viewH }, naturalH, stepCount() > 1 ? 2 : 1);
}

QSizeF TourOverlayState::buttonSize(qreal rowWidth, bool withPrevious, qreal naturalHeight) const
{
    return tourButtonSize(rowWidth, withPrevious ? 2 : 1, naturalHeight);
}

QString TourOverlayState::previousLabel() const
{
    return translated(QStringLiteral("tours_prev"));
}

QString TourOverlayState::nextLabel() const
{
    // With three steps, indexes 0 and 1 get the plain next label; index 2 gets the close label, or
    // the following page's label when a tour follows.
    if (m_index < m_steps.size() - 1)
        return translated(QStringLiteral("tours_next"));
    if (m_nextPage.isEmpty())
        return translated(QStringLiteral("tours_close"));
    return m_nextLabel.isEmpty() ? translated(QStringLiteral("tours_next")) : m_nextLabel;
}

QColor TourOverlayState::focusColor() const
{
    return currentTheme()->isSibling() ? QColor(Qt::black) : QColor(Qt::white);
}

void TourOverlayState::next()
{
    if (!m_outcome.isEmpty())
        return;
    // Also true for an empty list, where the last index is -1, so next then finishes at once.
    if (m_index >= m_steps.size() - 1) {
        close(QStringLiteral("finish"));
        return;
    }
    ++m_index;
    loadImage();
    Q_EMIT changed();
}

void TourOverlayState::previous()
{
    // The index never goes below 0, even if the view calls this while the previous button is
    // hidden.
    if (!m_outcome.isEmpty() || m_index == 0)
        return;
    --m_index;
    loadImage();
    Q_EMIT changed();
}

void TourOverlayState::skip()
{
    if (m_outcome.isEmpty())
        close(QStringLiteral("skip"));
}

QVariantMap TourOverlayState::keyAction(const QString &focus, int key, bool repeat)
{
    // Passes on whether previous is shown, so that focus is not sent to a hidden button.
    const TourKeyResult result = tourKeyAction(focusOf(focus), key, repeat, previousShown());
    if (result.skip)
        skip();
    return { { QStringLiteral("focus"), nameOf(result.focus) },
        { QStringLiteral("handled"), result.handled } };
}

void TourOverlayState::close(const QString &outcome)
{
    // Set before the pop, so a further press cannot close twice or change the answer, and the
    // presenter's delayed check sees a closed overlay and leaves the "showing" flag alone.
    m_outcome = outcome;
    popDialogState(this, outcome);
}
