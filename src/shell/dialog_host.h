#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

class DialogSession;
class QQuickItem;
class QQuickWindow;
class Router;

// Shows the shared dialogs. With the app's router installed a dialog is a
// route on its root navigator; without one (tools, tests) it opens in a
// frame over the given window. Either way the task completes with the
// dialog's answer: the value it was closed with, none when dismissed.
class DialogHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static DialogHost &instance();
    static DialogHost *create(QQmlEngine *, QJSEngine *);

    // The router that owns the root navigator (none: frames in a window).
    static void setRouter(Router *router);
    static Router *router();
    // Window for frames when there is no router; default: the first one.
    static void setWindow(QQuickWindow *window);

    // `view` is the QML file name without ".qml"; the host takes the state.
    QCoro::Task<QVariant> show(QString view, QObject *state, bool dismissible = true);

    // The dialog owning this state is the top-most route or frame.
    bool isTopMost(const QObject *state) const;
    // Closes the top-most dialog with no value; pages are never popped.
    void popTop();
    int openCount() const;

Q_SIGNALS:
    // The stack of open dialogs changed.
    void stackChanged();

private:
    explicit DialogHost(QObject *parent = nullptr);
    QQuickWindow *targetWindow() const;
    void watchRouter(Router *router);
    QList<QPointer<DialogSession>> m_sessions;
    QPointer<Router> m_router;
    QPointer<QQuickWindow> m_window;
};
