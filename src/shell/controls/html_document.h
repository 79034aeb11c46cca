#pragma once

#include <QFont>
#include <QImage>
#include <QSet>
#include <QString>
#include <QTextDocument>
#include <QVariantMap>

class BrandTheme;
class QTextFrame;

// A server text as Qt's rich-text document, built the way the HtmlText view
// shows it. Nothing reaches the network or the disk behind its back: the only
// pictures it shows are network images the shared image cache brought from an
// allowed host, whatever the markup looks like; a picture that fails or may
// not be fetched takes no room.
class HtmlDocument final : public QTextDocument
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HtmlDocument)

public:
    explicit HtmlDocument(QObject *parent = nullptr);

    // Replaces the content. `font` is the view's font, the base of the text.
    void build(const QString &html, const BrandTheme &theme, const QVariantMap &overrides, const QFont &font);
    // Pictures still on their way.
    int pendingImages() const { return int(m_pending.size()); }
    // The largest side a picture is drawn with, whatever the markup or the
    // picture itself says.
    static constexpr qreal kMaxImageSide = 2048;
    // Draws every picture no wider than maxWidth (when above 0) and no
    // larger than kMaxImageSide, keeping its proportions.
    void fitImages(qreal maxWidth);
    // The web address a picture of the markup names, through the image cache
    // or directly; empty for every other source.
    static QUrl networkImageUrl(const QString &name);

Q_SIGNALS:
    // A picture arrived or a failed one was taken out: sizes changed.
    void imagesChanged();

protected:
    // Every resource the markup names is refused here: pictures come only
    // through fetchImages(), style sheets and backgrounds never.
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void sizeHeadings();
    void fillCollapsedTables(QTextFrame *frame);
    void fetchImages();
    void imageArrived(const QString &name, const QImage &image);
    void removeImages(const QString &name);
    QSet<QString> m_pending;
};
