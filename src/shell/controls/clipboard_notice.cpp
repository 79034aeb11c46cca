#include "shell/controls/clipboard_notice.h"

#include "shell/dialogs/shared_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>

std::chrono::milliseconds ClipboardNotice::noticeDuration { 4000 };

void ClipboardNotice::copy(QQuickItem *context, const QString &text, const QString &label)
{
    copyToClipboard(QPointer<QQuickItem>(context), text, label);
}

QCoro::Task<void> copyToClipboard(QPointer<QQuickItem> context, QString text, QString label)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (!context || !context->window() || !context->isVisible())
        co_return;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        co_return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/SnackBar.qml")));
    QObject *bar = component.createWithInitialProperties(
        { { QStringLiteral("message"),
              sharedText(QStringLiteral("clipboard_copied"), { { QStringLiteral("text"), label } }) },
            { QStringLiteral("duration"), int(ClipboardNotice::noticeDuration.count()) } },
        engine->rootContext());
    if (!bar)
        co_return;
    // Made here, so only C++ may delete it; the caller's context may be gone by the time it closes.
    QObject::connect(bar, SIGNAL(closed()), bar, SLOT(deleteLater()));
    QQuickItem *windowItem = context->window()->contentItem();
    bar->setParent(windowItem);
    bar->setProperty("parent", QVariant::fromValue(windowItem));
    QMetaObject::invokeMethod(bar, "open");
    co_return;
}
