/*
 * Forwards text look-ups to the shared locale model, with one key or several candidate keys.
 */
#include "api/api_texts.h"

#include "core/locale_model.h"

QString apiTranslate(const QString &key)
{
    return LocaleModel::instance().translate(key);
}

QString apiTranslateFirst(const QStringList &keys, const QHash<QString, QString> &extras)
{
    // translateFirst() is given its fill-in values as a QVariantMap, so the texts are copied over.
    QVariantMap values;
    for (auto it = extras.begin(); it != extras.end(); ++it)
        values.insert(it.key(), it.value());
    return LocaleModel::instance().translateFirst(keys, std::nullopt, values);
}
