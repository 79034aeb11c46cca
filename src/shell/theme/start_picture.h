#pragma once

#include <QQuickImageProvider>
#include <QSize>

// The start-up page's plain picture ("image://startpicture/plain"), decoded
// at the size the page asks for. Start-up begins the decode on a worker once
// it knows the page will show it, well before the page is built; the page's
// first frame then takes the finished picture instead of decoding it on the
// UI thread (and decodes it itself when nothing was begun).
namespace StartPicture {
// Begins decoding the picture at that size; a second call changes nothing.
void prepare(QSize size);
// Whether a prepared picture still waits for the page.
bool pending();
} // namespace StartPicture

class StartPictureProvider final : public QQuickImageProvider
{
public:
    StartPictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
