#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The submit button's state: its width while the page's progress runs (the
// button shrinks into a ring and grows back), whether the label or the ring
// shows, and its colours at rest, focused and hovered.
class SubmitButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The page's animation value, 0 at rest to 1 while busy.
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    // The width the button is given (the form may hold it under its own).
    Q_PROPERTY(qreal shownWidth READ shownWidth WRITE setShownWidth NOTIFY shownWidthChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY lookChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY lookChanged)
    // The label's colour while not focused; transparent: the brand's text colour.
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY lookChanged)

    Q_PROPERTY(qreal animatedWidth READ animatedWidth NOTIFY progressChanged)
    Q_PROPERTY(bool showsLabel READ showsLabel NOTIFY shownWidthChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY lookChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY lookChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY lookChanged)
    Q_PROPERTY(QColor spinnerColor READ spinnerColor NOTIFY lookChanged)
    Q_PROPERTY(qreal spinnerStrokeWidth READ spinnerStrokeWidth CONSTANT)
    // A dark edge on both sides of the thin ring where the ring alone would
    // hardly show on the fill (white on amber); transparent where it shows.
    Q_PROPERTY(QColor spinnerHaloColor READ spinnerHaloColor NOTIFY lookChanged)
    Q_PROPERTY(qreal spinnerHaloWidth READ spinnerHaloWidth CONSTANT)
    // Opacity of the brand-coloured tint over the button.
    Q_PROPERTY(qreal tintOpacity READ tintOpacity NOTIFY lookChanged)

public:
    static constexpr qreal restWidth = 400;
    static constexpr qreal busyWidth = 50;
    // The share of the progress over which the button shrinks.
    static constexpr qreal shrinkEnd = 0.15;
    // At this width or less the ring replaces the label.
    static constexpr qreal labelMinWidth = 75;
    // The least contrast a ring needs against what lies around it.
    static constexpr qreal ringContrast = 3;

    explicit SubmitButtonState(QObject *parent = nullptr);

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    qreal shownWidth() const { return m_shownWidth; }
    void setShownWidth(qreal width);
    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor &color);

    qreal animatedWidth() const;
    bool showsLabel() const { return m_shownWidth > labelMinWidth; }
    QColor brandColor() const;
    QColor fillColor() const;
    qreal borderWidth() const;
    QColor borderColor() const;
    QColor textColor() const;
    QColor spinnerColor() const;
    qreal spinnerStrokeWidth() const { return 1; }
    QColor spinnerHaloColor() const;
    // On each side of the ring.
    qreal spinnerHaloWidth() const { return 1.5; }
    qreal tintOpacity() const { return m_hovered ? 0.1 : 0; }

Q_SIGNALS:
    void progressChanged();
    void shownWidthChanged();
    void lookChanged();

private:
    qreal m_progress = 0;
    qreal m_shownWidth = restWidth;
    bool m_focused = false;
    bool m_hovered = false;
    QColor m_labelColor = Qt::transparent;
};
