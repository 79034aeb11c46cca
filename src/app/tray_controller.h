#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class StatusBar;
class VpnModel;
struct StatusBarItem;

// The status-bar icon and its menu (status line, Show, Hide, Quit), and what
// the window's close button does: hide to the status bar when the desktop
// has one, else quit, so no hidden window is left without a way back.
class TrayController : public QObject
{
    Q_OBJECT

public:
    enum ItemId { StatusLine = 1, Separator, Show, Hide, Quit };

    TrayController(StatusBar *bar, QWindow *window, QObject *parent = nullptr);
    ~TrayController() override;

    // The installed controller, or none.
    static TrayController *current();
    // The status-bar icon, when the desktop shows one.
    StatusBar *availableBar() const;

    void install();
    QCoro::Task<> updateIcon();
    QCoro::Task<> updateMenu();
    void showWindow();
    void hideWindow();
    void followAvailability();
    QCoro::Task<> quit();

    // The icon's resource path for the tunnel state.
    static QString iconTemplate(bool verified);
    // How the process ends (tests record it).
    void setExit(std::function<void(int)> exit) { m_exit = std::move(exit); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<StatusBarItem> menuItems(bool windowVisible, const QString &status) const;

    QPointer<StatusBar> m_bar;
    QPointer<QWindow> m_window;
    std::function<void(int)> m_exit;
    bool m_listening = false;
};
