/*
 * Serves settings by key from a JSON resource, with the file named by KORVINET_CONFIG laid over
 * it. The first access loads both under the mutex. The state then holds two objects: loaded stays
 * as read, while merged also takes the overrides and answers the lookups. The typed readers fetch
 * a copy through value() and convert it after the lock is released.
 */
#include "platform/builtin_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace {
QMutex &mutex()
{
    static QMutex m;
    return m;
}

// A file that cannot be opened gives an empty object silently, while one with bad JSON also logs a
// warning. Neither stops the start: lookups then find no key and use their fallbacks.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("builtin config: %s is not a JSON object (%s)", qPrintable(path),
            qPrintable(error.errorString()));
        return {};
    }
    return doc.object();
}

struct State
{
    QJsonObject loaded;
    QJsonObject merged;
    bool ready = false;
};

State &state()
{
    static State s;
    return s;
}

// The caller must already hold mutex(). Locking it here as well would deadlock, because QMutex is
// not recursive by default.
void ensureLoaded()
{
    State &s = state();
    if (s.ready)
        return;
    s.loaded = BuiltinConfig::load(
        QStringLiteral(":/config/builtin.json"), qEnvironmentVariable("KORVINET_CONFIG"));
    s.merged = s.loaded;
    s.ready = true;
}
} // namespace

QJsonObject BuiltinConfig::load(const QString &resourcePath, const QString &overridePath)
{
    QJsonObject base = readObject(resourcePath);
    if (!overridePath.isEmpty()) {
        const QJsonObject extra = readObject(overridePath);
        // Only top-level keys are merged, and a nested object is replaced whole: {"a": {"x": 1,
        // "y": 2}} under {"a": {"x": 5}} ends as {"a": {"x": 5}}, without y.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            base.insert(it.key(), it.value());
    }
    return base;
}

const QJsonObject &BuiltinConfig::values()
{
    QMutexLocker lock(&mutex());
    ensureLoaded();
    return state().merged;
}

QJsonValue BuiltinConfig::value(const QString &key)
{
    QMutexLocker lock(&mutex());
    ensureLoaded();
    return state().merged.value(key);
}

QString BuiltinConfig::text(const QString &key, const QString &fallback)
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    // A number is written with the fewest digits that read back as the same value, so 1.5 gives
    // "1.5".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return fallback;
}

int BuiltinConfig::integer(const QString &key, int fallback)
{
    const QJsonValue v = value(key);
    // toInt also returns the fallback for a number that is not whole or does not fit an int, such
    // as 2.5.
    if (v.isDouble())
        return v.toInt(fallback);
    if (v.isString()) {
        bool ok = false;
        // The whole text must be a number: "12" gives 12, "12s" gives the fallback.
        const int n = v.toString().toInt(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

QStringList BuiltinConfig::texts(const QString &key)
{
    QStringList out;
    const QJsonValue v = value(key);
    // Items that are not strings are skipped, so ["a", 1, "b"] gives a and b. A single non-empty
    // string counts as a list of one; anything else gives an empty list.
    if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            if (item.isString())
                out << item.toString();
    } else if (v.isString() && !v.toString().isEmpty()) {
        out << v.toString();
    }
    return out;
}

QJsonObject BuiltinConfig::object(const QString &key)
{
    // A missing key or a value of another type gives an empty object.
    return value(key).toObject();
}

void BuiltinConfig::setOverrides(const QJsonObject &overrides)
{
    QMutexLocker lock(&mutex());
    ensureLoaded();
    State &s = state();
    // Starting again from loaded drops the overrides of earlier calls, whereas setOverride adds to
    // them.
    s.merged = s.loaded;
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        s.merged.insert(it.key(), it.value());
}

void BuiltinConfig::setOverride(const QString &key, const QJsonValue &value)
{
    QMutexLocker lock(&mutex());
    // Loading must come first: a later first load would assign merged afresh and lose the
    // override.
    ensureLoaded();
    state().merged.insert(key, value);
}

void BuiltinConfig::resetOverrides()
{
    QMutexLocker lock(&mutex());
    ensureLoaded();
    state().merged = state().loaded;
}
