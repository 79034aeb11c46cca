#pragma once

#include "shell/page/tour_steps.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The coach-mark overlay of a tour: one step per picture, "previous" and
// "next" (which finishes on the last step) and the skip button. Closes its
// dialog entry with "finish" or "skip".
class TourOverlayState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the tour presenter")
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(int fillMode READ fillMode NOTIFY changed)
    Q_PROPERTY(QVariantMap contentBox READ contentBox NOTIFY changed)
    Q_PROPERTY(QVariantMap skipBox READ skipBox NOTIFY changed)
    Q_PROPERTY(int skipAlign READ skipAlign NOTIFY changed)
    Q_PROPERTY(QVariantMap controllerBox READ controllerBox NOTIFY changed)
    Q_PROPERTY(QColor shadeColor READ shadeColor NOTIFY changed)
    Q_PROPERTY(qreal shadeOpacity READ shadeOpacity CONSTANT)
    Q_PROPERTY(bool previousShown READ previousShown NOTIFY changed)
    Q_PROPERTY(QString previousLabel READ previousLabel CONSTANT)
    Q_PROPERTY(QString nextLabel READ nextLabel NOTIFY changed)
    Q_PROPERTY(QColor focusColor READ focusColor CONSTANT)

public:
    // nextPage: the page whose tour follows (empty: none).
    TourOverlayState(QList<TourStep> steps, QColor shade, qreal opacity, QString nextPage, QString nextLabel,
        QObject *parent = nullptr);

    int stepCount() const { return int(m_steps.size()); }
    int index() const { return m_index; }
    QString imageSource() const;
    int fillMode() const;
    QVariantMap contentBox() const;
    QVariantMap skipBox() const;
    int skipAlign() const;
    QVariantMap controllerBox() const;
    QColor shadeColor() const { return m_shade; }
    qreal shadeOpacity() const { return m_opacity; }
    bool previousShown() const { return m_index > 0; }
    QString previousLabel() const;
    QString nextLabel() const;
    QColor focusColor() const;
    const QList<TourStep> &steps() const { return m_steps; }
    // The answer the overlay closed with ("finish", "skip"), empty while open.
    QString outcome() const { return m_outcome; }

    // Where the overlay's parts go in a view of viewW x viewH, for the box
    // the view shows (passed in, so the view's binding follows the step).
    Q_INVOKABLE QRectF contentRect(
        const QVariantMap &box, qreal viewW, qreal viewH, qreal naturalW, qreal naturalH) const;
    // The skip button keeps its own height and stays off the controller row
    // placed at `controls`.
    Q_INVOKABLE QRectF skipRect(const QVariantMap &box, qreal viewW, qreal viewH, qreal naturalW,
        qreal naturalH, const QRectF &controls) const;
    // Wide enough for the most buttons any step shows, so the row keeps its
    // place from step to step.
    Q_INVOKABLE QRectF controllerRect(const QVariantMap &box, qreal viewW, qreal viewH, qreal naturalH) const;
    // Each controller button, with or without the previous one beside it.
    Q_INVOKABLE QSizeF buttonSize(qreal rowWidth, bool withPrevious, qreal naturalHeight) const;

    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void skip();
    // focus: "skip", "next" or "previous". Returns {focus, handled}; a
    // "Go Back" key skips the tour.
    Q_INVOKABLE QVariantMap keyAction(const QString &focus, int key, bool repeat);

Q_SIGNALS:
    void changed();
    // Not in a dialog entry (tests, galleries): the answer goes here.
    void popRequested(const QVariant &result);

private:
    void close(const QString &outcome);
    void loadImage();
    const TourStep *step() const;

    QList<TourStep> m_steps;
    QColor m_shade;
    qreal m_opacity;
    QString m_nextPage;
    QString m_nextLabel;
    int m_index = 0;
    QString m_outcome;
    QSet<QString> m_readyMedia;
};
