#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QVariantMap>

class HtmlDocument;

// Draws an HtmlDocument: the item behind the HtmlText view. The document is
// laid out and painted on the UI thread; the render thread only receives
// finished pictures of it.
class HtmlTextView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
    // Style of "body", laid over the built-in one and over the "body" entry
    // of the overrides: {"font-size": "16px", ...}.
    Q_PROPERTY(QVariantMap bodyStyle READ bodyStyle WRITE setBodyStyle NOTIFY bodyStyleChanged)
    // Selector -> style entries laid over the built-in style sheet.
    Q_PROPERTY(
        QVariantMap styleOverrides READ styleOverrides WRITE setStyleOverrides NOTIFY styleOverridesChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    // Follows the brand; the document is rebuilt in the current theme when
    // it changes.
    Q_PROPERTY(bool sibling READ sibling WRITE setSibling NOTIFY siblingChanged)
    Q_PROPERTY(QString hoveredLink READ hoveredLink NOTIFY hoveredLinkChanged)

public:
    explicit HtmlTextView(QQuickItem *parent = nullptr);
    ~HtmlTextView() override;

    QString html() const { return m_html; }
    void setHtml(const QString &html);
    QVariantMap bodyStyle() const { return m_bodyStyle; }
    void setBodyStyle(const QVariantMap &style);
    QVariantMap styleOverrides() const { return m_styleOverrides; }
    void setStyleOverrides(const QVariantMap &overrides);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    bool sibling() const { return m_sibling; }
    void setSibling(bool sibling);
    QString hoveredLink() const { return m_hoveredLink; }

    const HtmlDocument &document() const { return *m_document; }
    // Height of the pictures handed to the render thread, one per band.
    // Only the bands in view (and one beyond each edge) are painted; the
    // others are painted when scrolling brings them near.
    static constexpr qreal kBandHeight = 1024;
    // What is painted now (item coordinates) and what its pictures hold.
    QRectF paintedArea() const;
    qsizetype paintedBytes() const;

Q_SIGNALS:
    void htmlChanged();
    void bodyStyleChanged();
    void styleOverridesChanged();
    void fontChanged();
    void siblingChanged();
    void hoveredLinkChanged();
    void linkActivated(const QString &link);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void rebuild();
    void measure();
    void wrap();
    // The part of the item that the window shows, inside every clipping
    // ancestor; empty without a window.
    QRectF visibleArea() const;
    // The bands [first, last] to paint for what is in view (none: last <
    // first), across the columns [left, right) in view.
    struct Span
    {
        int first = 0;
        int last = -1;
        qreal left = 0;
        qreal right = 0;
    };
    Span bandsInView() const;
    void checkBandsInView();
    QString linkAt(const QPointF &point) const;
    void setHoveredLink(const QString &link);

    HtmlDocument *m_document;
    QString m_html;
    QVariantMap m_bodyStyle;
    QVariantMap m_styleOverrides;
    QFont m_font;
    bool m_sibling = false;
    QString m_hoveredLink;
    QString m_pressedLink;
    struct Band
    {
        QRectF rect;
        QImage image;
    };
    QList<Band> m_bands;
    bool m_bandsChanged = false;
    Span m_painted;
    QMetaObject::Connection m_frameWatch;
};
