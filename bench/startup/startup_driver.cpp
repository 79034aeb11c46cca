// Start-up cost of the client against a bare Qt Quick Material window: the
// time from exec to the root view's first frame on screen, next to the time
// from exec to the bare window's first frame, in interleaved pairs; and the
// resident memory of each 3 s after exec.
//
//   korvinet-startup-bench [--pairs N] [--verbose] [--client PATH]...
//
// --client measures another build of the client (an older one, say) against
// the same bare window; given more than once, the clients run in the same
// rounds, so their figures come from one run.
// Each run gets a fresh home folder; QT_QPA_PLATFORM defaults to offscreen.
// Each program's file is first dropped from the page cache, so what the cache
// holds of it is what starts read (as after a reboot), not the whole file a
// build just wrote: the system maps every cached page near one a start
// touches, so a freshly linked program would count more than it uses.
// Prints the median of each side and the median of the per-pair ratios.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <optional>
#include <vector>

namespace {
constexpr int kDefaultPairs = 21;
constexpr int kRunTimeoutMs = 60000;
constexpr int kMemoryAfterMs = 3000;

struct Program
{
    QString path;
    QStringList arguments;
    QByteArray marker; // the line it prints on the frame that counts
};

struct Run
{
    double ms = 0; // exec to the marker line
    double rssMb = 0; // resident memory at kMemoryAfterMs
};

// Resident memory of a running process, in MB (from its status file).
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// One start, or none when the marker line never came.
std::optional<Run> runOnce(const Program &program)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "data", "config", "cache", "state", "runtime" })
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    QFile::setPermissions(
        home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    // The font cache is the machine's, as for a user's second start.
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVINET_CONFIG"), QString());
    env.insert(QStringLiteral("KORVINET_STARTUP_MARKER"), QStringLiteral("1"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program.path, program.arguments);
    std::optional<double> elapsed;
    QByteArray seen;
    while (!elapsed && process.state() != QProcess::NotRunning && timer.elapsed() < kRunTimeoutMs) {
        if (!process.waitForReadyRead(kRunTimeoutMs))
            break;
        seen += process.readAllStandardOutput();
        if (seen.contains(program.marker))
            elapsed = double(timer.nsecsElapsed()) / 1e6;
    }
    std::optional<Run> run;
    if (elapsed) {
        // Still running and idle by then: what it holds once started up.
        while (process.state() == QProcess::Running && timer.elapsed() < kMemoryAfterMs)
            process.waitForFinished(int(kMemoryAfterMs - timer.elapsed()));
        if (process.state() == QProcess::Running)
            run = Run { *elapsed, residentMb(process.processId()) };
    }
    process.kill();
    process.waitForFinished(5000);
    return run;
}

// Writes back what a build left unwritten, then lets the cache drop the file.
void dropFromPageCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int pairs = kDefaultPairs;
    bool verbose = false;
    QStringList clientPaths;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--pairs") && i + 1 < args.size())
            pairs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--client") && i + 1 < args.size())
            clientPaths << args.at(++i);
        else if (args.at(i) == QLatin1String("--verbose"))
            verbose = true;
    }
    if (clientPaths.isEmpty())
        clientPaths << QStringLiteral(KORV_CLIENT);
    const Program bare { QStringLiteral(KORV_BARE_WINDOW), {}, "first frame\n" };
    std::vector<Program> programs { bare };
    for (const QString &path : clientPaths)
        programs.push_back({ path, { QStringLiteral("--lang=en") }, "root view on screen\n" });

    for (const Program &program : programs)
        dropFromPageCache(program.path);
    // One unmeasured run of each fills the page and font caches.
    for (const Program &program : programs)
        if (!runOnce(program)) {
            std::fprintf(stderr, "%s did not reach its first frame\n", qPrintable(program.path));
            return 1;
        }
    struct Series
    {
        std::vector<double> ms, rss, msRatio, rssRatio;
    };
    std::vector<Series> series(programs.size());
    for (int i = 0; i < pairs; ++i) {
        // Rotate which program goes first, so drift falls on every one.
        std::vector<Run> round(programs.size());
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t p = (k + size_t(i)) % programs.size();
            const std::optional<Run> run = runOnce(programs[p]);
            if (!run) {
                std::fprintf(stderr, "round %d: %s did not reach its first frame\n", i + 1,
                    qPrintable(programs[p].path));
                return 1;
            }
            round[p] = *run;
        }
        for (size_t p = 0; p < programs.size(); ++p) {
            series[p].ms.push_back(round[p].ms);
            series[p].rss.push_back(round[p].rssMb);
            series[p].msRatio.push_back(round[p].ms / round[0].ms);
            series[p].rssRatio.push_back(round[0].rssMb > 0 ? round[p].rssMb / round[0].rssMb : 0);
            if (verbose)
                std::printf("round %2d %-40s %7.1f ms %6.1f MB  ratio %.2f / %.2f\n", i + 1,
                    qPrintable(programs[p].path.right(40)), round[p].ms, round[p].rssMb,
                    series[p].msRatio.back(), series[p].rssRatio.back());
        }
    }
    std::printf("bare window first frame: median %.1f ms, resident %.0f s after exec %.1f MB\n",
        median(series[0].ms), kMemoryAfterMs / 1000.0, median(series[0].rss));
    for (size_t p = 1; p < programs.size(); ++p) {
        std::printf("client %s\n", qPrintable(programs[p].path));
        std::printf("  root view on screen: median %.1f ms; ratio (median of %d pairs): %.2fx\n",
            median(series[p].ms), pairs, median(series[p].msRatio));
        std::printf("  resident %.0f s after exec: median %.1f MB; ratio (median of %d pairs): %.2fx\n",
            kMemoryAfterMs / 1000.0, median(series[p].rss), pairs, median(series[p].rssRatio));
    }
    return 0;
}
