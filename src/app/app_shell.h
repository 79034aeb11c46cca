#pragma once

#include "platform/shared_completion.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <chrono>

#include <memory>
#include <vector>

class QQmlComponent;
class QQmlEngine;

// The app's one window and the view mounted in it. Mounting replaces the
// whole UI: the crash screen takes the place of the root view.
//
// Start-up may begin while the engine still loads the window: the shell then
// has none until attachWindow(). The window is first shown with the first
// view mounted in it, so that its first frame is that view, not an empty
// window; a start-up that takes longer than kShowDeadline shows it before.
class AppShell
{
public:
    static constexpr QSize kWindowSize { 420, 720 };
    static constexpr std::chrono::milliseconds kShowDeadline { 500 };

    explicit AppShell(QQmlEngine *engine, QQuickWindow *window = nullptr);
    ~AppShell();

    // The window the engine has loaded; once only.
    void attachWindow(QQuickWindow *window);

    QQmlEngine *engine() const { return m_engine; }
    QQuickWindow *window() const { return m_window; }

    // Creates `Korvinet.<typeName>` filling the window; throws when the view
    // cannot be created.
    QQuickItem *mount(const QString &typeName, const QVariantMap &properties = {});
    QQuickItem *mounted() const { return m_mounted; }
    // Starts compiling views on the engine's loader thread, so that mounting
    // or pushing them later only builds them. Before the window is attached
    // they wait for it: the window's own view compiles first.
    void preload(const QStringList &typeNames);
    QString mountedType() const { return m_mountedType; }

    // Completes once the window is attached; it is shown later (see above).
    QCoro::Task<> windowReady();
    QCoro::Task<> setFixedWindowBounds(QSize size);
    QCoro::Task<> setMinimumSize(QSize size);
    QCoro::Task<> setMaximumSize(QSize size);

    // Prints the line on standard output once the next frame is on screen
    // (the start-up benchmark waits for it).
    void printOnNextFrame(const QByteArray &line);

private:
    void compile(const QStringList &typeNames);

    QQmlEngine *m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_attached = false;
    // Shared with the deadline's timer, which may outlive the shell.
    std::shared_ptr<bool> m_shown = std::make_shared<bool>(false);
    SharedCompletion m_windowAttached;
    QStringList m_waitingPreloads;
    QPointer<QQuickItem> m_mounted;
    QString m_mountedType;
    std::vector<std::unique_ptr<QQmlComponent>> m_preloaded;
};
