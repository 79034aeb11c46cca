#pragma once

#include <QString>
#include <QVariantMap>

class QObject;
class QQuickItem;

// Opens a snack bar with those properties over the window that shows
// `context`; made here, so only C++ deletes it, once it has closed (the
// context may be gone by then). The object name is set before the bar joins
// the window. None when the view has no window or engine.
QObject *openSnackBar(QQuickItem *context, const QVariantMap &properties, const QString &objectName = {});
