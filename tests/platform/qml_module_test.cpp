/*
 * Loads the Main component and expects a window 420 wide and no warnings; the guard comes before
 * the harness to cover the whole load.
 */
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <gtest/gtest.h>

TEST(QmlModule, MainWindowLoadsWithoutWarnings)
{
    QmlWarningGuard guard;
    QmlHarness harness;
    QObject *window = harness.create(QStringLiteral("Main"));
    ASSERT_NE(window, nullptr) << harness.lastErrors().toStdString();
    EXPECT_EQ(window->property("width").toInt(), 420);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}
