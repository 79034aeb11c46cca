#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The values the program is built with: host lists, fallback pages, keys,
// peer addresses, local ports. They come from the compiled-in
// ":/config/builtin.json"; a JSON file named by KORVINET_CONFIG overrides any
// top-level key at run time (./run and tests point it at the local fake
// service). Secret values read from here are never logged.
class BuiltinConfig
{
public:
    static const QJsonObject &values();

    static QJsonValue value(const QString &key);
    static QString text(const QString &key, const QString &fallback = {});
    static int integer(const QString &key, int fallback = 0);
    static QStringList texts(const QString &key);
    static QJsonObject object(const QString &key);

    // Tests: lay these keys over the loaded values (empty map restores them).
    static void setOverrides(const QJsonObject &overrides);
    static void setOverride(const QString &key, const QJsonValue &value);
    static void resetOverrides();

    // Exposed for tests of the loader itself.
    static QJsonObject load(const QString &resourcePath, const QString &overridePath);
};
