#pragma once

#include <QCoroTask>
#include <QString>

// The app id of a fresh installation.
inline const QString kDefaultAppId = QStringLiteral("korvinet");

// Puts the app id back to the default when it is another: the remote log is
// told around the change and the brand theme is picked again. Whether the
// app id changed.
QCoro::Task<bool> restoreDefaultAppId();
