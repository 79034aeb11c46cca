#pragma once

// The sharing pages over a poster on screen, on the app's graph: the
// graph's Downloads folder inside `downloads`, the share menus recorded (and answered by the test), and
// the notices the pages put on the window.
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/share_sheet.h"
#include "share/pages/poster_notice.h"
#include "share/poster_image_export.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/page_test.h"
#include "tests/support/shown_notices.h"
#include "tests/support/test_app_graph.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

class ShareFixture : public PageTest
{
protected:
    void SetUp() override
    {
        // The app's graph (the pages' collaborators, the root view's models
        // with none mounted, the HTML pattern) before the fixture's own hosts.
        m_graph.downloads().folder = downloads.filePath(QStringLiteral("Downloads"));
        m_graph.build();
        ConfigConsts::resetForTests();
    }
    void TearDown() override
    {
        ConfigConsts::resetForTests();
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        PageTest::TearDown();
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

    QString downloadsPath(const QString &name) const
    {
        return downloads.filePath(QStringLiteral("Downloads/") + name);
    }

    QTemporaryDir downloads;
    TestAppGraph m_graph;
    ShownNotices m_notices;
    QList<QPair<QString, int>> &notices = m_notices.shown;
    QList<QPointer<ShareSheet>> &sheets = m_graph.shareSheets().sheets;
    std::function<void(ShareSheet *)> &answer = m_graph.shareSheets().answer;
};
