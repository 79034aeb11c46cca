#include "platform/system_status_bar.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

SystemStatusBar::SystemStatusBar(QObject *parent, std::chrono::milliseconds availabilityPoll)
    : StatusBar(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT iconPressed(Qt::LeftButton);
        else if (reason == QSystemTrayIcon::Context) {
            // The desktop opens the menu attached to the icon by itself; a
            // listener asking for it during this press would open a second one.
            m_desktopOpensMenu = true;
            Q_EMIT iconPressed(Qt::RightButton);
            m_desktopOpensMenu = false;
        }
    });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &StatusBar::messageClicked);
    auto *poll = new QTimer(this);
    poll->setInterval(availabilityPoll);
    connect(poll, &QTimer::timeout, this, &SystemStatusBar::follow);
    poll->start();
}

SystemStatusBar::~SystemStatusBar()
{
    m_icon->hide();
    delete m_menu;
}

bool SystemStatusBar::isAvailable() const
{
    return m_shown;
}

void SystemStatusBar::setIcon(const QString &resourcePath)
{
    m_icon->setIcon(QIcon(resourcePath));
    m_hasIcon = true;
    follow();
}

void SystemStatusBar::follow()
{
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (tray && m_hasIcon && !m_icon->isVisible()) {
        ensureMenu();
        m_icon->show();
    } else if (!tray && m_icon->isVisible())
        m_icon->hide();
    const bool shown = tray && m_icon->isVisible();
    if (shown != m_shown) {
        m_shown = shown;
        Q_EMIT availabilityChanged();
    }
}

// The menu is a widget, and the first one sets up the whole widget style; it
// is made only once there is an icon to hold it (or a press to open it).
void SystemStatusBar::ensureMenu()
{
    if (m_menu)
        return;
    m_menu = new QMenu;
    m_menu->addActions(m_menuActions);
    m_icon->setContextMenu(m_menu);
}

void SystemStatusBar::setMenu(const QList<StatusBarItem> &items)
{
    // The actions belong to this object, so clearing the menu keeps them.
    // An item listed twice (the separator) needs an action per place: a
    // menu shows one action once.
    if (m_menu)
        m_menu->clear();
    m_menuActions.clear();
    QHash<int, int> seen;
    for (const StatusBarItem &item : items) {
        QAction *&action = m_actions[qMakePair(item.id, seen[item.id]++)];
        if (!action) {
            action = new QAction(this);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { Q_EMIT itemClicked(id); });
        }
        action->setSeparator(item.separator);
        action->setText(item.label);
        action->setEnabled(!item.disabled);
        m_menuActions << action;
    }
    if (m_menu)
        m_menu->addActions(m_menuActions);
}

void SystemStatusBar::setToolTip(const QString &text)
{
    m_icon->setToolTip(text);
}

void SystemStatusBar::showMessage(const QString &title, const QString &body)
{
    m_icon->showMessage(title, body);
}

void SystemStatusBar::popUpMenu()
{
    if (m_desktopOpensMenu || (m_menu && m_menu->isVisible()))
        return;
    ensureMenu();
    m_menu->popup(QCursor::pos());
}
