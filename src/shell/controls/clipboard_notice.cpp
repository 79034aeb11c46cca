/*
 * Puts a text on the clipboard first and then decides whether to show a notice, so the copy does
 * not depend on the view. The QML entry point drops the returned task, which is harmless because
 * the coroutine never suspends.
 */
#include "shell/controls/clipboard_notice.h"

#include "shell/controls/snack_bar.h"
#include "shell/dialogs/shared_texts.h"

#include <QClipboard>
#include <QGuiApplication>

std::chrono::milliseconds ClipboardNotice::noticeDuration { 4000 };

void ClipboardNotice::copy(QQuickItem *context, const QString &text, const QString &label)
{
    copyToClipboard(QPointer<QQuickItem>(context), text, label);
}

QCoro::Task<void> copyToClipboard(QPointer<QQuickItem> context, QString text, QString label)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    // A hidden item counts as gone, even if it still has a window.
    if (!context || !context->window() || !context->isVisible())
        co_return;
    openSnackBar(context,
        { { QStringLiteral("message"),
              sharedText(QStringLiteral("clipboard_copied"), { { QStringLiteral("text"), label } }) },
            { QStringLiteral("duration"), int(ClipboardNotice::noticeDuration.count()) } });
    co_return;
}
