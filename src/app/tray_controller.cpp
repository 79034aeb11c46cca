/*
 * Keeps the status-bar icon, its menu and its tooltip in step with the VPN state, and decides
 * whether closing the window hides it or quits the app. install() makes the controller the current
 * one, sets a plain first menu and connects the bar's signals. From then on clicks and window
 * closes lead to showWindow(), hideWindow() or quit(). Showing and hiding change the window first
 * and then run updateMenu(), which reads the new visibility. Coroutines that wait can outlive the
 * controller, so they check a ResumeGuard before touching members again.
 */
#include "app/tray_controller.h"

#include "app/app_root.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/app_log.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/status_bar.h"
#include "platform/traced_exception.h"
#include "shell/network/tray_status.h"
#include "shell/theme/themed_assets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace {
// The QPointer clears itself when the controller is destroyed, so current() then gives null
// instead of a dangling pointer.
QPointer<TrayController> &installed()
{
    static QPointer<TrayController> controller;
    return controller;
}

void trayError(const std::exception_ptr &error)
{
    debugLog(QStringLiteral("Tray error: ") + TracedException::textOf(error));
}

} // namespace

TrayController::TrayController(StatusBar *bar, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
    , m_window(window)
    , m_exit([](int code) { QCoreApplication::exit(code); })
{ }

TrayController::~TrayController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

// Null both for a missing bar and for one that exists but is unavailable, so one test covers the
// two cases.
StatusBar *TrayController::availableBar() const
{
    return m_bar && m_bar->isAvailable() ? m_bar.data() : nullptr;
}

TrayController *TrayController::current()
{
    return installed();
}

// The {{source}} part stays in the result as a placeholder. For a verified connection the file
// name is app_icon_check.png, otherwise app_icon.png.
QString TrayController::iconTemplate(bool verified)
{
    return QStringLiteral("assets/images/alias/{{source}}/app_icon")
        + (verified ? QStringLiteral("_check") : QString()) + QStringLiteral(".png");
}

// Gives six entries for a visible window and five for a hidden one, where Hide is left out.
QList<StatusBarItem> TrayController::menuItems(bool windowVisible, const QString &status) const
{
    QList<StatusBarItem> items;
    items << StatusBarItem { StatusLine, false, status, true };
    items << StatusBarItem { Separator, true, {}, true };
    items << StatusBarItem { Show, false, translated(QStringLiteral("tray_show")), false };
    if (windowVisible)
        items << StatusBarItem { Hide, false, translated(QStringLiteral("tray_hide")), false };
    items << StatusBarItem { Separator, true, {}, true };
    items << StatusBarItem { Quit, false, translated(QStringLiteral("tray_quit")), false };
    return items;
}

void TrayController::install()
{
    installed() = this;
    spawnGuarded(updateIcon());
    // The labels are fixed English: start-up calls install() before it waits for the translations
    // and mounts the root view. updateMenu() returns early while there is no navigator, so this
    // menu stays until then.
    try {
        if (m_bar)
            m_bar->setMenu({ StatusBarItem { Show, false, QStringLiteral("Show"), false },
                StatusBarItem { Hide, false, QStringLiteral("Hide"), false },
                StatusBarItem { Separator, true, {}, true },
                StatusBarItem { Quit, false, QStringLiteral("Quit"), false } });
    } catch (...) {
        trayError(std::current_exception());
    }
    // Qt::UniqueConnection does not work with lambdas, so this flag keeps a second install() from
    // connecting them again and handling each click twice.
    if (m_bar && !m_listening) {
        m_listening = true;
        connect(m_bar, &StatusBar::iconPressed, this, [this](Qt::MouseButton button) {
            if (button == Qt::LeftButton)
                showWindow();
            else if (button == Qt::RightButton && m_bar)
                m_bar->popUpMenu();
        });
        connect(m_bar, &StatusBar::itemClicked, this, [this](int id) {
            if (id == Show)
                showWindow();
            else if (id == Hide)
                hideWindow();
            else if (id == Quit)
                spawnGuarded(quit());
        });
    }
    if (m_window) {
        // Close events of the window reach eventFilter() only through this.
        m_window->installEventFilter(this);
        // The window may be hidden to the status bar; only Quit ends the app.
        if (m_bar && m_bar->isAvailable())
            QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    // A panel that starts after the app (or goes away) changes where a
    // closed window can be found again.
    if (m_bar)
        connect(m_bar, &StatusBar::availabilityChanged, this, &TrayController::followAvailability,
            Qt::UniqueConnection);
}

// Covers a bar that appears after install(), which can switch off quitting on the last closed
// window only for a bar already there. The setting is not switched back when the bar goes: a close
// without a bar ends the app through quit() in eventFilter().
void TrayController::followAvailability()
{
    if (!m_bar)
        return;
    if (m_bar->isAvailable()) {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        spawnGuarded(updateMenu());
    } else if (m_window && !m_window->isVisible()) {
        // Hidden to an icon that is gone: nothing could bring it back.
        showWindow();
    }
}

QCoro::Task<> TrayController::updateIcon()
{
    const ResumeGuard self(this);
    try {
        const VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>();
        // A tunnel that is up is not enough: with internetStatus() at 0 the plain icon stays.
        const bool verified = vpn && vpn->connected() && vpn->internetStatus() > 0;
        // The state was read before this wait, so a change while the path loads shows only at the
        // next updateIcon().
        const QString path = co_await loadThemedAssetPath(iconTemplate(verified));
        if (!self)
            co_return;
        // The window, and this controller with it, may have gone meanwhile.
        if (self && m_bar)
            m_bar->setIcon(QStringLiteral(":/") + path);
    } catch (...) {
        if (!self)
            co_return;
        trayError(std::current_exception());
    }
}

// Has no co_await, so it runs through without suspending and needs no ResumeGuard.
QCoro::Task<> TrayController::updateMenu()
{
    try {
        if (!rootNavigatorKey().currentNavigator())
            co_return;
        const bool visible = m_window && m_window->isVisible();
        const LocaleModel &locale = LocaleModel::instance();
        const VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>();
        const NodeModel *nodes = AppRootState::current() ? AppRootState::current()->nodeModel() : nullptr;
        const QString status = vpn ? trayStatusText(*vpn, nodes, locale)
                                   : locale.translate(QStringLiteral("tray_status_disconnected"));
        if (!m_bar)
            co_return;
        m_bar->setMenu(menuItems(visible, status));
        const QString appName = locale.appName();
        // With no tooltip text in the current language it is put together here: the name "App" and
        // the status "On" give "App ( On )".
        const QString tooltip = locale.hasTranslation(QStringLiteral("tray_tooltip"), locale.language())
            ? locale.translate(QStringLiteral("tray_tooltip"), std::nullopt,
                { { QStringLiteral("app_name"), appName }, { QStringLiteral("connection_status"), status } })
            : appName + QStringLiteral(" ( ") + status + QStringLiteral(" )");
        m_bar->setToolTip(tooltip);
    } catch (...) {
        trayError(std::current_exception());
    }
}

void TrayController::showWindow()
{
    try {
        if (m_window) {
            // Shown first, since a hidden window can be neither raised nor activated.
            m_window->show();
            m_window->raise();
            m_window->requestActivate();
        }
    } catch (...) {
        trayError(std::current_exception());
    }
    // Outside the try block, so the menu is rebuilt even when a window call has thrown.
    spawnGuarded(updateMenu());
}

void TrayController::hideWindow()
{
    try {
        if (m_window)
            m_window->hide();
    } catch (...) {
        trayError(std::current_exception());
    }
    spawnGuarded(updateMenu());
}

QCoro::Task<> TrayController::quit()
{
    const ResumeGuard self(this);
    try {
        // Hidden before the disconnect, so the window is gone while that is still being waited
        // for.
        hideWindow();
        if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
            co_await vpn->disconnect();
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        // A failed disconnect is only logged; the exit below still goes ahead.
        trayError(std::current_exception());
    }
    if (!self)
        co_return;
    // Otherwise a close event arriving during the exit would be ignored by eventFilter() and start
    // another hide or quit.
    if (m_window)
        m_window->removeEventFilter(this);
    m_exit(0);
}

bool TrayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Ignoring the event keeps Qt from closing the window itself; it is hidden instead, or the
        // app quits when no icon could bring it back.
        event->ignore();
        if (m_bar && m_bar->isAvailable())
            hideWindow();
        else
            spawnGuarded(quit());
        // Stops the close event here, before the window's own handler sees it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
