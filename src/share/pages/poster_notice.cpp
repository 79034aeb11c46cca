#include "share/pages/poster_notice.h"

#include "core/locale_model.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace PosterNotice {

void show(QPointer<QQuickItem> context, const QString &text, int maxLines)
{
    if (text.isEmpty())
        return;
    if (!context || !context->window())
        return;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/SnackBar.qml")));
    QObject *bar = component.createWithInitialProperties(
        { { QStringLiteral("message"), text }, { QStringLiteral("duration"), int(kDuration.count()) },
            { QStringLiteral("maximumLineCount"), maxLines } },
        engine->rootContext());
    if (!bar)
        return;
    bar->setObjectName(QLatin1String(kObjectName));
    QObject::connect(bar, SIGNAL(closed()), bar, SLOT(deleteLater()));
    QQuickItem *windowItem = context->window()->contentItem();
    bar->setParent(windowItem);
    bar->setProperty("parent", QVariant::fromValue(windowItem));
    QMetaObject::invokeMethod(bar, "open");
}

void showShareFailure(QPointer<QQuickItem> context, const QString &detail)
{
    show(context,
        LocaleModel::instance().translate(
            QStringLiteral("share_fail_msg"), std::nullopt, { { QStringLiteral("detail"), detail } }),
        kShareFailureLines);
}

} // namespace PosterNotice
