/*
 * Prepares the models and the QML engine for tests of reward views, and checks afterwards that QML
 * stayed quiet. SetUp hands the fixture's models down before any view is loaded; a test then calls
 * useBrand, creates a state, passes it to load and looks for items with findItem. App id, language
 * and theme are not part of the fixture, so TearDown puts them back.
 */
#pragma once

// The rewards fixture with a QML harness: views load with the signed-in
// models, any QML warning fails the test, and with KORV_SHOTS set to a
// folder (under Xvfb) each view is saved there as a picture.
#include "core/app_values.h"
#include "shell/theme/brand_theme.h"
#include "tests/store/rewards_fixture.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QDir>
#include <QQuickItem>

class RewardPagesFixture : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        // The views' own states read the models the root view hands down.
        RootModels models;
        models.user = users.get();
        models.access = access.get();
        models.store = store.get();
        models.locale = &LocaleModel::instance();
        mountedModels = std::make_unique<MountedRootModels>(models);
    }

    // The mounted models go first, while the fixture still owns the objects they point to.
    // Settling before the check lets warnings from that step reach the guard in time.
    void TearDown() override
    {
        mountedModels.reset();
        QmlHarness::settle(10);
        EXPECT_TRUE(m_guard.warnings().isEmpty()) << "QML warnings:\n" << m_guard.report().toStdString();
        useBrand(QStringLiteral("korvinet"), QStringLiteral("en"));
        RewardsFixture::TearDown();
    }

    static void useBrand(const QString &brand, const QString &lang)
    {
        AppValues::setAppId(brand);
        AppValues::setInstallSource(brand);
        AppValues::setCurrentLanguage(lang);
        LocaleModel::instance().setLanguage(lang);
        resetBrandTheme();
    }

    // On success the view becomes the state's parent, so callers pass a fresh heap object and do
    // not delete it. On failure the test is marked failed, nullptr comes back and the state gets
    // no new parent.
    QQuickItem *load(
        const QString &view, QObject *state, const QString &property = QStringLiteral("pageState"))
    {
        QObject *object = m_harness.create(view, { { property, QVariant::fromValue(state) } });
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item)
            ADD_FAILURE() << "cannot load " << view.toStdString() << ": "
                          << m_harness.lastErrors().toStdString();
        else
            state->setParent(item);
        return item;
    }

    void shoot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KORV_SHOTS");
        if (folder.isEmpty())
            return;
        QmlHarness::settle(300);
        QDir().mkpath(folder);
        m_harness.window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Searches depth first, visual children before QObject children, as an item can have different
    // parents in the two trees. A match that is no QQuickItem counts as not found.
    static QQuickItem *findItem(QObject *root, const QString &objectName)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == objectName)
            return qobject_cast<QQuickItem *>(root);
        if (auto *item = qobject_cast<QQuickItem *>(root))
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = findItem(child, objectName))
                    return found;
        for (QObject *child : root->children())
            if (QQuickItem *found = findItem(child, objectName))
                return found;
        return nullptr;
    }

    // Declared before the harness, so it is built earlier and outlives it.
    QmlWarningGuard m_guard;
    QmlHarness m_harness;
    std::unique_ptr<MountedRootModels> mountedModels;
};
