#pragma once

// The sharing pages over a poster on screen: a folder for Downloads, the
// share menu answered by the test, and the notices the pages ask for.
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/share_sheet.h"
#include "share/pages/poster_notice.h"
#include "share/poster_image_export.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/page_test.h"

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
        ConfigConsts::resetForTests();
        savedDownloads = PosterImageMixin::downloadsDirectorySource();
        PosterImageMixin::downloadsDirectorySource() = [this]() -> std::optional<QString> {
            return downloadsAvailable
                ? std::optional<QString>(downloads.filePath(QStringLiteral("Downloads")))
                : std::nullopt;
        };
        PosterNotice::observer() = [this](const QString &text, int lines) {
            notices.append({ text, lines });
        };
        ShareSheet::setPresenter([this](ShareSheet *sheet, QQuickItem *) {
            sheets.append(QPointer<ShareSheet>(sheet));
            if (answer)
                answer(sheet);
            return true;
        });
    }
    void TearDown() override
    {
        ShareSheet::setPresenter({});
        PosterNotice::observer() = {};
        PosterImageMixin::downloadsDirectorySource() = savedDownloads;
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
    std::function<std::optional<QString>()> savedDownloads;
    bool downloadsAvailable = true;
    QList<QPair<QString, int>> notices;
    QList<QPointer<ShareSheet>> sheets;
    std::function<void(ShareSheet *)> answer;
};
