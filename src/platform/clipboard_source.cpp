/*
 * Keeps one process-wide clipboard reader behind a replaceable pointer, creating the system one on
 * first use and again after a reset to null.
 */
#include "platform/clipboard_source.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
std::unique_ptr<ClipboardSource> &installed()
{
    static std::unique_ptr<ClipboardSource> source;
    return source;
}
} // namespace

ClipboardSource &ClipboardSource::current()
{
    if (!installed())
        installed() = std::make_unique<SystemClipboardSource>();
    return *installed();
}

void ClipboardSource::setCurrent(std::unique_ptr<ClipboardSource> source)
{
    // The old source is destroyed here, so a reference from an earlier current() must not be used
    // after this call.
    installed() = std::move(source);
}

QCoro::Task<std::optional<QString>> SystemClipboardSource::readText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        co_return std::nullopt;
    const QString text = clipboard->text(QClipboard::Clipboard);
    // A null string becomes no value, while an empty but non-null one is returned as text.
    if (text.isNull())
        co_return std::nullopt;
    co_return text;
}
