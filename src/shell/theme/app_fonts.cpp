#include "shell/theme/app_fonts.h"

#include "shell/theme/brand_theme.h"

#include "core/app_values.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPromise>
#include <QResource>
#include <QString>
#include <QTextLayout>
#include <QThreadPool>

#include <memory>

namespace {
// The brand's text face stays a system package's file (compiled in, its
// licence would reach the program); the build records where it lies.
#ifdef KORV_BRAND_FONT_FILES
constexpr const char *kBrandFontFiles = KORV_BRAND_FONT_FILES;
#else
constexpr const char *kBrandFontFiles = "";
#endif

// A face that cannot be read is left to the system's lookup.
void registerFile(const QString &path)
{
    // A file on disk is opened by the font engine itself, which reads only
    // the tables it draws with; a compiled-in face is used where it lies.
    if (!path.startsWith(QLatin1Char(':'))) {
        QFontDatabase::addApplicationFont(path);
        return;
    }
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        QFontDatabase::addApplicationFontFromData(file.readAll());
}

// Laying out a line asks the system once for the faces that draw it; the
// answer is kept for every thread.
void warmUp(const QString &sample)
{
    for (const bool bold : { false, true }) {
        QFont font(brandFontFamily());
        font.setPixelSize(14);
        font.setBold(bold);
        QTextLayout layout(sample, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

void registerAll()
{
    // The system faces first: a face registered after one of the same
    // family and style takes its place.
    QFontDatabase::families();
    registerFile(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
    for (const QString &path : QString::fromUtf8(kBrandFontFiles).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        registerFile(path);
    warmUp(QStringLiteral("Aa"));
}

// The faces a worker opens to warm up are its own: the toolkit keeps font
// engines per thread. The worker ends as soon as it is idle, and they go
// with it; what it leaves for every thread (the database, the matches)
// stays.
QThreadPool &fontWorker()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(0);
        return p;
    }();
    return *pool;
}

QFuture<void> &ready()
{
    static QFuture<void> future;
    return future;
}

// The worker runs its tasks in turn: the fonts are ready when the last one
// queued has run. The future carries no task of its own, so a thread that
// blocks on it waits instead of taking the task over (and the faces with it).
void queueOnFontWorker(void (*task)())
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    ready() = done->future();
    fontWorker().start([task, done] {
        task();
        done->finish();
    });
}

// The font database goes with the application object: the worker must have
// ended before it goes, even when the program ends at once; its own faces
// are freed as it ends.
void waitUntilReady()
{
    ready().waitForFinished();
    fontWorker().waitForDone();
}

void warmChineseFaces()
{
    warmUp(QStringLiteral("\u4E2D"));
}

// Which faces draw Chinese is found ahead only for a Chinese interface,
// after the registration and still on the worker: the match is kept for
// every thread, the (large) faces close with the worker.
void warmChineseFacesIfInUse()
{
    static bool warmed = false;
    if (warmed || !AppValues::currentLanguage().startsWith(QLatin1String("zh")))
        return;
    warmed = true;
    queueOnFontWorker(&warmChineseFaces);
}
} // namespace

QFuture<void> installAppFonts()
{
    static const bool started = [] {
        QFont::insertSubstitutions(brandFontFamily(),
            { QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"),
                QStringLiteral("DejaVu Sans") });
        queueOnFontWorker(&registerAll);
        qAddPostRoutine(&waitUntilReady);
        warmChineseFacesIfInUse();
        QObject::connect(
            &AppValueSignals::instance(), &AppValueSignals::currentLanguageChanged, &warmChineseFacesIfInUse);
        return true;
    }();
    Q_UNUSED(started);
    return ready();
}
