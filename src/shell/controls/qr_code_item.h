#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A QR code of a text, drawn square and centred in the item with a quiet
// zone. `failed` is set when the text cannot be encoded (or is empty), so
// a caller can show its own fallback.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // "L", "M", "Q" or "H".
    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int modules READ modules NOTIFY failedChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString level() const { return m_level; }
    void setLevel(const QString &level);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool failed() const { return m_failed; }
    int modules() const { return m_matrix.width(); }

    void paint(QPainter *painter) override;

    // One pixel per module, black on white; a null image when it cannot be made.
    static QImage encode(const QString &text, const QString &level);

Q_SIGNALS:
    void textChanged();
    void levelChanged();
    void colorChanged();
    void failedChanged();

private:
    void rebuild();

    QString m_text;
    QString m_level = QStringLiteral("L");
    QColor m_color = Qt::black;
    QImage m_matrix;
    bool m_failed = true;
};
