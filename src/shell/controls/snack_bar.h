#pragma once

#include <QVariantMap>

class QObject;
class QQuickItem;

// Opens a snack bar with those properties over the window that shows
// `context`; made here, so only C++ deletes it, once it has closed (the
// context may be gone by then). None when the view has no window or engine.
QObject *openSnackBar(QQuickItem *context, const QVariantMap &properties);
