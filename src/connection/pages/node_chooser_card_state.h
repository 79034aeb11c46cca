#pragma once

#include "connection/node.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NodeModel;

// The region card under the home page's status text: shows the choice,
// picks a region silently for a new user, and opens the nodes page.
class NodeChooserCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasRegion READ hasRegion NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString flag READ flag NOTIFY changed)
    Q_PROPERTY(QString centreText READ centreText NOTIFY changed)
    Q_PROPERTY(QString badgeKind READ badgeKind NOTIFY changed)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY changed)
    Q_PROPERTY(QStringList adminLines READ adminLines NOTIFY changed)
    Q_PROPERTY(bool adminLinesRed READ adminLinesRed NOTIFY changed)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)

public:
    explicit NodeChooserCardState(QObject *parent = nullptr);

    // none: no silent pick tried; true: one runs; false: it finished.
    std::optional<bool> autoPickState() const { return m_autoPickState; }
    bool hasRegion() const;
    // "flag", "icon" (nothing chosen) or "spinner" (a pick runs).
    QString avatar() const;
    QString flag() const;
    QString centreText() const;
    // The plan badge of the selection's type ("free", "regular", "vip"), "" without one.
    QString badgeKind() const;
    QString badgeLabel() const;
    QStringList adminLines() const;
    bool adminLinesRed() const;
    bool focused() const { return m_focused; }
    void setFocused(bool focused);

    // The card's build step: the free-signup clean-up, the silent pick and
    // the sign-in reset.
    Q_INVOKABLE void rebuild();
    Q_INVOKABLE void tap();
    // The card reports its flag did not load.
    Q_INVOKABLE void flagFailed();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> silentPick(QString type, QString region, QList<NodePtr> nodes);

    std::optional<bool> m_autoPickState;
    bool m_focused = false;
    bool m_inBuild = false;
};
