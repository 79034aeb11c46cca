#include "platform/system_status_bar.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

SystemStatusBar::SystemStatusBar(QObject *parent)
    : StatusBar(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(new QMenu)
{
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT iconPressed(Qt::LeftButton);
        else if (reason == QSystemTrayIcon::Context)
            Q_EMIT iconPressed(Qt::RightButton);
    });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &StatusBar::messageClicked);
}

SystemStatusBar::~SystemStatusBar()
{
    m_icon->hide();
    delete m_menu;
}

bool SystemStatusBar::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemStatusBar::setIcon(const QString &resourcePath)
{
    m_icon->setIcon(QIcon(resourcePath));
    if (QSystemTrayIcon::isSystemTrayAvailable() && !m_icon->isVisible())
        m_icon->show();
}

void SystemStatusBar::setMenu(const QList<StatusBarItem> &items)
{
    // The actions belong to this object, so clearing the menu keeps them.
    // An item listed twice (the separator) needs an action per place: a
    // menu shows one action once.
    m_menu->clear();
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
        m_menu->addAction(action);
    }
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
    m_menu->popup(QCursor::pos());
}
