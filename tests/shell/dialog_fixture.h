#pragma once

#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/test_app_graph.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

// A window of the app's size holding the root view's dialog layer, where
// the shared dialogs open as routes of a router, as in the app; helpers find
// their parts by object name and click them.
class DialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialogs read what they need (the HTML pattern of their texts)
        // from the graph the app builds.
        graph.build();
        DialogHost::setRouter(&router);
        ASSERT_TRUE(mountDialogLayer(harness)) << harness.lastErrors().toStdString();
        harness.window()->requestActivate();
    }
    void TearDown() override
    {
        while (DialogHost::instance().openCount() > 0)
            DialogHost::instance().popTop();
        QmlHarness::settle(20);
        DialogHost::setRouter(nullptr);
    }

public:
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        // Only what a person could see and click.
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName() == name)
            return root;
        const auto children = root->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *hit = find(child, name))
                return hit;
        }
        return nullptr;
    }
    QQuickItem *find(const QString &name) { return find(harness.window()->contentItem(), name); }
    bool shown(const QString &name)
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void click(QPoint point)
    {
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, point);
        QmlHarness::settle(20);
    }
    void clickOutside() { click(QPoint(6, 6)); }
    void pressEscape()
    {
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        QmlHarness::settle(20);
    }
    int open() const { return DialogHost::instance().openCount(); }
    // The root view's dialog layer on a window of the app's size, drawing
    // this router's root navigator.
    QObject *mountDialogLayer(QmlHarness &into)
    {
        QObject *layer = into.createFromText(
            "import QtQuick\nimport Korvinet\nRouterDialogLayer { width: 420; height: 720 }\n");
        if (layer)
            layer->setProperty("navigator", QVariant::fromValue(router.rootNavigator()));
        return layer;
    }

    TestAppGraph graph; // first: outlives every view below
    QmlWarningGuard guard;
    Router router { Router::Options {} };
    QmlHarness harness;
};
