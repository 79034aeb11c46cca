/*
 * Drives the bookmarks page state against a fake web-logo service and a prefs file in a temporary
 * directory. A stored list is used when there is one, otherwise the default list from the config.
 * Bookmarks without a logo are then fetched, and the list is saved once the service has answered.
 * Tests must set prefs, config and server faults before open(), and they wait until nothing is
 * loading before they read what was saved.
 */
#include "api/config_consts.h"
#include "content/pages/bookmark_add_dialog_state.h"
#include "content/pages/bookmarks_page_state.h"
#include "content/web_logos.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "shell/dialogs/dialog_host.h"
#include "tests/content/content_fixture.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

class Bookmarks : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")));
        ConfigConsts::remove(QStringLiteral("bookmark_default"));
    }
    // The state goes first, and the settle lets its pending work end while the prefs and the fake
    // server still exist.
    void TearDown() override
    {
        state.reset();
        settle(20);
        WebLogos::setFetchTimeoutForTests(std::nullopt);
        ConfigConsts::remove(QStringLiteral("bookmark_default"));
        ContentFixture::TearDown();
    }
    // Builds a default list whose links end in 0, 1, 2 and so on. The additional key is there to
    // show that it doesn't survive into the saved list.
    static QString defaults(int count, const QString &linkStem = QStringLiteral("https://site.example/"))
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list << QJsonObject { { "title", QStringLiteral("Site %1").arg(i) },
                { "link", linkStem + QString::number(i) }, { "extra", "dropped" } };
        return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    // Builds a fresh state from the current prefs and config, like a newly opened page. The former
    // state is destroyed, so a reference from an earlier call must not be used again.
    BookmarksPageState &open()
    {
        state = std::make_unique<BookmarksPageState>(prefs.get(), &LocaleModel::instance());
        return *state;
    }
    QStringList kinds() const
    {
        QStringList out;
        for (const QVariant &cell : state->cells())
            out << cell.toMap().value("kind").toString();
        return out;
    }
    // Keeps "never saved" (no value) apart from "saved as an empty list", a difference the page
    // itself depends on.
    std::optional<QStringList> saved() { return prefs->getStringList(QStringLiteral("bookmarks")); }
    bool idle() const { return state->loading().isEmpty(); }

    // The order matters on destruction: the state goes before the prefs it points to, and the
    // directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<BookmarksPageState> state;
};

TEST_F(Bookmarks, WithoutSettingOrDefaultOnlyTheAddTileShows)
{
    open();
    EXPECT_EQ(kinds(), QStringList({ "add", "empty", "empty", "empty", "empty" }));
    // Opening the page writes nothing by itself.
    EXPECT_FALSE(saved().has_value());
}

TEST_F(Bookmarks, SevenDefaultsShowFiveAndAllSevenAreSavedAfterTheFirstLogo)
{
    ConfigConsts::set(QStringLiteral("bookmark_default"), defaults(7));
    BookmarksPageState &bookmarks = open();
    EXPECT_EQ(kinds(), QStringList({ "bookmark", "bookmark", "bookmark", "bookmark", "bookmark" }));
    // Every bookmark without a logo is fetched, not only the five shown.
    EXPECT_EQ(bookmarks.loading().size(), 7);
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 5000));
    EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/web-logo")).size(), 7);
    // Both the fetches and the saved list cover all seven bookmarks; the limit of five applies
    // only to the cells.
    const std::optional<QStringList> stored = saved();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 7);
    const QJsonObject first = QJsonDocument::fromJson(stored->first().toUtf8()).object();
    // Qt returns the keys sorted, and the list shows that the additional key was dropped.
    EXPECT_EQ(first.keys(), QStringList({ "link", "logo", "title" }));
    EXPECT_FALSE(first.value("logo").toString().isEmpty());
    EXPECT_TRUE(
        bookmarks.cells().first().toMap().value("logo").toString().startsWith("data:image/png;base64,"));
}

