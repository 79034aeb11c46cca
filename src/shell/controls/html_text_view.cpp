/*
 * Turns HTML, styles and a font into an HtmlDocument, sizes the item from its layout and shows it
 * as a column of picture bands. A changed property runs rebuild(), which builds the document and
 * calls measure() for the natural width and then wrap() for the height; wrap() asks for a polish.
 * updatePolish() paints the bands in view into m_bands, and updatePaintNode() makes textures of
 * them. A check in every frame asks for another polish once scrolling shows something outside
 * m_painted. Mouse and hover events look up the link under the pointer.
 */
#include "shell/controls/html_text_view.h"

#include "shell/controls/html_document.h"
#include "shell/controls/html_text.h"
#include "shell/theme/brand_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>
#include <QtMath>

HtmlTextView::HtmlTextView(QQuickItem *parent)
    : QQuickItem(parent)
    , m_document(new HtmlDocument(this))
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    // An image that arrives can change both the natural width and the height, so the whole
    // measurement runs again.
    connect(m_document, &HtmlDocument::imagesChanged, this, &HtmlTextView::measure);
}

HtmlTextView::~HtmlTextView() = default;

void HtmlTextView::setHtml(const QString &html)
{
    if (html == m_html)
        return;
    m_html = html;
    rebuild();
    Q_EMIT htmlChanged();
}

void HtmlTextView::setBodyStyle(const QVariantMap &style)
{
    if (style == m_bodyStyle)
        return;
    m_bodyStyle = style;
    rebuild();
    Q_EMIT bodyStyleChanged();
}

void HtmlTextView::setStyleOverrides(const QVariantMap &overrides)
{
    if (overrides == m_styleOverrides)
        return;
    m_styleOverrides = overrides;
    rebuild();
    Q_EMIT styleOverridesChanged();
}

void HtmlTextView::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    rebuild();
    Q_EMIT fontChanged();
}

// The value itself is not passed to build(); a change only triggers a rebuild, which reads
// currentTheme() anew.
void HtmlTextView::setSibling(bool sibling)
{
    if (sibling == m_sibling)
        return;
    m_sibling = sibling;
    rebuild();
    Q_EMIT siblingChanged();
}

void HtmlTextView::componentComplete()
{
    QQuickItem::componentComplete();
    rebuild();
}

void HtmlTextView::rebuild()
{
    // Initial properties arrive one by one; build once they are all in.
    if (!isComponentComplete())
        return;
    m_document->build(
        m_html, *currentTheme(), HtmlText::mergeOverrides(m_styleOverrides, m_bodyStyle), m_font);
    // The link remembered from the last hover belonged to the old document.
    setHoveredLink(QString());
    measure();
}

// The natural width is the widest line with nothing wrapped.
void HtmlTextView::measure()
{
    m_document->fitImages(width());
    m_document->setTextWidth(-1);
    setImplicitWidth(qCeil(m_document->size().width()));
    // Needed even if the item's width stayed the same, because the text width was just set to
    // unwrapped.
    wrap();
}

void HtmlTextView::wrap()
{
    m_document->fitImages(width());
    m_document->setTextWidth(width() > 0 ? width() : implicitWidth());
    setImplicitHeight(qCeil(m_document->size().height()));
    polish();
}

void HtmlTextView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The height has no influence on the line breaks, and wrap() changes the implicit height
    // itself, so only a new width counts.
    if (isComponentComplete() && newGeometry.width() != oldGeometry.width())
        wrap();
}

void HtmlTextView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        disconnect(m_frameWatch);
        // Scrolling moves an ancestor, which tells this item nothing; every
        // frame looks whether other bands came into view.
        if (value.window)
            m_frameWatch
                = connect(value.window, &QQuickWindow::afterAnimating, this, &HtmlTextView::checkBandsInView);
    }
    if (change == ItemDevicePixelRatioHasChanged || (change == ItemSceneChange && value.window))
        polish();
}

QRectF HtmlTextView::visibleArea() const
{
    if (!window())
        return {};
    const qreal w = width() > 0 ? width() : implicitWidth();
    QRectF area(0, 0, w, m_document->size().height());
    area &= mapRectFromScene(QRectF(0, 0, window()->width(), window()->height()));
    // An ancestor that does not clip lets the text show outside it, so only clipping ones narrow
    // the area.
    for (const QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip())
            area &= mapRectFromItem(ancestor, ancestor->boundingRect());
    }
    return area;
}

