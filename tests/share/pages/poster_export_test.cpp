/*
 * Saves and shares the poster of a gift card page, and checks the files, clipboard and notices
 * that result. Each test opens a page through openGiftCard, then waits on saveImageNow or
 * shareImageNow; the fixture supplies a temporary Downloads folder, a recorded share menu and the
 * list of notices. In the share tests the answer callback plays the user, who chooses, dismisses
 * or just keeps the sheet. A share writes its picture into a folder of its own, which must be gone
 * once the share has ended or the program quits.
 */
#include "share/pages/gift_card_page_state.h"
#include "share/pages/share_poster_page_state.h"
#include "tests/share/pages/share_fixture.h"
#include "tests/support/task_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <csignal>
#include <sys/resource.h>

namespace {
// The number becomes part of the file name, so a test knows its file beforehand: ABC123 gives
// korvinet_gift_ABC123.png.
StoreCredit unusedCard(const char *number)
{
    return StoreCredit::fromJson(QJsonObject { { QStringLiteral("number"), QLatin1String(number) },
        { QStringLiteral("state"), QStringLiteral("enable") } });
}
} // namespace

class PosterExport : public ShareFixture
{
protected:
    // Gives null when the page does not load, so callers assert on the result first. Otherwise the
    // page item becomes the state's parent and deletes it with itself.
    GiftCardPageState *openGiftCard(const char *number)
    {
        auto *state = new GiftCardPageState(GiftCodeArgs { unusedCard(number), {}, {} }, nullptr, nullptr);
        QQuickItem *item = loadPage(QStringLiteral("GiftCardPage"), state);
        if (!item)
            return nullptr;
        state->setParent(item);
        QmlHarness::settle(30);
        return state;
    }
};

TEST_F(PosterExport, SavesAPngOfThePostersSizeAndASecondSaveReplacesIt)
{
    GiftCardPageState *state = openGiftCard("ABC123");
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->captureItem(), nullptr);
    const QString file = downloadsPath(QStringLiteral("korvinet_gift_ABC123.png"));
    EXPECT_TRUE(waitOrThrow(state->saveImageNow()));
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    // An item's size may have fractions, an image's cannot, so both sides are rounded before they
    // are compared.
    EXPECT_EQ(
        image.size(), QSize(qRound(state->captureItem()->width()), qRound(state->captureItem()->height())));
    const QDateTime first = QFileInfo(file).lastModified();

    state->personalize()->editMessage(QStringLiteral("A different poster"));
    QmlHarness::settle(30);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(waitOrThrow(state->saveImageNow()));
    EXPECT_FALSE(QImage(file).isNull());
    // Not strictly later: two quick saves can carry the same time stamp.
    EXPECT_GE(QFileInfo(file).lastModified(), first);
    ASSERT_EQ(notices.size(), 2);
    for (const auto &[text, lines] : notices) {
        EXPECT_TRUE(text.contains(QStringLiteral("korvinet_gift_ABC123.png"))) << text.toStdString();
        EXPECT_EQ(lines, PosterNotice::kSaveLines);
    }
    EXPECT_EQ(QDir(downloads.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files),
        QStringList { QStringLiteral("korvinet_gift_ABC123.png") })
        << "the write goes through a temporary file that leaves nothing behind";
}