TEST_F(Bookmarks, TheStoredListWinsEvenWhenEmptyAndBadEntriesAreSkipped)
{
    ConfigConsts::set(QStringLiteral("bookmark_default"), defaults(3));
    // An empty stored list means that the user has removed everything, so the three defaults must
    // not come back.
    waitOrThrow(prefs->setStringList(QStringLiteral("bookmarks"), {}));
    open();
    EXPECT_TRUE(state->bookmarks().isEmpty());
    EXPECT_EQ(kinds().first(), QStringLiteral("add"));

    // Text that isn't JSON and JSON that isn't an object are passed over, and the good entry
    // beside them is kept.
    waitOrThrow(prefs->setStringList(QStringLiteral("bookmarks"),
        { R"({"title":"A","link":"https://a.example","logo":"x"})", "not json", "[1]" }));
    open();
    ASSERT_EQ(state->bookmarks().size(), 1);
    EXPECT_EQ(state->bookmarks().first().value("title").toString(), QStringLiteral("A"));
}

TEST_F(Bookmarks, ADefaultListWithABadElementGivesNoBookmarks)
{
    // Defaults are read more strictly than stored entries: one bad element voids the list. A value
    // that is no string is still accepted and turned into text, so the link 7 becomes "7", and a
    // missing logo becomes empty.
    EXPECT_TRUE(BookmarksPageState::defaultBookmarks(R"([{"title":"a"}, 3])").isEmpty());
    EXPECT_TRUE(BookmarksPageState::defaultBookmarks("{").isEmpty());
    EXPECT_TRUE(BookmarksPageState::defaultBookmarks(R"({"title":"a"})").isEmpty());
    const QList<QJsonObject> one = BookmarksPageState::defaultBookmarks(R"([{"title":"a","link":7}])");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first(), QJsonObject({ { "title", "a" }, { "link", "7" }, { "logo", "" } }));
}

TEST_F(Bookmarks, AnEmptyNameTakesTheUrlAndTheDialogNeedsAUrl)
{
    BookmarksPageState &bookmarks = open();
    // Both fields are trimmed first. The name is then empty and takes the trimmed link.
    bookmarks.addBookmark(QStringLiteral("  "), QStringLiteral(" https://news.example/a "));
    ASSERT_EQ(bookmarks.bookmarks().size(), 1);
    EXPECT_EQ(
        bookmarks.bookmarks().first().value("title").toString(), QStringLiteral("https://news.example/a"));
    EXPECT_EQ(
        bookmarks.bookmarks().first().value("link").toString(), QStringLiteral("https://news.example/a"));
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 5000));
    EXPECT_EQ(saved()->size(), 1);

    BookmarkAddDialogState dialog;
    dialog.setUrl(QStringLiteral("   "));
    EXPECT_TRUE(dialog.urlEmpty());
    dialog.setUrl(QStringLiteral(" x.example "));
    EXPECT_FALSE(dialog.urlEmpty());
    EXPECT_EQ(dialog.url(), QStringLiteral("x.example"));
}

TEST_F(Bookmarks, DeletingTheThirdOfFourSavesThreeAndShowsTheAddTileFourth)
{
    // The entries already carry logos, so no fetch is due and the save seen below comes from the
    // delete alone.
    waitOrThrow(prefs->setStringList(QStringLiteral("bookmarks"),
        { R"({"title":"A","link":"a","logo":"x"})", R"({"title":"B","link":"b","logo":"x"})",
            R"({"title":"C","link":"c","logo":"x"})", R"({"title":"D","link":"d","logo":"x"})" }));
    BookmarksPageState &bookmarks = open();
    bookmarks.toggleEdit();
    EXPECT_TRUE(bookmarks.editMode());
    // Index 2 is C. D moves up into its place, and the freed fourth cell becomes the add tile.
    bookmarks.deleteBookmark(2);
    ASSERT_TRUE(waitUntil([this] { return saved() && saved()->size() == 3; }, 2000));
    EXPECT_EQ(kinds(), QStringList({ "bookmark", "bookmark", "bookmark", "add", "empty" }));
    EXPECT_EQ(bookmarks.bookmarks().at(2).value("title").toString(), QStringLiteral("D"));
}

