/*
 * Checks which source paths count as the program's own, and which locations an exception reports.
 * The first test gives isOwnSource a table of paths with a checkout root and a build folder; the
 * second catches real exceptions and reads what locationsOf keeps of their frames.
 */
#include "platform/service_registry.h"
#include "platform/traced_exception.h"

#include <gtest/gtest.h>

// Which frames count as the program's own, for a checkout that itself lies
// under a folder named "src".
TEST(TracedException, OwnSourcesAreThoseUnderTheCheckoutsSrcFolder)
{
    const QString root = QStringLiteral("/home/ann/src/korvinet");
    const QString build = QStringLiteral("/home/ann/src/korvinet/build");
    const struct
    {
        // Judged with its ".." steps resolved: src/../tests/a_test.cpp starts in the src folder
        // but ends in tests, so it is not own.
        const char *path;
        // Where relative paths start; nullptr takes the build folder in the checkout. From /tmp/b,
        // the two steps up in "../../home/ann" reach the root, so that path lands in the checkout
        // again.
        const char *buildRoot;
        bool own;
    } rows[] = {
        { "/home/ann/src/korvinet/src/platform/service_registry.cpp", nullptr, true },
        { "/home/ann/src/korvinet/src/app/start_up.cpp", nullptr, true },
        { "/home/ann/src/korvinet/tests/app/start_up_test.cpp", nullptr, false },
        { "/home/ann/src/korvinet/tests/src/helper.cpp", nullptr, false },
        { "/home/ann/src/korvinet/srcx/a.cpp", nullptr, false },
        { "/home/ann/src/other/src/a.cpp", nullptr, false },
        { "/usr/include/c++/12/src/shared.h", nullptr, false },
        { "/home/ann/src/korvinet/src/../tests/a_test.cpp", nullptr, false },
        // ccache's base dir: relative to the build folder, where the compiler ran.
        { "../src/platform/service_registry.cpp", nullptr, true },
        { "../tests/app/start_up_test.cpp", nullptr, false },
        { "../../src/a.cpp", nullptr, false },
        // ... or to the checkout.
        { "src/core/app_log.cpp", nullptr, true },
        { "tests/src/a.cpp", nullptr, false },
        // A build folder elsewhere.
        { "../../home/ann/src/korvinet/src/core/app_log.cpp", "/tmp/b", true },
        { "../../home/ann/src/korvinet/tests/core/app_log_test.cpp", "/tmp/b", false },
        { "", nullptr, false },
    };
    for (const auto &row : rows) {
        const QString buildRoot = row.buildRoot ? QString::fromLatin1(row.buildRoot) : build;
        EXPECT_EQ(TracedException::isOwnSource(QString::fromLatin1(row.path), root, buildRoot), row.own)
            << row.path;
    }
}

TEST(TracedException, FramesOfThisCheckoutAreOursAndTestFramesAreNot)
{
    std::exception_ptr fromRegistry;
    try {
        // Nobody registered int, so get throws from inside the registry's own source.
        ServiceRegistry().get<int>();
    } catch (...) {
        // Keeps the exception alive after the handler has ended.
        fromRegistry = std::current_exception();
    }
    const QStringList ours = TracedException::locationsOf(fromRegistry);
    ASSERT_EQ(ours.size(), 1);
    EXPECT_TRUE(ours.first().startsWith(QStringLiteral("service_registry.cpp:")))
        << ours.first().toStdString();

    // This exception is made in a test source, so no own frame is left to report.
    EXPECT_TRUE(TracedException::locationsOf(std::make_exception_ptr(TracedException(QStringLiteral("test"))))
                    .isEmpty());
}
