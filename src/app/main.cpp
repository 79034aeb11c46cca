#include <QtQml/qqmlextensionplugin.h>

#include <QCoreApplication>
#include <QQuickWindow>

#include "app/app_entry.h"
#include "platform/web_engine_sandbox.h"

#include <malloc.h>

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

int main(int argc, char *argv[])
{
    // The allocator gives every thread that allocates an arena of its own,
    // which keeps what it once held; a client that starts many short-lived
    // workers (pictures, fonts, storage, node tests) holds less with two.
    mallopt(M_ARENA_MAX, 2);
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