TEST_F(Bookmarks, TapsInEditModeDoNothing)
{
    waitOrThrow(
        prefs->setStringList(QStringLiteral("bookmarks"), { R"({"title":"A","link":"a","logo":"x"})" }));
    BookmarksPageState &bookmarks = open();
    bookmarks.toggleEdit();
    // Cell 0 is the bookmark and cell 1 the add tile. In edit mode neither may act, so no dialog
    // opens.
    bookmarks.tap(0);
    bookmarks.tap(1);
    settle(50);
    EXPECT_EQ(bookmarks.bookmarks().size(), 1);
    EXPECT_EQ(DialogHost::instance().openCount(), 0);
}

TEST_F(Bookmarks, ATimeOutSavesNothingAndAFailureSavesAnEmptyLogo)
{
    // The logo request is given up after 60 ms while the server answers after 300 ms.
    WebLogos::setFetchTimeoutForTests(std::chrono::milliseconds(60));
    host->addFault(FakeFault::delay(300).onPath(QStringLiteral("/api/v3/web-logo")));
    ConfigConsts::set(QStringLiteral("bookmark_default"), defaults(1));
    BookmarksPageState &bookmarks = open();
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 2000));
    // Long enough for the late answer to arrive, which must not be saved either.
    settle(400);
    EXPECT_FALSE(saved().has_value());
    EXPECT_EQ(bookmarks.bookmarks().first().value("logo").toString(), QString());

    host->clearFaults();
    // Nothing was stored in the first half, so the new default list takes effect on reopening.
    // This time the service reports a failure, which is a final answer and is saved with an empty
    // logo.
    ConfigConsts::set(
        QStringLiteral("bookmark_default"), defaults(1, QStringLiteral("https://fail.example/")));
    open();
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 2000));
    ASSERT_TRUE(waitUntil([this] { return saved().has_value(); }, 2000));
    EXPECT_EQ(saved()->size(), 1);
    EXPECT_EQ(state->bookmarks().first().value("logo").toString(), QString());
}

TEST_F(Bookmarks, ALateLogoLandsOnlyWhereTheSameLinkStillStands)
{
    host->addFault(FakeFault::delay(200).onPath(QStringLiteral("/api/v3/web-logo")));
    ConfigConsts::set(QStringLiteral("bookmark_default"), defaults(2));
    BookmarksPageState &bookmarks = open();
    // The first bookmark goes; the second moves into its place.
    bookmarks.deleteBookmark(0);
    ASSERT_EQ(bookmarks.bookmarks().size(), 1);
    // Shows that both requests reached the server, so the missing logo at the end isn't due to a
    // fetch that never started.
    ASSERT_TRUE(
        waitUntil([this] { return host->requestsTo(QStringLiteral("/api/v3/web-logo")).size() == 2; }, 3000));
    settle(500);
    // Index 0 now holds another link, and index 1 is past the end: neither logo lands.
    EXPECT_EQ(
        bookmarks.bookmarks().first().value("link").toString(), QStringLiteral("https://site.example/1"));
    EXPECT_EQ(bookmarks.bookmarks().first().value("logo").toString(), QString());
}

TEST_F(Bookmarks, ALogoThatIsNoBase64ImageShowsTheIcon)
{
    // Two separate checks: the first text holds characters that base64 doesn't allow, the second
    // decodes well but its bytes are no image.
    EXPECT_EQ(BookmarksPageState::logoSource(QStringLiteral("not*base64!")), QString());
    EXPECT_EQ(
        BookmarksPageState::logoSource(QString::fromLatin1(QByteArray("plain text").toBase64())), QString());
    EXPECT_EQ(BookmarksPageState::logoSource(QString()), QString());
}
