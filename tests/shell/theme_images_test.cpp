#include "core/app_values.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/pending_asset_path.h"
#include "shell/theme/themed_assets.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/task_wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ThemedImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppValues::resetForTests();
        AppValues::setAppId(QStringLiteral("korvinet"));
        resetBrandTheme();
        clearThemedAssetCacheForTests();
    }
    void TearDown() override
    {
        AppValues::resetForTests();
        resetBrandTheme();
        clearThemedAssetCacheForTests();
    }

    // Every image item under root, the root included.
    static QList<QQuickItem *> images(QQuickItem *root)
    {
        QList<QQuickItem *> out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->inherits("QQuickImage"))
                out << item;
            const auto children = item->childItems();
            for (QQuickItem *child : children)
                walk(child);
        };
        walk(root);
        return out;
    }

    QmlHarness harness;
};

// An open view follows the language, the install source and the brand: the
// image of the new values replaces the old one without the view being
// rebuilt.
TEST_F(ThemedImages, OpenViewFollowsLanguageSourceAndBrand)
{
    QmlWarningGuard guard;
    AppValues::setInstallSource(QStringLiteral("korvinet"));
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    QObject *view = harness.createFromText("import QtQuick\nimport Korvinet\nFutureAssetImage { width: 200; "
                                           "height: 56; pathTemplate: "
                                           "\"assets/images/alias/{{source}}/logo{{lang}}.png\" }\n");
    ASSERT_TRUE(view) << harness.lastErrors().toStdString();
    const auto pathIs = [view](const char *expected) {
        return waitUntil([&] { return view->property("path").toString() == QLatin1String(expected); }, 2000);
    };
    EXPECT_TRUE(pathIs("assets/images/alias/korvinet/logo_en.png"))
        << view->property("path").toString().toStdString();

    AppValues::setCurrentLanguage(QStringLiteral("zh_hans"));
    EXPECT_TRUE(pathIs("assets/images/alias/korvinet/logo_zh_hans.png"))
        << view->property("path").toString().toStdString();

    AppValues::setInstallSource(QStringLiteral("tesmo"));
    EXPECT_TRUE(pathIs("assets/images/alias/tesmo/logo_zh_hans.png"))
        << view->property("path").toString().toStdString();

    // Settings that arrive after the view opened: the source they hold.
    AppValues::resetForTests();
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    EXPECT_TRUE(pathIs("assets/images/alias/korvinet/logo_en.png"));
    AppValues::setSettingLookup([](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String("resetSource"))
            return QStringLiteral("tesmo");
        return std::nullopt;
    });
    EXPECT_TRUE(pathIs("assets/images/alias/tesmo/logo_en.png"))
        << view->property("path").toString().toStdString();

    QObject *themed = harness.createFromText("import QtQuick\nimport Korvinet\nFutureAssetImage { width: 60; "
                                             "height: 60; pathTemplate: "
                                             "\"assets/images/themes/{{theme}}/loading.png\" }\n");
    EXPECT_TRUE(waitUntil(
        [&] { return themed->property("path").toString() == "assets/images/themes/korvinet/loading.png"; },
        2000));
    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    EXPECT_TRUE(waitUntil(
        [&] { return themed->property("path").toString() == "assets/images/themes/tesmo/loading.png"; },
        2000));
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// The picture is decoded off the UI thread: when its path arrives, the image
// is still loading, not already decoded.
TEST_F(ThemedImages, FoundImageDecodesOffTheUiThread)
{
    for (const char *tint : { "", "; tint: \"#FF0000\"" }) {
        SCOPED_TRACE(tint);
        // Nothing to show until the template is given.
        QObject *view = harness.createFromText(
            QByteArray("import QtQuick\nimport Korvinet\nFutureAssetImage { width: 33; height: 33; "
                       "fallbackToIcon: false")
            + tint + " }\n");
        ASSERT_TRUE(view) << harness.lastErrors().toStdString();
        auto *asset = view->findChild<PendingAssetPath *>();
        ASSERT_NE(asset, nullptr);
        const QList<QQuickItem *> found = images(qobject_cast<QQuickItem *>(view));
        ASSERT_EQ(found.size(), 1);
        QQuickItem *image = found.first();
        // Runs after the view's own bindings, so once the image has its source.
        int statusWhenFound = -1;
        QObject::connect(asset, &PendingAssetPath::resultChanged, view, [&] {
            if (asset->found())
                statusWhenFound = image->property("status").toInt();
        });
        view->setProperty("pathTemplate", QStringLiteral("assets/images/alias/{{source}}/icon.png"));
        ASSERT_TRUE(waitUntil([&] { return statusWhenFound >= 0; }, 2000));
        EXPECT_EQ(statusWhenFound, 2) << "Image.Loading expected: the decode ran on the UI thread";
        EXPECT_TRUE(waitUntil([&] { return image->property("status").toInt() == 1; }, 3000)) << "Image.Ready";
        // Decoded with the pixels the box covers on this screen, no more.
        ASSERT_EQ(qGuiApp->devicePixelRatio(), 1.0);
        EXPECT_EQ(QSizeF(image->implicitWidth(), image->implicitHeight()), QSizeF(33, 33));
        EXPECT_EQ(image->property("sourceSize").toSize(), QSize(33, 33));
    }
}

