#pragma once

#include "platform/status_bar.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>

#include <chrono>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The desktop's status-bar icon (QSystemTrayIcon) with one QMenu. Each item
// id keeps its QAction for the life of the icon; a new menu reorders them.
class SystemStatusBar final : public StatusBar
{
    Q_OBJECT

public:
    // How often the desktop is asked whether it has a status bar (Qt tells nobody when one appears).
    static constexpr std::chrono::milliseconds kAvailabilityPoll { 2000 };

    explicit SystemStatusBar(
        QObject *parent = nullptr, std::chrono::milliseconds availabilityPoll = kAvailabilityPoll);
    ~SystemStatusBar() override;

    bool isAvailable() const override;
    void setIcon(const QString &resourcePath) override;
    void setMenu(const QList<StatusBarItem> &items) override;
    void setToolTip(const QString &text) override;
    void popUpMenu() override;
    void showMessage(const QString &title, const QString &body) override;

private:
    // Shows or hides the icon as the desktop's status bar comes and goes.
    void follow();
    void ensureMenu();

    QSystemTrayIcon *m_icon = nullptr;
    bool m_hasIcon = false;
    bool m_shown = false;
    bool m_desktopOpensMenu = false;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_menuActions;
    // By item id and place among the items with that id.
    QHash<QPair<int, int>, QAction *> m_actions;
};
