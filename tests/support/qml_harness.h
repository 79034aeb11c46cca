#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include "shell/controls/qml_network_factory.h"

#include <memory>

// Loads a QML component of the Korvinet module (or inline QML) offscreen,
// inside a 420x720 window, with the module's import path set up.
class QmlHarness
{
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine &engine() { return *m_engine; }
    // Creates `Korvinet.<typeName>` with the given initial properties.
    QObject *create(const QString &typeName, const QVariantMap &properties = {});
    // Creates an object from inline QML text (it should `import Korvinet`).
    QObject *createFromText(const QByteArray &qml, const QVariantMap &properties = {});
    QString lastErrors() const { return m_errors; }
    QQuickWindow *window() { return m_window.get(); }
    // Lets bindings, timers and animations settle.
    static void settle(int ms = 50);
    // Deletes an object it made now (a view whose page is going).
    void destroy(QObject *object);

private:
    QObject *finish(QObject *object);
    // The app's own network wall; outlives the engine.
    QmlNetworkFactory m_network;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QList<QObject *> m_objects;
    QString m_errors;
};
