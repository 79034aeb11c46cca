/*
 * Builds the share menu from QML, places it in the context's window and opens it. Failure to find
 * a window or engine, or to create the menu, returns false before anything is shown.
 */
#include "shell/controls/share_sheet_menu.h"

#include "core/locale_model.h"

#include <QCursor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
// Read again for each menu, so the labels follow the language in use when it opens.
QVariantMap labels()
{
    const LocaleModel &locale = LocaleModel::instance();
    return {
        { QStringLiteral("copy_image"), locale.translate(QStringLiteral("share_copy_image")) },
        { QStringLiteral("save_as"), locale.translate(QStringLiteral("share_save_as")) },
        { QStringLiteral("copy"), locale.translate(QStringLiteral("copy_to_clipboard")) },
        { QStringLiteral("email"), locale.translate(QStringLiteral("share_email")) },
    };
}

} // namespace

bool ShareSheetMenu::present(ShareSheet *sheet, QQuickItem *context)
{
    if (!context || !context->window())
        return false;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        return false;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/ShareSheetMenu.qml")));
    QQuickItem *windowItem = context->window()->contentItem();
    // The anchor is global, the menu's position relative to the window. A result left of or above
    // the window is clamped below: (-20, 200) becomes (0, 200).
    const QPointF at = windowItem->mapFromGlobal(shareMenuAnchor(sheet->origin(), QCursor::pos()));
    QObject *menu = component.createWithInitialProperties(
        { { QStringLiteral("sheet"), QVariant::fromValue(sheet) }, { QStringLiteral("labels"), labels() },
            { QStringLiteral("x"), qMax(0.0, at.x()) }, { QStringLiteral("y"), qMax(0.0, at.y()) } },
        engine->rootContext());
    if (!menu)
        return false;
    menu->setParent(windowItem);
    menu->setProperty("parent", QVariant::fromValue(windowItem));
    // The menu was handed a pointer to the sheet, so it must not outlast it.
    QObject::connect(sheet, &QObject::destroyed, menu, &QObject::deleteLater);
    QMetaObject::invokeMethod(menu, "open");
    return true;
}

QPointF shareMenuAnchor(const QRectF &origin, const QPointF &pointer)
{
    // With an origin of 800 by 600 at (0, 0), a pointer at (200, 150) is used as it is, while one
    // at (900, 50) gives (0, 600).
    return origin.contains(pointer) ? pointer : origin.bottomLeft();
}
