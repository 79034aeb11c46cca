/*
 * Takes a poster from a live item to a PNG file, and from there to Downloads or the share menu.
 * The stages are chained coroutines: grab, encode, write, then share, and an empty optional from
 * one stage ends the chain. The sharing functions turn this round and return a text on failure,
 * nothing on success. Items are held through QPointer because they can disappear while a stage
 * waits. The grab timeout and the latest share folder are process-wide state without a lock.
 */
#include "share/poster_image_export.h"

#include "core/app_log.h"
#include "platform/service_registry.h"
#include "platform/share_sheet.h"
#include "platform/traced_exception.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QTimer>
#include <QtConcurrent>
#include <memory>

#include <QCoroFuture>
#include <QCoroSignal>

namespace PosterImageMixin {
namespace {
QString &lastFolder()
{
    static QString folder;
    return folder;
}

void debugLog(const QString &prefix, const QString &text)
{
    qDebug().noquote() << prefix + text;
}
} // namespace

Timing &timing()
{
    static Timing value;
    return value;
}

std::optional<QString> downloadsDirectory()
{
    const QString path = ServiceRegistry::instance().get<DownloadsFolder>().path();
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // gives none.
    if (path.isEmpty() || !QDir().mkpath(path))
        return std::nullopt;
    return path;
}

void runSafely(const std::function<void()> &callback)
{
    // Only the call is covered: a coroutine started by the callback that fails after its first
    // suspension throws outside this block.
    try {
        if (callback)
            callback();
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("runSafely: "), QString::fromUtf8(error.what()));
    } catch (...) {
        debugLog(QStringLiteral("runSafely: "), QStringLiteral("unknown failure"));
    }
}

QCoro::Task<std::optional<QImage>> grabPoster(QPointer<QQuickItem> capture)
{
    if (!capture || !capture->window() || capture->width() < 1 || capture->height() < 1)
        co_return std::nullopt;
    // Rounded to whole pixels, 360.4 by 640.5 becomes 360 by 641; the check above keeps both sides
    // at 1 or more.
    const QSize size(qRound(capture->width()), qRound(capture->height()));
    QSharedPointer<QQuickItemGrabResult> result = capture->grabToImage(size);
    // A null result means the grab could not even be scheduled, so there is no signal to wait for.
    if (!result)
        co_return std::nullopt;
    // The image exists only once ready has fired. The local shared pointer keeps the result object
    // alive during the wait, and the timeout turns a signal that never comes into an empty value
    // instead of a coroutine that hangs. The item itself is not touched after this point, so it
    // may be destroyed meanwhile.
    auto ready
        = qCoro(result.data(), &QQuickItemGrabResult::ready, std::chrono::milliseconds(timing().grabTimeout));
    const auto delivered = co_await std::move(ready);
    if (!delivered) {
        debugLog(QStringLiteral("getRenderedImage: "), QStringLiteral("the grab was not delivered"));
        co_return std::nullopt;
    }
    QImage image = result->image();
    if (image.isNull())
        co_return std::nullopt;
    // This changes the image's metadata and not its pixels: one image pixel now counts as one
    // logical pixel.
    image.setDevicePixelRatio(1);
    co_return image;
}

QCoro::Task<std::optional<QByteArray>> encodePng(QImage image)
{
    // The lambda owns its own copy of the image, which is cheap because QImage shares its data, so
    // the worker does not depend on this coroutine's frame. A failed save returns an empty array,
    // which is how the failure travels back through the future.
    QFuture<QByteArray> encoded = QtConcurrent::run([image] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return QByteArray();
        return bytes;
    });
    const QByteArray bytes = co_await std::move(encoded);
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> getRenderedImage(QPointer<QQuickItem> capture)
{
    // A failed grab ends here before any worker is used; of the two stages, only the encoding
    // failure is logged in this function.
    QCoro::Task<std::optional<QImage>> grab = grabPoster(capture);
    const std::optional<QImage> image = co_await std::move(grab);
    if (!image)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> encoding = encodePng(*image);
    std::optional<QByteArray> bytes = co_await std::move(encoding);
    if (!bytes)
        debugLog(QStringLiteral("getRenderedImage: "), QStringLiteral("PNG encoding gave nothing"));
    co_return bytes;
}

