/*
 * Creates the application, sets the Material style before QML loads, as Qt Quick Controls
 * requires, and returns 1 if no root object appears.
 */
#include "app_entry.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

int runKorvinet(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
