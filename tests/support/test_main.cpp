#include "api/core_hooks.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

#ifdef KORV_LSAN_SUPPRESSIONS
// Read by the sanitizer runtime before main; the environment still wins.
// The suppressions name frames inside Qt, which only the slow unwinder records.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:detect_leaks=1";
}
extern "C" __attribute__((used, visibility("default"))) const char *__lsan_default_options()
{
    return "suppressions=" KORV_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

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
