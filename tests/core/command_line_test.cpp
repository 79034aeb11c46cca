/*
 * Runs tables of argument lists through CommandLine::parse and compares the resulting flags and
 * language, then runs the driver uninstall against a stub library. The lists carry no program
 * name, so an empty one is a plain start. The uninstall shows itself only through a marker file,
 * whose path reaches the stub in an environment variable.
 */
#include "core/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct Row
{
    QStringList arguments;
    bool uninstall;
    std::optional<QString> language;
};
} // namespace

TEST(CommandLine, ReadsUninstallAndLanguageAsTheEntryPointDoes)
{
    // The first "--lang=" argument decides, even when its value is unknown: after "fr" the valid
    // "en" is not looked at. Values match exactly, case included, and one given as a separate
    // argument does not count.
    const Row rows[] = {
        { {}, false, std::nullopt },
        { { "--lang=zh_hans" }, false, QStringLiteral("zh_hans") },
        { { "--lang=en" }, false, QStringLiteral("en") },
        { { "--lang=" }, false, std::nullopt },
        { { "--lang=fr" }, false, std::nullopt },
        { { "--lang=EN" }, false, std::nullopt },
        { { "--verbose", "--lang=zh_hans", "--lang=en" }, false, QStringLiteral("zh_hans") },
        { { "--lang=fr", "--lang=en" }, false, std::nullopt },
        { { "--lang", "en" }, false, std::nullopt },
        // Uninstalling ends the process before the language is looked at.
        { { "--lang=zh_hans", "--uninstallDriver" }, true, std::nullopt },
        { { "--uninstallDriver", "extra" }, true, std::nullopt },
        { { "--uninstallDriver=1" }, false, std::nullopt },
    };
    for (const Row &row : rows) {
        const CommandLine parsed = CommandLine::parse(row.arguments);
        const std::string label = row.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.wantsUninstallDriver, row.uninstall) << label;
        EXPECT_EQ(parsed.language, row.language) << label;
    }
}

TEST(CommandLine, SimulatedTunnelOnlyWhenAskedFor)
{
    // The flag has to be the whole argument, at whatever position.
    const struct
    {
        QStringList arguments;
        bool simulate;
    } rows[] = {
        { {}, false },
        { { "--simulate-tunnel" }, true },
        { { "--lang=en", "--simulate-tunnel" }, true },
        { { "--simulate-tunnel=0" }, false },
        { { "--simulate" }, false },
        { { "simulate-tunnel" }, false },
    };
    for (const auto &row : rows)
        EXPECT_EQ(CommandLine::parse(row.arguments).simulateTunnel, row.simulate)
            << row.arguments.join(' ').toStdString();
}

TEST(CommandLine, UninstallCallsTheHelperLibraryBesideTheExecutable)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("called"));
    // Set before the call because the stub reads it when it runs, and unset afterwards so later
    // calls leave no marker.
    qputenv("KORV_APP_OP_MARKER", QFile::encodeName(marker));
    CommandLine::uninstallDriver(QStringLiteral(KORV_APP_OP_STUB_DIR));
    qunsetenv("KORV_APP_OP_MARKER");
    EXPECT_TRUE(QFile::exists(marker));

    // Absent here as on most machines: nothing happens and nothing fails.
    CommandLine::uninstallDriver(dir.path());
}
