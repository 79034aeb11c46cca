// The baseline of the start-up benchmark: a bare Qt Quick Controls window in
// the Material style, the client's window size, nothing in it. Prints one
// line on its first frame and keeps running until it is stopped.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow { width: 420; height: 720; visible: true }
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    return app.exec();
}
