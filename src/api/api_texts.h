#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Translated texts of the API client, looked up in the app's translations.
QString apiTranslate(const QString &key);
QString apiTranslateFirst(const QStringList &keys, const QHash<QString, QString> &extras);
