#include "shell/controls/html_document.h"

#include "shell/controls/html_text.h"
#include "shell/controls/network_image_cache.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>
#include <QtMath>

#include <algorithm>

namespace {
const QString kCachedPrefix = QStringLiteral("image://netimage/");
// The size the markup gave a picture (0: none), kept before it is fitted.
constexpr int kDeclaredWidth = QTextFormat::UserProperty + 1;
constexpr int kDeclaredHeight = QTextFormat::UserProperty + 2;

struct Range
{
    int position;
    int length;
};

// Where the given picture stands in the document, last first, so that
// removing one range leaves the others in place.
QList<Range> imageRanges(const QTextDocument &doc, const QString &name)
{
    QList<Range> ranges;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && format.toImageFormat().name() == name)
                ranges.prepend({ fragment.position(), fragment.length() });
        }
    }
    return ranges;
}

// A format for a range, gathered first: setting it during the walk would
// split the fragments under it.
struct FormatFix
{
    Range range;
    QTextCharFormat format;
};

void applyFixes(QTextDocument &doc, const QList<FormatFix> &fixes)
{
    for (const FormatFix &fix : fixes) {
        QTextCursor cursor(&doc);
        cursor.setPosition(fix.range.position);
        cursor.setPosition(fix.range.position + fix.range.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(fix.format);
    }
}
} // namespace

HtmlDocument::HtmlDocument(QObject *parent)
    : QTextDocument(parent)
{
    setUndoRedoEnabled(false);
    setDocumentMargin(0);
    // No process-wide loader may answer for what loadResource() refuses.
    setResourceProvider([](const QUrl &) { return QVariant(); });
    QTextOption option = defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setDefaultTextOption(option);
}

void HtmlDocument::build(
    const QString &html, const BrandTheme &theme, const QVariantMap &overrides, const QFont &font)
{
    clear();
    m_pending.clear();
    setDefaultFont(font);
    setHtml(HtmlText::prepare(html, theme, overrides));
    sizeHeadings();
    fillCollapsedTables(rootFrame());
    fetchImages();
}

QUrl HtmlDocument::networkImageUrl(const QString &name)
{
    QUrl url;
    if (name.startsWith(kCachedPrefix))
        url = QUrl(QUrl::fromPercentEncoding(name.mid(kCachedPrefix.size()).toLatin1()));
    else
        url = QUrl(name);
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return {};
}

QVariant HtmlDocument::loadResource(int, const QUrl &)
{
    // Qt's own loader would read local files, inline data and its parent's
    // loader; the view may be drawn on another thread, where nothing may be
    // created either.
    return {};
}

// Qt scales every heading by a fixed step of its own over the font size the
// style sheet gave it; the style sheet's size is the one meant.
void HtmlDocument::sizeHeadings()
{
    QList<FormatFix> fixes;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 6)
            continue;
        // Qt's step for <h1> is +3, down to -2 for <h6>; another step inside
        // a heading came from the markup and stays.
        const int qtStep = 4 - level;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontPixelSize)
                || format.intProperty(QTextFormat::FontSizeAdjustment) != qtStep)
                continue;
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            fixes.append({ { fragment.position(), fragment.length() }, format });
        }
    }
    applyFixes(*this, fixes);
}

// Qt's layout leaves out the own background of a table with collapsed
// borders (an alert) and paints only its cells', so the cells carry it.
void HtmlDocument::fillCollapsedTables(QTextFrame *frame)
{
    const auto children = frame->childFrames();
    for (QTextFrame *child : children) {
        fillCollapsedTables(child);
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table || !table->format().borderCollapse()
            || table->format().background().style() == Qt::NoBrush)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                if (cell.row() != row || cell.column() != column
                    || format.background().style() != Qt::NoBrush)
                    continue;
                format.setBackground(table->format().background());
                cell.setFormat(format);
            }
        }
    }
}

void HtmlDocument::fetchImages()
{
    QStringList names;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && !names.contains(format.toImageFormat().name()))
                names << format.toImageFormat().name();
        }
    }
    for (const QString &name : std::as_const(names)) {
        const QUrl url = networkImageUrl(name);
        if (url.isEmpty() || !NetworkImageCache::allowed(url)) {
            removeImages(name);
            continue;
        }
        // Room for the picture while it loads, and never a trip to loadResource.
        QImage placeholder(1, 1, QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(Qt::transparent);
        addResource(ImageResource, QUrl(name), placeholder);
        m_pending.insert(name);
        NetworkImageCache::instance().fetch(
            url, this, [this, name](const QImage &image) { imageArrived(name, image); });
    }
}

void HtmlDocument::imageArrived(const QString &name, const QImage &image)
{
    // An answer for content that a later build replaced.
    if (!m_pending.remove(name))
        return;
    if (image.isNull()) {
        removeImages(name);
    } else {
        addResource(ImageResource, QUrl(name), image);
        for (const Range &range : imageRanges(*this, name))
            markContentsDirty(range.position, range.length);
    }
    Q_EMIT imagesChanged();
}

void HtmlDocument::removeImages(const QString &name)
{
    for (const Range &range : imageRanges(*this, name)) {
        QTextCursor cursor(this);
        cursor.setPosition(range.position);
        cursor.setPosition(range.position + range.length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void HtmlDocument::fitImages(qreal maxWidth)
{
    const qreal widest = maxWidth > 0 ? qMin(maxWidth, kMaxImageSide) : kMaxImageSide;
    QList<FormatFix> fixes;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (!format.hasProperty(kDeclaredWidth)) {
                format.setProperty(
                    kDeclaredWidth, format.hasProperty(QTextFormat::ImageWidth) ? format.width() : 0.0);
                format.setProperty(
                    kDeclaredHeight, format.hasProperty(QTextFormat::ImageHeight) ? format.height() : 0.0);
            }
            const QImage image = resource(ImageResource, QUrl(format.name())).value<QImage>();
            const QSizeF natural = image.isNull() ? QSizeF(1, 1) : QSizeF(image.size());
            qreal w = format.doubleProperty(kDeclaredWidth);
            qreal h = format.doubleProperty(kDeclaredHeight);
            // One side given: the other follows the picture's proportions.
            if (w <= 0 && h <= 0) {
                w = natural.width();
                h = natural.height();
            } else if (w <= 0) {
                w = h * natural.width() / natural.height();
            } else if (h <= 0) {
                h = w * natural.height() / natural.width();
            }
            const qreal scale = std::min({ qreal(1), widest / w, kMaxImageSide / h });
            const qreal fittedW = std::max(qreal(1), qreal(qFloor(w * scale)));
            const qreal fittedH = std::max(qreal(1), qreal(qFloor(h * scale)));
            if (format.hasProperty(QTextFormat::ImageWidth) && format.hasProperty(QTextFormat::ImageHeight)
                && format.width() == fittedW && format.height() == fittedH)
                continue;
            format.setWidth(fittedW);
            format.setHeight(fittedH);
            fixes.append({ { fragment.position(), fragment.length() }, format });
        }
    }
    applyFixes(*this, fixes);
}