HtmlTextView::Span HtmlTextView::bandsInView() const
{
    const QRectF area = visibleArea();
    const qreal h = m_document->size().height();
    if (area.isEmpty() || h <= 0)
        return {};
    // Example: a document 5000 high has bands 0 to 4. With 2500 to 3300 in view the bands are 2
    // and 3, widened by one each way to 1 to 4.
    const int lastBand = qMax(0, qCeil(h / kBandHeight) - 1);
    Span span;
    span.first = qMax(0, int(area.top() / kBandHeight) - 1);
    span.last = qMin(lastBand, int(area.bottom() / kBandHeight) + 1);
    span.left = qFloor(area.left());
    span.right = qCeil(area.right());
    return span;
}

void HtmlTextView::checkBandsInView()
{
    const Span wanted = bandsInView();
    // With nothing in view the present pictures stay, ready for when the item scrolls back.
    if (wanted.last < wanted.first)
        return;
    if (wanted.first < m_painted.first || wanted.last > m_painted.last || wanted.left < m_painted.left
        || wanted.right > m_painted.right)
        polish();
}

QRectF HtmlTextView::paintedArea() const
{
    QRectF area;
    for (const Band &band : m_bands)
        area |= band.rect;
    return area;
}

qsizetype HtmlTextView::paintedBytes() const
{
    qsizetype bytes = 0;
    for (const Band &band : m_bands)
        bytes += band.image.sizeInBytes();
    return bytes;
}

// Painted here, on the UI thread, so the render thread never reads the
// document: it may ask for resources and lay out lazily while drawing.
void HtmlTextView::updatePolish()
{
    // The old pictures go first, so that the early returns before the loop leave none and
    // updatePaintNode() removes the node.
    m_bands.clear();
    m_bandsChanged = true;
    m_painted = {};
    update();
    const qreal w = width() > 0 ? width() : implicitWidth();
    const qreal h = m_document->size().height();
    if (w <= 0 || h <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    const Span span = bandsInView();
    if (span.right <= span.left)
        return;
    m_painted = span;
    for (int band = span.first; band <= span.last; ++band) {
        const qreal top = band * kBandHeight;
        // The last band ends with the document: at a height of 2500, band 2 starts at 2048 and is
        // 452 high.
        const QRectF rect(span.left, top, span.right - span.left, qMin(kBandHeight, h - top));
        QImage image(QSize(qCeil(rect.width() * dpr), qCeil(rect.height() * dpr)),
            QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return;
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(
            QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(-rect.left(), -top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = rect;
        layout->draw(&painter, context);
        // Ended before the append, since copying a QImage that is still being painted on
        // duplicates its pixels.
        painter.end();
        m_bands.append({ rect, image });
    }
}

// Runs on the render thread while the UI thread waits, so m_bands can be read here without a lock.
QSGNode *HtmlTextView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!m_bandsChanged && old)
        return old;
    m_bandsChanged = false;
    delete old;
    if (m_bands.isEmpty() || !window())
        return nullptr;
    auto *root = new QSGNode;
    for (const Band &band : std::as_const(m_bands)) {
        QSGImageNode *node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(band.image));
        // The texture is freed with its node, so deleting the old root releases the textures of
        // all its bands.
        node->setOwnsTexture(true);
        node->setRect(band.rect);
        node->setFiltering(QSGTexture::Linear);
        root->appendChildNode(node);
    }
    return root;
}

QString HtmlTextView::linkAt(const QPointF &point) const
{
    return m_document->documentLayout()->anchorAt(point);
}

void HtmlTextView::setHoveredLink(const QString &link)
{
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    Q_EMIT hoveredLinkChanged();
}

// A press away from a link goes on to what lies below.
void HtmlTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = linkAt(event->position());
    event->setAccepted(!m_pressedLink.isEmpty());
}

void HtmlTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position());
    // Decided before m_pressedLink is cleared. A press on one link released over another activates
    // nothing.
    const bool activated = !link.isEmpty() && link == m_pressedLink;
    m_pressedLink.clear();
    if (activated)
        Q_EMIT linkActivated(link);
}

// The grab can be taken away, for example by a Flickable that starts to scroll; no release follows
// then.
void HtmlTextView::mouseUngrabEvent()
{
    m_pressedLink.clear();
}

void HtmlTextView::hoverEnterEvent(QHoverEvent *event)
{
    setHoveredLink(linkAt(event->position()));
    QQuickItem::hoverEnterEvent(event);
}

void HtmlTextView::hoverMoveEvent(QHoverEvent *event)
{
    setHoveredLink(linkAt(event->position()));
    QQuickItem::hoverMoveEvent(event);
}

void HtmlTextView::hoverLeaveEvent(QHoverEvent *event)
{
    setHoveredLink(QString());
    QQuickItem::hoverLeaveEvent(event);
}
