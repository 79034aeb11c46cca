#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "app/app_entry.h"
#include "platform/web_engine_sandbox.h"

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

int main(int argc, char *argv[])
{
    if (disableWebEngineSandboxForRoot())
        qInfo("Running as root: the web view's sandbox is off");
    // The web view shares the window's graphics context; set up before the
    // application object exists.
    QtWebEngineQuick::initialize();
    return runKorvinet(argc, argv);
}
