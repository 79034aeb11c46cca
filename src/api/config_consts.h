#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The remote configuration as the rest of the program reads it: a flat map of
// named text values (a value may be none). Every reader supplies its own
// default; a missing key is never an error. Lives on the event loop.
class ConfigConsts
{
public:
    // Whole map, as last applied.
    static QVariantMap all();
    // Replaces the whole map (the remote-configuration apply).
    static void replaceAll(const QVariantMap &values);
    static void set(const QString &key, const QVariant &value);
    static void remove(const QString &key);
    static bool contains(const QString &key);
    // The raw value; an invalid QVariant when absent or none.
    static QVariant value(const QString &key);

    // "api_version" as applied, lower-cased; "3" until the first apply.
    static QString apiVersion();
    static void setApiVersion(const QString &version);

    // Tests: back to an empty map and the default API version.
    static void resetForTests();
};

// The text of `key`, or `fallback` when it is absent or none.
QString configValue(const QString &key, const QString &fallback = {});
// The decimal integer of `key`'s text (blanks around it allowed), or
// `fallback` when it is absent, none, no integer or beyond int.
int configInteger(const QString &key, int fallback);
