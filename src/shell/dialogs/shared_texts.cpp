/*
 * Resolves a dialog text by key: the translations model is asked first, with the text from the
 * bundled JSON tables as its fallback. Placeholders are filled in the fallback before it is handed
 * over, and the final text is trimmed whichever source supplied it.
 */
#include "shell/dialogs/shared_texts.h"

#include "core/app_values.h"
#include "core/locale_model.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The reference points into the hash, so a later call that inserts another language may invalidate
// it; use it at once.
const QJsonObject &table(const QString &lang)
{
    static QHash<QString, QJsonObject> loaded;
    auto it = loaded.find(lang);
    if (it == loaded.end()) {
        QFile file(QStringLiteral(":/lib/l10n/%1.json").arg(lang));
        QJsonObject object;
        if (file.open(QIODevice::ReadOnly))
            object = QJsonDocument::fromJson(file.readAll()).object();
        // A file that cannot be opened or parsed is stored as an empty object, so later lookups do
        // not try it again.
        it = loaded.insert(lang, object);
    }
    return it.value();
}

// The built-in text, for as long as the translations model has not loaded it.
QString builtInText(const QString &key, const QVariantMap &values)
{
    const QString lang = AppValues::currentLanguage() == QLatin1String("zh_hans") ? QStringLiteral("zh_hans")
                                                                                  : QStringLiteral("en");
    QString text = table(lang).value(key).toString();
    // A key without Chinese text falls back to English, and one that has no string there either is
    // shown as itself.
    if (text.isEmpty())
        text = table(QStringLiteral("en")).value(key).toString(key);
    return fillPlaceholders(text, values).trimmed();
}
} // namespace

QString sharedText(const QString &key, const QVariantMap &values)
{
    // Remote translations laid over the built-in ones win.
    return LocaleModel::instance().translate(key, builtInText(key, values), values).trimmed();
}
