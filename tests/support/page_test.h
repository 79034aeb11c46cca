#pragma once

#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>

#include <gtest/gtest.h>

// Base fixture of every page test: the test fails on any QML warning seen
// while it runs. loadPage() creates a view with its state object the way
// the router does.
class PageTest : public ::testing::Test
{
protected:
    void TearDown() override;

    // Creates `Korvinet.<view>` with `pageState` set; fails the test and
    // returns none when the view cannot be made.
    QQuickItem *loadPage(const QString &view, QObject *state, const QVariantMap &properties = {});
    // Runs the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 2000);
    // The first item below root with that objectName.
    static QQuickItem *findItem(QObject *root, const QString &objectName);

    QmlWarningGuard m_guard; // first member: sees everything the harness does
    QmlHarness m_harness;
};
