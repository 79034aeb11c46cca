/*
 * Offers one share request as a menu and resolves to what was chosen. share() builds the sheet,
 * hands it to the registered presenter and awaits finished(); choose(), saveTo() and dismiss()
 * lead to finish(), which stores the outcome first. Saving takes two steps: choose() marks the
 * sheet busy and asks for a dialog, then saveTo() has the file copied on a worker thread. Only the
 * first outcome counts.
 */
#include "platform/share_sheet.h"

#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "platform/url_launcher.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QSaveFile>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroSignal>

namespace {
// Copies through a temporary file, so a failed write leaves what was at the
// target untouched.
QString copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    const QByteArray bytes = in.readAll();
    if (out.write(bytes) != bytes.size()) {
        // Read before cancelWriting(), which sets an error text of its own.
        const QString error = out.errorString();
        out.cancelWriting();
        return error;
    }
    if (!out.commit())
        return out.errorString();
    return {};
}
} // namespace

QCoro::Task<ShareSheet::Outcome> ShareSheet::share(Request request)
{
    ShareSheetPresenter *presenter = ServiceRegistry::instance().find<ShareSheetPresenter>();
    if (!presenter)
        throw TracedException(QStringLiteral("no share menu on this desktop"));
    // Taken out before the request is moved into the sheet.
    QPointer<QQuickItem> context = request.context;
    auto *sheet = new ShareSheet(std::move(request));
    if (!presenter->present(sheet, context.data())) {
        delete sheet;
        throw TracedException(QStringLiteral("the share menu could not be shown"));
    }
    QPointer<ShareSheet> guard(sheet);
    // The sheet may already be done when present() returns; waiting for a signal already sent
    // would never end.
    if (!sheet->isDone())
        co_await qCoro(sheet, &ShareSheet::finished);
    if (!guard)
        co_return Outcome {};
    const Outcome outcome = guard->outcome();
    // Deleted later because this coroutine may be running inside the sheet's own finished()
    // signal.
    guard->deleteLater();
    co_return outcome;
}

ShareSheet::ShareSheet(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_suggestedFolder(ServiceRegistry::instance().get<DownloadsFolder>().path())
{ }

// A file path decides the menu: a request with both a file and text offers only the image actions.
// choose() ignores any action not listed here.
QStringList ShareSheet::actions() const
{
    if (!m_request.filePath.isEmpty())
        return { QStringLiteral("copy_image"), QStringLiteral("save_as") };
    return { QStringLiteral("copy"), QStringLiteral("email") };
}

QString ShareSheet::suggestedName() const
{
    return QFileInfo(m_request.filePath).fileName();
}

QUrl ShareSheet::suggestedFolder() const
{
    return m_suggestedFolder.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_suggestedFolder);
}

void ShareSheet::choose(const QString &action)
{
    if (m_done || m_busy || !actions().contains(action))
        return;
    if (action == QLatin1String("copy_image")) {
        QFile file(m_request.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            finish(action, file.errorString());
            return;
        }
        const QByteArray bytes = file.readAll();
        // Decodes as PNG whatever the request's MIME type says; other data gives a null image and
        // ends in an error.
        const QImage image = QImage::fromData(bytes, "PNG");
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (image.isNull() || !clipboard) {
            finish(action, QStringLiteral("the image cannot be copied"));
            return;
        }
        auto *mime = new QMimeData;
        mime->setData(m_request.mimeType, bytes);
        mime->setImageData(image);
        // The clipboard takes ownership of the MIME data.
        clipboard->setMimeData(mime);
        finish(action);
    } else if (action == QLatin1String("save_as")) {
        // While busy, choose() and dismiss() do nothing, so the sheet stays open until saveTo() is
        // called, also for a cancelled dialog.
        m_busy = true;
        Q_EMIT busyChanged();
        Q_EMIT saveDialogRequested();
    } else if (action == QLatin1String("copy")) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(m_request.text);
        finish(action);
    } else if (action == QLatin1String("email")) {
        // Encoding keeps the text inside the body field: "a & b" becomes "a%20%26%20b", where a
        // bare & would start another field.
        const QUrl mail = QUrl::fromEncoded(
            QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(m_request.text), QUrl::StrictMode);
        if (UrlLauncher::instance().launch(mail))
            finish(action);
        else
            finish(action, QStringLiteral("no mail program took the message"));
    }
}

void ShareSheet::saveTo(const QUrl &target)
{
    if (m_done || !m_busy)
        return;
    // An empty target ends the sheet with no action and no error, just as dismiss() does.
    if (target.isEmpty()) {
        finish({});
        return;
    }
    if (!target.isLocalFile()) {
        finish(QStringLiteral("save_as"), QStringLiteral("only local files can be written"));
        return;
    }
    spawnGuarded(copyFileTo(target.toLocalFile()));
}

QCoro::Task<> ShareSheet::copyFileTo(QString target)
{
    const ResumeGuard self(this);
    const QString source = m_request.filePath;
    // The worker gets copies of both paths and so does not touch the sheet from its thread.
    QFuture<QString> copied = QtConcurrent::run([source, target] { return copyFile(source, target); });
    const QString error = co_await std::move(copied);
    // The sheet may be deleted during the copy; the file is still written, but there is nothing
    // left to finish.
    if (!self)
        co_return;
    if (error.isEmpty())
        finish(QStringLiteral("save_as"));
    else
        finish(QStringLiteral("save_as"), error);
}

void ShareSheet::dismiss()
{
    // A dialog still writing its copy finishes the sheet itself.
    if (m_done || m_busy)
        return;
    finish({});
}

void ShareSheet::finish(const QString &action, std::optional<QString> error)
{
    if (m_done)
        return;
    // Set before any signal goes out, so a handler that calls back into the sheet finds it done
    // and changes nothing.
    m_done = true;
    m_outcome = Outcome { action, std::move(error) };
    if (m_busy) {
        m_busy = false;
        Q_EMIT busyChanged();
    }
    Q_EMIT finished();
}
