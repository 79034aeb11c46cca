#include <QtQml/qqmlextensionplugin.h>

#include <QCoreApplication>
#include <QQuickWindow>

#include "app/app_entry.h"
#include "platform/web_engine_sandbox.h"

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

int main(int argc, char *argv[])
{
    if (disableWebEngineSandboxForRoot())
        qInfo("Running as root: the web view's sandbox is off");
    // The web view's engine loads with its QML module when the web page
    // first opens; it shares the window's OpenGL context, which the
    // application object makes when asked before it exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return runKorvinet(argc, argv);
}
