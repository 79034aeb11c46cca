#include "api/api_service.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

// The chosen, automatic and detected country, kept in "countryCode".

namespace {
std::function<void(const QString &)> &settingWriter()
{
    static std::function<void(const QString &)> writer;
    return writer;
}

std::function<void()> &chosenListener()
{
    static std::function<void()> listener;
    return listener;
}

void setAnalyticsAndLog(const QString &key, const QString &country)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(QVariantMap { { key, country } });
    mergeLogAttributes(QVariantMap { { key, country } });
}

void clearAnalyticsAndLog(const QString &key)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(QVariantMap { { key, QVariant() } });
    mergeLogAttributes(QVariantMap { { key, QVariant() } });
}
} // namespace

void NodeModel::loadCountryValues(const std::optional<QString> &countryCode)
{
    setCountryValuesForTests(CountryValues::fromSetting(countryCode));
}

void NodeModel::setCountrySettingWriter(std::function<void(const QString &)> writer)
{
    settingWriter() = std::move(writer);
}

void NodeModel::setChosenCountryListener(std::function<void()> listener)
{
    chosenListener() = std::move(listener);
}

void NodeModel::saveCountryCode()
{
    CountryValues values = currentCountryValues();
    const QString text = values.settingText();
    if (settingWriter()) {
        settingWriter()(text);
        return;
    }
    if (ServiceRegistry::instance().isReady<PrefsStore>())
        spawnGuarded(AppGlobals::prefs().setString(QStringLiteral("countryCode"), text));
}

void NodeModel::setDetectedCountry(const QString &country)
{
    CountryValues values = currentCountryValues();
    if (country == values.detected)
        return;
    values.detected = country;
    setCountryValuesForTests(values);
    if (values.automatic)
        setChosenCountry(country);
    else
        saveCountryCode();
    setAnalyticsAndLog(QStringLiteral("country"), country);
}

void NodeModel::setChosenCountry(const QString &country)
{
    CountryValues values = currentCountryValues();
    if (country == values.chosen)
        return;
    values.chosen = country;
    setCountryValuesForTests(values);
    saveCountryCode();
    setAnalyticsAndLog(QStringLiteral("country_manual"), country);
    MarkFetchedOptions all;
    all.clearAll = true;
    ApiService::instance().markFetched(QStringLiteral("node_list"), all);
    if (chosenListener())
        chosenListener()();
}

void NodeModel::setCountryAuto(bool automatic)
{
    CountryValues values = currentCountryValues();
    values.automatic = automatic;
    setCountryValuesForTests(values);
}

void NodeModel::setCountryAutomatic(bool automatic)
{
    if (automatic == countryAuto())
        return;
    setCountryAuto(automatic);
    saveCountryCode();
    clearAnalyticsAndLog(QStringLiteral("country_manual"));
    if (chosenListener())
        chosenListener()();
}
