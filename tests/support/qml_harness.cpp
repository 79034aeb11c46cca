/*
 * Builds QML objects for tests and places the visual ones in one shown window. create() wraps a
 * type name in a small document for createFromText(), and a successful build ends in finish(),
 * which records the object for deletion and runs the event loop before returning. A null result
 * means compiling or creating failed, with the reason in lastErrors().
 */
#include "tests/support/qml_harness.h"

#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

QmlHarness::QmlHarness()
    : m_engine(std::make_unique<QQmlEngine>())
    , m_window(std::make_unique<QQuickWindow>())
{
    m_engine->setNetworkAccessManagerFactory(&m_network);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_window->resize(420, 720);
}

QmlHarness::~QmlHarness()
{
    // Deleted here because the window and the engine, which the objects depend on, are destroyed
    // right after this body.
    for (QObject *o : m_objects)
        delete o;
    m_objects.clear();
}

void QmlHarness::destroy(QObject *object)
{
    // Only an object still on the list is deleted; taking it off keeps the destructor from
    // deleting it again.
    if (m_objects.removeAll(object) > 0)
        delete object;
}

QObject *QmlHarness::create(const QString &typeName, const QVariantMap &properties)
{
    const QByteArray text = "import QtQuick\nimport Korvinet\n" + typeName.toUtf8() + " {}\n";
    return createFromText(text, properties);
}

QObject *QmlHarness::createFromText(const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/harness/Harness.qml")));
    if (component.isError()) {
        m_errors = component.errorString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        m_errors = component.errorString();
        return nullptr;
    }
    return finish(object);
}

QObject *QmlHarness::finish(QObject *object)
{
    m_objects << object;
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(m_window->contentItem());
        // An item without a size of its own fills the window.
        if (item->width() <= 0)
            item->setWidth(420);
        if (item->height() <= 0)
            item->setHeight(720);
    }
    m_window->show();
    settle();
    return object;
}

void QmlHarness::settle(int ms)
{
    ::settle(ms);
}
