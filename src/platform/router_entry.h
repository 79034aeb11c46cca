#pragma once

#include "platform/router_result.h"
#include "platform/router_route.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

// One route on a navigator's stack: a page, the shell, or a dialog. Owns the
// page's state object and completes its pending result when it leaves.
class RouterEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Entries are made by the router")
    Q_PROPERTY(QString uri READ uri CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString matchedLocation READ matchedLocation CONSTANT)
    Q_PROPERTY(QString view READ view CONSTANT)
    Q_PROPERTY(QUrl viewUrl READ viewUrl CONSTANT)
    Q_PROPERTY(QObject *state READ state CONSTANT)
    Q_PROPERTY(bool dialog READ isDialog CONSTANT)
    Q_PROPERTY(bool dismissible READ isDismissible CONSTANT)
    Q_PROPERTY(QString stateProperty READ stateProperty CONSTANT)

public:
    enum class Kind { Page, Shell, Dialog };

    RouterEntry(Kind kind, RouteState routeState, RoutePage page, QObject *parent = nullptr);
    ~RouterEntry() override;

    Kind kind() const { return m_kind; }
    bool isDialog() const { return m_kind == Kind::Dialog; }
    bool isShell() const { return m_kind == Kind::Shell; }
    const RouteState &routeState() const { return m_routeState; }
    QString uri() const { return m_routeState.uri; }
    // Where the router is while this entry is on top: the whole location for
    // the page of the location, its own part of the path for a parent page.
    QString location() const { return m_location.isEmpty() ? m_routeState.uri : m_location; }
    void setLocation(const QString &location) { m_location = location; }
    QString name() const { return m_routeState.name; }
    QString matchedLocation() const { return m_routeState.matchedLocation; }
    // The screen name reported for this route: its name, else its path.
    QString screenName() const;
    QString view() const { return m_view; }
    QUrl viewUrl() const;
    QObject *state() const { return m_state; }

    // The view property that receives the state: "pageState" for pages,
    // "dialogState" for dialogs.
    QString stateProperty() const
    {
        return isDialog() ? QStringLiteral("dialogState") : QStringLiteral("pageState");
    }

    bool isDismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    // A page may refuse a `maybePop` (a leave confirmation, say).
    using PopGuard = std::function<QCoro::Task<bool>()>;
    void setPopGuard(PopGuard guard) { m_popGuard = std::move(guard); }
    const PopGuard &popGuard() const { return m_popGuard; }

    RouterResult result() const { return m_result; }
    void complete(const QVariant &value) { m_result.complete(value); }

    // Asks the router to take this entry off its navigator with the result
    // (a dialog closing itself, whatever lies above it).
    Q_INVOKABLE void close(const QVariant &result = {});
    // A tap on the barrier or Escape: closes with no value when the entry
    // may be dismissed; false when it may not.
    Q_INVOKABLE bool dismiss();

    // The entry that owns a page state, or none.
    static RouterEntry *forState(const QObject *state);

Q_SIGNALS:
    void closeRequested(RouterEntry *entry, const QVariant &result);

private:
    Kind m_kind;
    RouteState m_routeState;
    QString m_location;
    QString m_view;
    QObject *m_state = nullptr;
    bool m_dismissible = true;
    PopGuard m_popGuard;
    RouterResult m_result;
};
