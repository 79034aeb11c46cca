#include "platform/app_link_source.h"
#include "tests/support/task_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Another local user, played by a child process that gives up root.
constexpr uid_t kOtherUser = 4242;

bool fillAddress(sockaddr_un &address, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Waits for a child while the event loop runs (the listener is on it);
// its exit status, or -1.
int reap(pid_t child)
{
    int status = 0;
    pid_t done = 0;
    waitUntil([&] { return (done = ::waitpid(child, &status, WNOHANG)) != 0; }, 5000);
    if (done != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AppLinkSocket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "playing another user needs root";
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("links"));
    }
    bool sendAsync(const QString &link)
    {
        return waitOrThrow(AppLinkSource::sendToRunningInstance(link, path));
    }

    QTemporaryDir folder;
    QString path;
};

} // namespace

// A socket file that is not the user's own gets no link, by either way of
// handing over; a new instance takes its place instead of giving up.
TEST_F(AppLinkSocket, ASocketOwnedByAnotherUserGetsNoLink)
{
    AppLinkSource first(path);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &AppLinkSource::linkReceived);
    ASSERT_TRUE(sendAsync(QStringLiteral("korvinet://open/store")));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }, 3000));

    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(AppLinkSource::socketIsOurs(path));
    EXPECT_FALSE(sendAsync(QStringLiteral("korvinet://register?code=secret")));
    EXPECT_FALSE(AppLinkSource::handOffNow(QStringLiteral("korvinet://register?code=secret"), path));
    settle(50);
    EXPECT_EQ(received.size(), 1);

    AppLinkSource heir(path);
    EXPECT_TRUE(heir.listen());
    QSignalSpy heirReceived(&heir, &AppLinkSource::linkReceived);
    EXPECT_TRUE(sendAsync(QStringLiteral("korvinet://open/nodes")));
    ASSERT_TRUE(waitUntil([&] { return heirReceived.size() == 1; }, 3000));
    EXPECT_EQ(heirReceived.first().first().toString(), QStringLiteral("korvinet://open/nodes"));
}

// A listener that another user runs behind a socket file of ours (bound
// before it dropped to its own id) is told by its credentials: nothing is
// written to it.
TEST_F(AppLinkSocket, AListenerOfAnotherUserGetsNoLink)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    sockaddr_un address;
    ASSERT_TRUE(fillAddress(address, path));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        ::close(pipeEnds[0]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
            || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(3);
        if (::listen(fd, 4) != 0)
            ::_exit(4);
        ::write(pipeEnds[1], "L", 1);
        // Two starts try; whatever they write goes back to the test.
        for (int i = 0; i < 2; ++i) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer < 0)
                ::_exit(5);
            char buffer[256];
            ssize_t n = 0;
            while ((n = ::read(peer, buffer, sizeof buffer)) > 0)
                ::write(pipeEnds[1], buffer, size_t(n));
            ::close(peer);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    char ready = 0;
    ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1) << "the other user's listener is up";
    EXPECT_TRUE(AppLinkSource::socketIsOurs(path)) << "the file itself looks like ours";
    EXPECT_FALSE(sendAsync(QStringLiteral("korvinet://register?code=secret")));
    EXPECT_FALSE(AppLinkSource::handOffNow(QStringLiteral("korvinet://register?code=secret2"), path));
    EXPECT_EQ(reap(child), 0);
    QByteArray leaked;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        leaked.append(buffer, n);
    ::close(pipeEnds[0]);
    EXPECT_EQ(leaked, QByteArray()) << leaked.toStdString();

    // Our own instance takes the socket from it.
    AppLinkSource heir(path);
    EXPECT_TRUE(heir.listen());
}

// The listening side reads links only from the user's own starts, even when
// the socket file has been opened to everyone.
TEST_F(AppLinkSocket, TheListenerDropsLinksFromAnotherUser)
{
    AppLinkSource source(path);
    ASSERT_TRUE(source.listen());
    QSignalSpy received(&source, &AppLinkSource::linkReceived);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    sockaddr_un address;
    ASSERT_TRUE(fillAddress(address, path));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
            || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(4);
        const char link[] = "korvinet://open/push?push=store\n";
        if (::write(fd, link, sizeof link - 1) != ssize_t(sizeof link - 1))
            ::_exit(5);
        ::close(fd);
        ::_exit(0);
    }
    EXPECT_EQ(reap(child), 0) << "the other user reached the socket";
    settle(100);
    EXPECT_EQ(received.size(), 0);
    // The user's own start still gets through.
    EXPECT_TRUE(sendAsync(QStringLiteral("korvinet://open/store")));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }, 3000));
}

// The socket lives in the user's runtime folder, else in a folder of the
// user's own; a folder of that name made by someone else is never used.
TEST(AppLinkSocketFolder, TheRuntimeFolderOrAPrivateOne)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    QTemporaryDir runtime;
    QTemporaryDir temp;
    ASSERT_TRUE(runtime.isValid() && temp.isValid());
    const QString ownFolder = temp.path() + QStringLiteral("/korvinet-") + QString::number(::geteuid());

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    EXPECT_EQ(AppLinkSource::socketFolder(), QDir::cleanPath(runtime.path()));
    EXPECT_TRUE(
        AppLinkSource::defaultServerName().startsWith(QDir::cleanPath(runtime.path()) + QLatin1Char('/')));
    {
        AppLinkSource source;
        ASSERT_TRUE(source.listen());
        EXPECT_TRUE(QFileInfo::exists(source.serverName()));
    }

    // A runtime folder open to others, or none: a private folder instead.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    EXPECT_EQ(AppLinkSource::socketFolder(), ownFolder);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(AppLinkSource::socketFolder(), ownFolder);
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(ownFolder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    {
        AppLinkSource source;
        EXPECT_TRUE(source.listen());
    }

    if (::geteuid() == 0) {
        // Someone else made the folder first: neither side uses it.
        ASSERT_EQ(::chown(QFile::encodeName(ownFolder).constData(), kOtherUser, kOtherUser), 0);
        AppLinkSource source;
        EXPECT_FALSE(source.listen());
        EXPECT_FALSE(AppLinkSource::handOffNow(QStringLiteral("korvinet://x"), source.serverName()));
    }

    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (hadTemp)
        qputenv("TMPDIR", savedTemp);
    else
        qunsetenv("TMPDIR");
}
