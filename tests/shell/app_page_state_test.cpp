#include "shell/page/app_page_state.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

// The page finds its scrolling view by itself: the nearest flickable under
// the body, breadth first, never the body itself.
TEST(AppPageScrollSource, NearestFlickableUnderTheBody)
{
    struct Case
    {
        const char *name;
        const char *body;
        const char *found; // object name; "" for none
    };
    const Case cases[] = {
        { "none", "Item { Column { Text { text: \"a\" } } }", "" },
        { "direct child", "Item { Flickable { objectName: \"f\" } }", "f" },
        { "deep", "Item { Item { Column { Flickable { objectName: \"f\" } } } }", "f" },
        { "a list view", "Item { Item { ListView { objectName: \"list\" } } }", "list" },
        { "the nearer of two",
            "Item { Item { Item { Flickable { objectName: \"deep\" } } } Item { Flickable { objectName: "
            "\"near\" } } }",
            "near" },
        { "the first of two at one depth",
            "Item { Flickable { objectName: \"first\" } Flickable { objectName: \"second\" } }", "first" },
        { "the outer of nested ones",
            "Item { Flickable { objectName: \"outer\"; Flickable { objectName: \"inner\" } } }", "outer" },
        { "not the body itself", "Flickable { objectName: \"self\"; Flickable { objectName: \"inner\" } }",
            "inner" },
    };
    QmlWarningGuard guard;
    QmlHarness harness;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *body = qobject_cast<QQuickItem *>(
            harness.createFromText(QByteArray("import QtQuick\nimport Korvinet\n") + c.body + "\n"));
        ASSERT_TRUE(body) << harness.lastErrors().toStdString();
        QQuickItem *found = AppPageState::findScrollSource(body);
        EXPECT_EQ(found ? found->objectName().toStdString() : std::string(), c.found);
    }
    EXPECT_EQ(AppPageState::findScrollSource(nullptr), nullptr);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