// The brand background is decoded once, at the size it is shown at: never
// while its size is still unknown or half known.
TEST_F(ThemedImages, BackgroundDecodesOnceAtItsFinalSize)
{
    QmlWarningGuard guard;
    QObject *object = harness.createFromText("import QtQuick\nimport Korvinet\nItem { property alias bg: bg; "
                                             "BrandBackground { id: bg } }\n");
    ASSERT_TRUE(object) << harness.lastErrors().toStdString();
    auto *background = object->property("bg").value<QQuickItem *>();
    ASSERT_NE(background, nullptr);
    QStringList loads;
    const auto record = [&] {
        for (QQuickItem *image : images(background)) {
            if (image->property("source").toUrl().isEmpty())
                continue;
            const QSize size = image->property("sourceSize").toSize();
            const QString load = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            if (!loads.contains(load))
                loads << load;
        }
    };
    record();
    QmlHarness::settle(20);
    record();
    background->setWidth(420);
    record();
    QmlHarness::settle(20);
    record();
    background->setHeight(720);
    record();
    QmlHarness::settle(50);
    record();
    EXPECT_EQ(loads, QStringList { QStringLiteral("420x720") });
    ASSERT_EQ(images(background).size(), 1);
    EXPECT_TRUE(waitUntil([&] { return images(background).first()->property("status").toInt() == 1; }, 3000));

    // A given colour shows no picture at all.
    background->setProperty("fill", QColor(Qt::red));
    QmlHarness::settle(20);
    EXPECT_TRUE(images(background).isEmpty());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// A background hidden under a page that covers it makes no picture until it
// is first shown; from then on it keeps it, hidden or not.
TEST_F(ThemedImages, HiddenBackgroundWaitsUntilFirstShown)
{
    QmlWarningGuard guard;
    QObject *object
        = harness.createFromText("import QtQuick\nimport Korvinet\nItem { property alias bg: bg; "
                                 "BrandBackground { id: bg; width: 420; height: 720; visible: false } }\n");
    ASSERT_TRUE(object) << harness.lastErrors().toStdString();
    auto *background = object->property("bg").value<QQuickItem *>();
    ASSERT_NE(background, nullptr);
    QmlHarness::settle(50);
    EXPECT_TRUE(images(background).isEmpty());

    background->setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return images(background).size() == 1; }, 3000));
    QQuickItem *image = images(background).first();
    EXPECT_EQ(image->property("sourceSize").toSize(), QSize(420, 720));
    EXPECT_TRUE(waitUntil([&] { return image->property("status").toInt() == 1; }, 3000));

    background->setVisible(false);
    QmlHarness::settle(20);
    ASSERT_EQ(images(background).size(), 1);
    EXPECT_EQ(images(background).first(), image);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
