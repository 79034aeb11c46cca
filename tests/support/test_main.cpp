#include "api/core_hooks.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

int main(int argc, char **argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Tests never touch the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("korvinet-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("korvinet-tests"));
    // Wired as start-up wires it, for tests that never run start-up.
    connectCoreToApi();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
