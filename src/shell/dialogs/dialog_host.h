#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

class Router;

// Shows the shared dialogs as routes on the root navigator of the installed
// router. The task completes with the dialog's answer: the value it was
// closed with, none when dismissed or when no router is installed.
class DialogHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static DialogHost &instance();
    static DialogHost *create(QQmlEngine *, QJSEngine *);

    // The router that owns the root navigator.
    static void setRouter(Router *router);
    static Router *router();

    // `view` is the QML file name without ".qml"; the host takes the state.
    QCoro::Task<QVariant> show(QString view, QObject *state, bool dismissible = true);

    // The dialog owning this state is the top-most route.
    bool isTopMost(const QObject *state) const;
    // Closes the top-most dialog with no value; pages are never popped.
    void popTop();
    int openCount() const;

Q_SIGNALS:
    // The stack of open dialogs changed.
    void stackChanged();

private:
    explicit DialogHost(QObject *parent = nullptr);
    void watchRouter(Router *router);
    QPointer<Router> m_router;
};
