#include <QGuiApplication>
#include <QStandardPaths>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <utility>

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
    // Headless and the same everywhere, whatever the caller's shell holds.
    for (const auto &[name, value] :
        { std::pair { "QT_QPA_PLATFORM", "offscreen" }, std::pair { "QT_QUICK_BACKEND", "software" },
            std::pair { "QT_QUICK_CONTROLS_STYLE", "Material" } })
        if (qgetenv(name).isEmpty())
            qputenv(name, value);
    qunsetenv("KORVINET_CONFIG");
    // Tests never touch the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("korvinet-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("korvinet-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
