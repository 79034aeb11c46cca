#pragma once

#include <QJsonValue>
#include <QString>

// For a per-language object: its entry for the current language, else its
// "cn" entry, else ""; null gives ""; anything else its text.
QString localizedValue(const QJsonValue &value);
