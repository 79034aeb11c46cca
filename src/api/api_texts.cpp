#include "api_texts.h"

#include <QRegularExpression>

namespace {
QString fill(QString text, const QHash<QString, QString> &extras)
{
    for (auto it = extras.begin(); it != extras.end(); ++it)
        text.replace(QStringLiteral("{{") + it.key() + QStringLiteral("}}"), it.value());
    return text;
}
} // namespace

QString apiTranslate(const QString &key)
{
    return key;
}

QString apiTranslateFirst(const QStringList &keys, const QHash<QString, QString> &extras)
{
    return keys.isEmpty() ? QString() : fill(keys.last(), extras);
}