TEST_F(PosterExport, AFailedWriteKeepsTheFileThatWasThere)
{
    GiftCardPageState *state = openGiftCard("KEEP1");
    ASSERT_NE(state, nullptr);
    const QString folder = downloads.filePath(QStringLiteral("Downloads"));
    // Made by hand, since the earlier poster must be there before the first save.
    QDir().mkpath(folder);
    const QString file = downloadsPath(QStringLiteral("korvinet_gift_KEEP1.png"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's earlier poster");
    }
    // Writes past a few bytes fail, as on a full disk (also for root).
    struct rlimit before
    {
    };
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit tight = before;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, but could not undo a lowered hard one.
    tight.rlim_cur = 64;
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the save can report.
    auto *previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool saved = waitOrThrow(state->saveImageNow());
    // The limit holds for the whole process, so it goes back right after the save, before the
    // asserts. It also goes back before the signal handler, so no write meets the limit with the
    // default action in force.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old bytes are whole, so the failed save did not write into the target itself.
    EXPECT_EQ(kept.readAll(), QByteArray("the user's earlier poster"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(
        notices.first().first, LocaleModel::instance().translate(QStringLiteral("image_save_fail_msg")));
}

TEST_F(PosterExport, NoDownloadsFolderOrNoPosterIsAFailure)
{
    // Each cause is seen alone: first the folder is missing while the poster is there, then the
    // folder is back and the poster is gone.
    m_graph.downloads().available = false;
    GiftCardPageState *state = openGiftCard("ABC");
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(waitOrThrow(state->saveImageNow()));
    m_graph.downloads().available = true;
    state->setCaptureItem(nullptr);
    EXPECT_FALSE(waitOrThrow(state->saveImageNow()));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices.at(1).first, LocaleModel::instance().translate(QStringLiteral("image_save_fail_msg")));

    // The capture item is still null. Unlike a save, a failed share names its reason in the
    // notice.
    waitOrThrow(state->shareImageNow());
    EXPECT_TRUE(sheets.isEmpty()) << "nothing to share, no menu";
    ASSERT_EQ(notices.size(), 3);
    EXPECT_TRUE(notices.at(2).first.contains(QStringLiteral("render returned null")))
        << notices.at(2).first.toStdString();
    EXPECT_EQ(notices.at(2).second, PosterNotice::kShareFailureLines);
}

TEST_F(PosterExport, TheShareFolderLivesUntilTheMenuIsDone)
{
    GiftCardPageState *state = openGiftCard("SHARE7");
    ASSERT_NE(state, nullptr);
    const QString target = downloads.filePath(QStringLiteral("chosen.png"));

    // "Save as…" chosen; the file dialog answers much later.
    QPointer<ShareSheet> open;
    // Picks "save_as" at once but names no target yet, so the share stays open until saveTo is
    // called further down.
    answer = [&](ShareSheet *sheet) {
        open = sheet;
        sheet->choose(QStringLiteral("save_as"));
    };
    QCoro::Task<> sharing = state->shareImageNow();
    ASSERT_TRUE(waitUntil([&] { return !open.isNull(); }, 5000));
    const QString folder = PosterImageMixin::lastShareFolder();
    EXPECT_EQ(open->actions(), (QStringList { QStringLiteral("copy_image"), QStringLiteral("save_as") }));
    EXPECT_EQ(open->suggestedName(), QStringLiteral("korvinet_gift_SHARE7.png"));
    EXPECT_EQ(open->suggestedFolder(), QUrl::fromLocalFile(downloads.filePath(QStringLiteral("Downloads"))))
        << "\"save_as\" starts in the graph's Downloads folder";
    open->dismiss(); // a menu closing behind the dialog ends nothing
    // Time in which a share ended too early would show. The file must still be there, as the
    // chosen target has yet to be filled from it.
    settle(200);
    EXPECT_FALSE(sharing.isReady());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/korvinet_gift_SHARE7.png")));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
        << "the folder is private";
    open->saveTo(QUrl::fromLocalFile(target));
    waitOrThrow(std::move(sharing));
    EXPECT_FALSE(QImage(target).isNull());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(notices.isEmpty());

    // Closed with nothing chosen.
    answer = [](ShareSheet *sheet) { QTimer::singleShot(50, sheet, [sheet] { sheet->dismiss(); }); };
    // The dismissal comes 50 ms after the sheet is handed over. Choosing nothing is not a failure,
    // so no notice is added, and the folder goes as after a save.
    waitOrThrow(state->shareImageNow());
    EXPECT_FALSE(QFileInfo::exists(PosterImageMixin::lastShareFolder()));
    EXPECT_TRUE(notices.isEmpty());
}

// Quitting with the menu still open leaves no folder behind.
TEST_F(PosterExport, QuitRemovesTheFolderOfAShareStillOpen)
{
    GiftCardPageState *state = openGiftCard("QUIT1");
    ASSERT_NE(state, nullptr);
    QPointer<ShareSheet> open;
    // Keeps the sheet without answering it, so the share is left waiting.
    answer = [&](ShareSheet *sheet) { open = sheet; };
    QCoro::Task<> sharing = state->shareImageNow();
    ASSERT_TRUE(waitUntil([&] { return !open.isNull(); }, 5000));
    const QString folder = PosterImageMixin::lastShareFolder();
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/korvinet_gift_QUIT1.png")));
    // Emits the signal by name. A direct call runs directly connected slots before it returns, and
    // the program itself goes on, so the removal can be checked on the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The share ends after its folder has already been removed; it must cope with that and not
    // bring the folder back.
    open->dismiss();
    waitOrThrow(std::move(sharing));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(PosterExport, NoShareMenuIsReportedNotPretended)
{
    GiftCardPageState *state = openGiftCard("NOMENU");
    ASSERT_NE(state, nullptr);
    // No sheet will report that it is done, so the share has to end by itself and still remove its
    // folder.
    m_graph.shareSheets().shows = false;
    waitOrThrow(state->shareImageNow());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().first.contains(QStringLiteral("could not be shown")))
        << notices.first().first.toStdString();
    EXPECT_FALSE(QFileInfo::exists(PosterImageMixin::lastShareFolder()));
}

TEST_F(PosterExport, CopyImagePutsAPngOnTheClipboard)
{
    GiftCardPageState *state = openGiftCard("CLIP1");
    ASSERT_NE(state, nullptr);
    answer = [](ShareSheet *sheet) { sheet->choose(QStringLiteral("copy_image")); };
    waitOrThrow(state->shareImageNow());
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("image/png")));
    // Decoded as well, since hasFormat tells only that the type is offered, not that its bytes are
    // a picture.
    EXPECT_FALSE(QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG").isNull());
    EXPECT_TRUE(notices.isEmpty());
}
