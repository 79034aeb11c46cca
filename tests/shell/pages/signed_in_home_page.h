/*
 * A base for page tests that need a signed-in user: it builds the app graph, mounts the root
 * models and then signs the user in. Tests pick a brand and language, load their page and can
 * compare where items lie in the scene.
 */
#pragma once

#include "account/user_model.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/page_test.h"
#include "tests/support/test_app_graph.h"

#include <QQuickItem>

#include <optional>

// The home page of a signed-in user on the app's graph; brand and language
// are put back after each test.
class SignedInHomePage : public PageTest
{
protected:
    void SetUp() override
    {
        m_graph.build();
        RootModels models;
        models.user = &m_users;
        // The mounted models point at the user model, which is therefore declared before them and
        // destroyed after them.
        m_mounted.emplace(models);
        User user;
        user.uid = QStringLiteral("7");
        user.name = QStringLiteral("alice");
        user.token = QStringLiteral("tok");
        m_users.setUser(user);
    }
    void TearDown() override
    {
        // Unmounted before brand, language and the base fixture are put back.
        m_mounted.reset();
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        PageTest::TearDown();
    }
    // To be called before a page is loaded; the theme is reset last, after the new ids are set.
    static void useBrandAndLanguage(const QString &brand, const QString &lang)
    {
        AppValues::setAppId(brand);
        AppValues::setInstallSource(brand);
        AppValues::setCurrentLanguage(lang);
        LocaleModel::instance().setLanguage(lang);
        resetBrandTheme();
    }
    // Scene coordinates make items with different parents comparable.
    static QRectF sceneBox(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    TestAppGraph m_graph;
    UserModel m_users;
    std::optional<MountedRootModels> m_mounted;
};
