/*
 * Holds one process-wide set of country values and passes changes on to the settings store,
 * analytics, log attributes and the pages that listen. The setters assign in memory first and then
 * save the whole set as one text, so that order matters. While the automatic mode is on, a newly
 * detected country also becomes the chosen one.
 */
#include "api/api_service.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

// The chosen, automatic and detected country, kept in "countryCode".

namespace {
// The one copy of the country values; only the setters below write it.
CountryValues &countryValues()
{
    static CountryValues values;
    return values;
}

// The pages that show the chosen country or the automatic switch redraw
// from the locale model's notification.
void notifyLocaleListeners()
{
    Q_EMIT LocaleModel::instance().changed();
}

void setAnalyticsAndLog(const QString &key, const QString &country)
{
    // Analytics may not be registered; the log attribute is merged either way.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(QVariantMap { { key, country } });
    mergeLogAttributes(QVariantMap { { key, country } });
}

void clearAnalyticsAndLog(const QString &key)
{
    // An invalid QVariant under the key stands for no value.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(QVariantMap { { key, QVariant() } });
    mergeLogAttributes(QVariantMap { { key, QVariant() } });
}
} // namespace

QString NodeModel::chosenCountry()
{
    return countryValues().chosen;
}

QString NodeModel::detectedCountry()
{
    return countryValues().detected;
}

bool NodeModel::countryAuto()
{
    return countryValues().automatic;
}

CountryValues NodeModel::currentCountryValues()
{
    // Returned by value, so changes to the result do not reach the shared set.
    return countryValues();
}

void NodeModel::loadCountryValues(const std::optional<QString> &countryCode)
{
    // Replaces the whole set without saving, logging or notifying.
    countryValues() = CountryValues::fromSetting(countryCode);
}

void NodeModel::saveCountryCode()
{
    const QString text = countryValues().settingText();
    if (!ServiceRegistry::instance().isReady<PrefsStore>()) {
        // Before the settings store starts there is nowhere to keep it; the
        // next change writes the whole value again.
        debugLog(QStringLiteral("countryCode not saved: no settings store yet"));
        return;
    }
    spawnGuarded(AppGlobals::prefs().setString(QStringLiteral("countryCode"), text));
}

void NodeModel::setDetectedCountry(const QString &country)
{
    CountryValues &values = countryValues();
    if (country == values.detected)
        return;
    // Assigned before setChosenCountry() runs, because its save writes the whole set, this value
    // included.
    values.detected = country;
    if (values.automatic)
        setChosenCountry(country);
    else
        saveCountryCode();
    setAnalyticsAndLog(QStringLiteral("country"), country);
}

void NodeModel::setChosenCountry(const QString &country)
{
    CountryValues &values = countryValues();
    // Stops here for an unchanged country, so the node list's fetch mark and the listeners are
    // left alone.
    if (country == values.chosen)
        return;
    values.chosen = country;
    saveCountryCode();
    setAnalyticsAndLog(QStringLiteral("country_manual"), country);
    MarkFetchedOptions all;
    all.clearAll = true;
    ApiService::instance().markFetched(QStringLiteral("node_list"), all);
    notifyLocaleListeners();
}

void NodeModel::setCountryAuto(bool automatic)
{
    // Memory only; setCountryAutomatic() is the variant that also saves and notifies.
    countryValues().automatic = automatic;
}

void NodeModel::setCountryAutomatic(bool automatic)
{
    if (automatic == countryAuto())
        return;
    setCountryAuto(automatic);
    saveCountryCode();
    // Switching in either direction removes the manual country from analytics and log; the chosen
    // country itself stays.
    clearAnalyticsAndLog(QStringLiteral("country_manual"));
    notifyLocaleListeners();
}
