/*
 * Loads the bookmarks section and its add dialog as real QML in four rounds, one for each pair of
 * brand and language. Two bookmarks are first written to a preference store in a temporary
 * directory. Each round then switches brand and language, resets the theme so it fits them, builds
 * a fresh page state over that store and finds tiles and badges by name. Brand, language and theme
 * are process-wide, so the teardown puts them back for the tests that follow.
 */
#include "api/config_consts.h"
#include "content/pages/bookmark_add_dialog_state.h"
#include "content/pages/bookmarks_page_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/page_test.h"
#include "tests/support/task_wait.h"

#include <QTemporaryDir>

class BookmarksView : public PageTest
{
protected:
    void TearDown() override
    {
        PageTest::TearDown();
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
    }
    QTemporaryDir dir;
};

TEST_F(BookmarksView, SectionAndAddDialogLoadWithoutWarningsInBothBrandsAndLanguages)
{
    std::unique_ptr<PrefsStore> prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")));
    // Logos present, so no request leaves the test; one is no image at all.
    const QString logo = QStringLiteral(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // The write is waited for, so the states built in the loop find both bookmarks from the start.
    waitOrThrow(prefs->setStringList(QStringLiteral("bookmarks"),
        { QStringLiteral(R"({"title":"News","link":"https://news.example","logo":"%1"})").arg(logo),
            QStringLiteral(R"({"title":"Mail","link":"https://mail.example","logo":"not*base64"})") }));
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            auto *state = new BookmarksPageState(prefs.get(), &LocaleModel::instance());
            QQuickItem *section = loadPage("BookmarksPage", state);
            ASSERT_TRUE(section);
            // The state is created without a parent. From here on the section owns it and deletes
            // it along with itself.
            state->setParent(section);
            state->toggleEdit();
            QmlHarness::settle(30);
            // The two bookmarks take indexes 0 and 1, so tile 2 is one more than is stored. In
            // edit mode that extra tile is visible, yet its delete badge stays hidden, while badge
            // 1 of the last real bookmark shows.
            QQuickItem *tile = findItem(section, "bookmarkTile_2");
            ASSERT_TRUE(tile);
            EXPECT_TRUE(tile->isVisible());
            QQuickItem *badge = findItem(section, "bookmarkDelete_1");
            ASSERT_TRUE(badge);
            EXPECT_TRUE(badge->isVisible());
            EXPECT_FALSE(findItem(section, "bookmarkDelete_2")->isVisible());

            QObject *dialog = m_harness.create(QStringLiteral("BookmarkAddDialog"),
                { { QStringLiteral("dialogState"),
                    QVariant::fromValue(new BookmarkAddDialogState(section)) } });
            ASSERT_TRUE(dialog) << m_harness.lastErrors().toStdString();
            QmlHarness::settle(10);
        }
    }
}
