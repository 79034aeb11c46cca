#include <QtQml/qqmlextensionplugin.h>

#include "app/app_entry.h"

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

int main(int argc, char *argv[])
{
    return runKorvinet(argc, argv);
}