QCoro::Task<std::optional<QString>> writePngFile(QByteArray bytes, QString directory, QString fileName)
{
    const QString path = QDir(directory).filePath(fileName);
    // The worker reports through a string: empty means the file is in place, anything else is the
    // error text. Until commit succeeds the bytes sit in QSaveFile's temporary file, and leaving
    // the lambda earlier discards it.
    QFuture<QString> written = QtConcurrent::run([bytes, path] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // A short write counts as a failure too, so a truncated PNG never replaces the target.
        if (file.write(bytes) != bytes.size()) {
            // The text is taken before cancelling, so that it describes the write that failed.
            const QString error = file.errorString();
            file.cancelWriting();
            return error;
        }
        if (!file.commit())
            return file.errorString();
        return QString();
    });
    const QString error = co_await std::move(written);
    if (!error.isEmpty()) {
        debugLog(QStringLiteral("renderToPngFile: "), error);
        co_return std::nullopt;
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> renderToPngFile(
    QPointer<QQuickItem> capture, QString fileName, QString directory)
{
    QCoro::Task<std::optional<QByteArray>> render = getRenderedImage(capture);
    const std::optional<QByteArray> bytes = co_await std::move(render);
    if (!bytes)
        co_return std::nullopt;
    // An empty directory means the system's temporary folder; filePath would otherwise give a path
    // relative to the working directory.
    if (directory.isEmpty())
        directory = QDir::tempPath();
    QCoro::Task<std::optional<QString>> write = writePngFile(*bytes, directory, fileName);
    co_return co_await std::move(write);
}

QCoro::Task<bool> saveImageToDownloads(QPointer<QQuickItem> capture, QString fileName)
{
    // The folder is settled before rendering, so without one no grab is made. An existing file of
    // the same name is replaced.
    const std::optional<QString> downloads = downloadsDirectory();
    if (!downloads)
        co_return false;
    QCoro::Task<std::optional<QString>> render = renderToPngFile(capture, fileName, *downloads);
    const std::optional<QString> file = co_await std::move(render);
    co_return file.has_value();
}

QCoro::Task<std::optional<QString>> sharePosterImage(
    QPointer<QQuickItem> capture, QString fileName, QRectF origin, QPointer<QQuickItem> context)
{
    // Private to this user, so nobody can plant a file or link under the
    // fixed name first; removed once the menu is done, or at quit when the
    // app ends with the menu still open (this frame then never finishes).
    auto folder = std::make_shared<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("korvinet-share-XXXXXX")));
    // The caller gets the same text for a missing folder as for a failed render.
    if (!folder->isValid())
        co_return QStringLiteral("render returned null");
    lastFolder() = folder->path();
    QMetaObject::Connection atQuit;
    // The connection holds a second reference to the folder. Without it the quit handler could not
    // reach the folder while this coroutine is suspended.
    if (QCoreApplication *app = QCoreApplication::instance())
        atQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [folder] { folder->remove(); });
    // Must come after the connect, because the guard copies the connection handle. On every way
    // out it runs before the folder pointer is released, dropping the handler's reference so that
    // the frame's own is the last and the directory is deleted with it.
    const auto forget = qScopeGuard([atQuit] { QObject::disconnect(atQuit); });
    QCoro::Task<std::optional<QString>> render = renderToPngFile(capture, fileName, folder->path());
    const std::optional<QString> file = co_await std::move(render);
    if (!file)
        co_return QStringLiteral("render returned null");
    ShareSheet::Request request;
    request.filePath = *file;
    request.mimeType = QStringLiteral("image/png");
    request.origin = origin;
    request.context = context;
    std::optional<QString> failure;
    try {
        QCoro::Task<ShareSheet::Outcome> shared = ShareSheet::share(request);
        // The folder has to outlive this wait, since the menu is given a path and not the bytes.
        const ShareSheet::Outcome outcome = co_await std::move(shared);
        failure = outcome.error;
    } catch (...) {
        // An exception becomes text just as a reported error does, so the caller has one failure
        // channel to check.
        failure = TracedException::textOf(std::current_exception());
        debugLog(QStringLiteral("sharePosterImage: "), *failure);
    }
    co_return failure;
}

QCoro::Task<std::optional<QString>> shareText(QString text, QRectF origin, QPointer<QQuickItem> context)
{
    ShareSheet::Request request;
    request.text = text;
    request.mimeType = QStringLiteral("text/plain");
    request.origin = origin;
    request.context = context;
    // Covers both starting the share and waiting for it, so a throw from either comes back as
    // text.
    try {
        QCoro::Task<ShareSheet::Outcome> shared = ShareSheet::share(request);
        const ShareSheet::Outcome outcome = co_await std::move(shared);
        co_return outcome.error;
    } catch (...) {
        co_return TracedException::textOf(std::current_exception());
    }
}

QRectF shareOrigin(QQuickItem *context, QQuickItem *fallback)
{
    // An item that is null, off any window or without area is passed over. A 100 by 40 item whose
    // corner is at global (20, 300) gives (20, 300, 100, 40).
    for (QQuickItem *item : { context, fallback }) {
        if (!item || !item->window() || item->width() <= 0 || item->height() <= 0)
            continue;
        const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
        return QRectF(topLeft, QSizeF(item->width(), item->height()));
    }
    return QRectF(0, 0, 1, 1);
}

QString lastShareFolder()
{
    return lastFolder();
}

} // namespace PosterImageMixin
