#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

class LoadingOverlayClosed;

// The handle of one modal busy overlay. A handle shows at most once: after a
// show, or a dismiss that came first, later shows do nothing. The overlay
// closes itself once it is dismissed and is the top-most dialog.
class LoadingOverlay : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool mayShow READ mayShow NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)

public:
    explicit LoadingOverlay(QObject *parent = nullptr);
    ~LoadingOverlay() override;

    bool mayShow() const { return m_mayShow; }
    bool closed() const;
    // Whether the closed value holder still exists.
    bool holderAlive() const { return !m_closed.isNull(); }

    // Completes when the overlay closes: true for its dismiss button, none
    // when it was closed by dismiss() or was never shown.
    QCoro::Task<QVariant> show(QString message = {}, QString dismissLabel = {});
    Q_INVOKABLE QCoro::QmlTask showOverlay(const QString &message = {}, const QString &dismissLabel = {});
    // Never fails.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void release();

Q_SIGNALS:
    void changed();

private:
    bool m_mayShow = true;
    QPointer<LoadingOverlayClosed> m_closed;
};
