#pragma once

#include "platform/status_bar.h"

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QVariantMap>

class QDBusServiceWatcher;
class StatusNotifierItemObject;
class StatusMenuObject;

// The desktop's status-bar icon as a StatusNotifierItem on the session bus,
// with its menu exported over dbusmenu (the desktop draws both). The icon is
// available while the bus's StatusNotifierWatcher has taken it and a host
// that shows items is registered with that watcher.
class SystemStatusBar final : public StatusBar
{
    Q_OBJECT

public:
    // One icon per connection: the desktop looks for it at a fixed path.
    explicit SystemStatusBar(QDBusConnection bus, QObject *parent = nullptr);
    ~SystemStatusBar() override;

    bool isAvailable() const override;
    void setIcon(const QString &resourcePath) override;
    void setMenu(const QList<StatusBarItem> &items) override;
    void setToolTip(const QString &text) override;
    // The desktop draws the menu: this asks the hosts showing it to open it.
    void popUpMenu() override;
    // No balloon on this desktop: the icon asks for attention and its tool
    // tip carries the message until the icon is next pressed.
    void showMessage(const QString &title, const QString &body) override;

    // The bus name the item is registered under.
    QString serviceName() const { return m_serviceName; }

private Q_SLOTS:
    // The watcher's hosts came or went.
    void hostsChanged();

private:
    friend class StatusNotifierItemObject;
    friend class StatusMenuObject;

    struct Entry
    {
        int menuId = 0;
        StatusBarItem item;
    };

    void askWatcher();
    void registerWithWatcher();
    void setAvailable(bool available);
    void follow();
    void pressed(Qt::MouseButton button);
    void clicked(int menuId);
    QVariantMap menuProperties(const Entry &entry) const;
    const Entry *entryOf(int menuId) const;

    QDBusConnection m_bus;
    QString m_serviceName;
    StatusNotifierItemObject *m_item = nullptr;
    StatusMenuObject *m_menu = nullptr;
    QDBusServiceWatcher *m_watcherOwner = nullptr;
    bool m_exported = false;
    bool m_nameOwned = false;
    bool m_watcherAnswered = false;
    bool m_watcherHasHost = false;
    bool m_registered = false;
    bool m_registering = false;
    bool m_available = false;
    // Replies from a watcher that has since gone are dropped.
    int m_watcherGeneration = 0;

    QImage m_icon;
    QString m_toolTip;
    QString m_messageTitle;
    QString m_messageBody;
    bool m_messageShown = false;

    QList<Entry> m_entries;
    // The menu id of each item by its id and place among the items with that
    // id (a separator is listed twice); ids stay while the icon lives.
    QHash<QPair<int, int>, int> m_menuIds;
    int m_nextMenuId = 1;
    uint m_revision = 1;
};
