#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// What the dynamic loader does to start the real program, without running
// it: the libraries it loads, and where it looks for them.
QString loaderTrace()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KORV_BINARY_DIR "/korvinet"), {});
    if (!program.waitForFinished(20000))
        return {};
    return QString::fromLocal8Bit(program.readAll());
}
} // namespace

// OpenSSL is opened when the program first needs it, not with the program;
// and the loader looks for libraries only where the system keeps them, never
// beside the program or in the folder it was started from.
TEST(ProgramLibraries, StartLoadsNoOpenSslAndSearchesNoFolderOfItsOwn)
{
    const QString trace = loaderTrace();
    ASSERT_TRUE(trace.contains(QLatin1String("libQt6Core.so"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QLatin1String("libssl.so"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QLatin1String("libcrypto.so"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QLatin1String("RUNPATH from file " KORV_BINARY_DIR "/korvinet")));
    EXPECT_FALSE(trace.contains(QLatin1String("RPATH from file " KORV_BINARY_DIR "/korvinet")));
    // An entry that is not an absolute folder (an empty one too) is looked
    // up from the current folder.
    static const QRegularExpression searchPath(QStringLiteral("search path=(\\S*)"));
    for (const QRegularExpressionMatch &match : searchPath.globalMatch(trace)) {
        for (const QString &entry : match.captured(1).split(QLatin1Char(':')))
            EXPECT_TRUE(entry.startsWith(QLatin1Char('/'))) << match.captured(0).toStdString();
    }
}
