#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

// Rendering a poster on screen into a PNG image, saving it into Downloads
// and handing it to the share menu. The grab runs in the scene graph, the
// encoding and writing on a worker, so the event loop never waits on them.
namespace PosterImageMixin {

struct Timing
{
    // A grab the scene graph never delivers (a window that is not shown).
    std::chrono::milliseconds grabTimeout { 5000 };
};
Timing &timing();

// The registered Downloads folder, created when missing; none when there is
// none (raises ServiceRegistryError when no folder is registered).
std::optional<QString> downloadsDirectory();

// Starts the callback and swallows what the call itself raises.
void runSafely(const std::function<void()> &callback);

// The item rendered at its logical size (one image pixel per logical
// pixel); none without an item on a window, or when the grab fails.
QCoro::Task<std::optional<QImage>> grabPoster(QPointer<QQuickItem> capture);
// PNG bytes of the image, on a worker.
QCoro::Task<std::optional<QByteArray>> encodePng(QImage image);
QCoro::Task<std::optional<QByteArray>> getRenderedImage(QPointer<QQuickItem> capture);
// Writes directory/fileName through a temporary file, so a failed write
// keeps the file that was there. The written path, or none.
QCoro::Task<std::optional<QString>> writePngFile(QByteArray bytes, QString directory, QString fileName);
QCoro::Task<std::optional<QString>> renderToPngFile(
    QPointer<QQuickItem> capture, QString fileName, QString directory);

// Whether the image was saved into Downloads.
QCoro::Task<bool> saveImageToDownloads(QPointer<QQuickItem> capture, QString fileName);
// Renders into a private temporary folder, hands the file to the share menu
// and removes the folder once the menu is done. The failure's text, or
// none when the share went through (or nothing was chosen).
QCoro::Task<std::optional<QString>> sharePosterImage(
    QPointer<QQuickItem> capture, QString fileName, QRectF origin, QPointer<QQuickItem> context);
// Hands a text or link to the share menu; the failure's text or none.
QCoro::Task<std::optional<QString>> shareText(QString text, QRectF origin, QPointer<QQuickItem> context);

// The global rectangle of the first of the items that is on a window and has
// a size; (0, 0, 1, 1) when none has.
QRectF shareOrigin(QQuickItem *context, QQuickItem *fallback = nullptr);

// The folder of the latest share while its menu is open (tests).
QString lastShareFolder();

} // namespace PosterImageMixin
