/*
 * Keeps one process-wide map of configuration values with the API version beside it, created on
 * first use. The two readers at the end go through value(), so an absent key and a null value both
 * lead to the caller's fallback.
 */
#include "api/config_consts.h"

#include "core/helpers.h"

namespace {
struct ConfigState
{
    QVariantMap values;
    QString apiVersion = QStringLiteral("3");
};

ConfigState &state()
{
    static ConfigState s;
    return s;
}
} // namespace

QVariantMap ConfigConsts::all()
{
    return state().values;
}

void ConfigConsts::replaceAll(const QVariantMap &values)
{
    // The API version is stored apart and stays as it was.
    state().values = values;
}

void ConfigConsts::set(const QString &key, const QVariant &value)
{
    state().values.insert(key, value);
}

void ConfigConsts::remove(const QString &key)
{
    state().values.remove(key);
}

bool ConfigConsts::contains(const QString &key)
{
    // Also true for a key stored with a null value, where value() gives an invalid QVariant.
    return state().values.contains(key);
}

QVariant ConfigConsts::value(const QString &key)
{
    const QVariant v = state().values.value(key);
    return v.isNull() ? QVariant() : v;
}

QString ConfigConsts::apiVersion()
{
    return state().apiVersion;
}

void ConfigConsts::setApiVersion(const QString &version)
{
    state().apiVersion = version.toLower();
}

void ConfigConsts::resetForTests()
{
    state() = ConfigState {};
}

QString configValue(const QString &key, const QString &fallback)
{
    const QVariant v = ConfigConsts::value(key);
    if (!v.isValid())
        return fallback;
    return v.toString();
}

int configInteger(const QString &key, int fallback)
{
    // "12" gives 12; 3000000000 does not fit int and gives the fallback.
    return narrowedInteger<int>(integerOfText(configValue(key))).value_or(fallback);
}
