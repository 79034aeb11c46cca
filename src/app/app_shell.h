#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class QQmlComponent;
class QQmlEngine;

// The app's one window and the view mounted in it. Mounting replaces the
// whole UI: the crash screen takes the place of the root view.
class AppShell
{
public:
    static constexpr QSize kWindowSize { 420, 720 };

    AppShell(QQmlEngine *engine, QQuickWindow *window);
    ~AppShell();

    QQmlEngine *engine() const { return m_engine; }
    QQuickWindow *window() const { return m_window; }

    // Creates `Korvinet.<typeName>` filling the window; throws when the view
    // cannot be created.
    QQuickItem *mount(const QString &typeName, const QVariantMap &properties = {});
    QQuickItem *mounted() const { return m_mounted; }
    // Starts compiling views on the engine's loader thread, so that mounting
    // or pushing them later only builds them.
    void preload(const QStringList &typeNames);
    QString mountedType() const { return m_mountedType; }

    // Completes once the window exists and has been shown.
    QCoro::Task<> windowReady();
    QCoro::Task<> setFixedWindowBounds(QSize size);
    QCoro::Task<> setMinimumSize(QSize size);
    QCoro::Task<> setMaximumSize(QSize size);

    // Prints the line on standard output once the next frame is on screen
    // (the start-up benchmark waits for it).
    void printOnNextFrame(const QByteArray &line);

private:
    QQmlEngine *m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_mounted;
    QString m_mountedType;
    std::vector<std::unique_ptr<QQmlComponent>> m_preloaded;
};
