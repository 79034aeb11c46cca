/*
 * Loads a view together with its state object, gives tests a way to wait and to look up items by
 * name, and fails the test at its end if the guard holds any QML warning.
 */
#include "tests/support/page_test.h"

#include "tests/support/task_wait.h"

void PageTest::TearDown()
{
    QmlHarness::settle(10);
    EXPECT_TRUE(m_guard.warnings().isEmpty()) << "QML warnings:\n" << m_guard.report().toStdString();
}

QQuickItem *PageTest::loadPage(const QString &view, QObject *state, const QVariantMap &properties)
{
    QVariantMap initial = properties;
    // Replaces any "pageState" the caller put in `properties`.
    initial.insert(QStringLiteral("pageState"), QVariant::fromValue(state));
    QObject *object = m_harness.create(view, initial);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item)
        ADD_FAILURE() << "cannot load " << view.toStdString() << ": " << m_harness.lastErrors().toStdString();
    return item;
}

bool PageTest::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return ::waitUntil(condition, timeoutMs);
}

// Depth first, visual children before object children, because an item's visual parent and its
// QObject parent can differ. A match that is not an item gives null, and its own children are not
// searched.
QQuickItem *PageTest::findItem(QObject *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return qobject_cast<QQuickItem *>(root);
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findItem(child, objectName))
                return found;
    }
    for (QObject *child : root->children())
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    return nullptr;
}
