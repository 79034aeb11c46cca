/*
 * Creates a snack bar from QML, attaches it to the context's window and opens it, giving up with
 * null if any part is missing.
 */
#include "shell/controls/snack_bar.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

QObject *openSnackBar(QQuickItem *context, const QVariantMap &properties, const QString &objectName)
{
    if (!context || !context->window())
        return nullptr;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/SnackBar.qml")));
    QObject *bar = component.createWithInitialProperties(properties, engine->rootContext());
    if (!bar)
        return nullptr;
    if (!objectName.isEmpty())
        bar->setObjectName(objectName);
    // Connected by name because closed() belongs to the QML type, which has no C++ class here to
    // point to.
    QObject::connect(bar, SIGNAL(closed()), bar, SLOT(deleteLater()));
    QQuickItem *windowItem = context->window()->contentItem();
    bar->setParent(windowItem);
    bar->setProperty("parent", QVariant::fromValue(windowItem));
    QMetaObject::invokeMethod(bar, "open");
    return bar;
}
