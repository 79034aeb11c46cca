/*
 * Decides from three stored maps whether a key may be fetched again. shouldFetch reads them,
 * markFetched records a fetch, and setServerUpdateTimes stores the moments the server announced,
 * which outrank a caller's interval. Fetch times are kept per language and slot (key plus suffix)
 * but server times per key alone, so one announcement can make a key stale in every language.
 */
#include "api/fetch_throttle.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "core/helpers.h"
#include "platform/clock.h"

#include <QJsonObject>

QString FetchThrottle::languageOf(const QString &lang) const
{
    return lang.isEmpty() ? ApiService::currentLanguageValue() : lang;
}

bool FetchThrottle::shouldFetch(const QString &key, const ShouldFetchOptions &options) const
{
    const QString slot = key + options.suffix;
    // The flag is looked up without the language, so a slot in flight is blocked for all
    // languages.
    if (m_inFlight.value(slot, false))
        return false;
    const auto perLang = m_lastFetch.constFind(languageOf(options.lang));
    // A slot never fetched in this language may go at once, even when no server time is known.
    if (perLang == m_lastFetch.constEnd() || !perLang->contains(slot))
        return true;
    const QDateTime last = perLang->value(slot);
    if (options.respectServerTime) {
        const auto server = m_serverTimes.constFind(key);
        // Strictly earlier: after a fetch at 10:00, a server time of 10:00 gives false and 10:01
        // gives true.
        if (server != m_serverTimes.constEnd())
            return last < *server;
        if (options.refuseWithoutServerTime)
            return false;
    }
    if (!options.interval)
        return true;
    return last.addMSecs(options.interval->count()) < Clock::now();
}

void FetchThrottle::markFetched(const QString &key, const MarkFetchedOptions &options)
{
    if (!appContextReady())
        return;
    const QString slot = key + options.suffix;
    if (options.clearAll) {
        // Removes the slot in each language, whatever options.lang says, so shouldFetch treats it
        // as never fetched.
        for (auto it = m_lastFetch.begin(); it != m_lastFetch.end(); ++it)
            it->remove(slot);
        return;
    }
    m_lastFetch[languageOf(options.lang)].insert(slot, Clock::now());
}

std::optional<QDateTime> FetchThrottle::parseStamp(const QJsonValue &stamp)
{
    // Only a whole number of milliseconds in range is a moment; any other
    // number (a fraction, 1e19) is none.
    if (stamp.isDouble()) {
        const std::optional<qint64> ms = integerOfJson(stamp);
        if (!ms)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    }
    if (!stamp.isString())
        return std::nullopt;
    const QString text = stamp.toString().trimmed();
    if (const std::optional<qint64> ms = integerOfText(text))
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    // Server times without a zone are UTC.
    QString iso = text;
    iso.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Changing only the spec keeps the clock digits: "2024-01-01 10:00:00" becomes 10:00 UTC
    // whatever the machine's zone. A text with its own zone is not LocalTime and is converted
    // below.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed.setTimeSpec(Qt::UTC);
    return parsed.toUTC();
}

void FetchThrottle::setServerUpdateTimes(const QJsonValue &value, bool clearFirst)
{
    if (!value.isObject())
        return;
    if (clearFirst)
        m_serverTimes.clear();
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // A stamp that does not parse leaves the kind as it was.
        const std::optional<QDateTime> parsed = parseStamp(it.value());
        if (!parsed)
            continue;
        const auto stored = m_serverTimes.find(it.key());
        if (stored == m_serverTimes.end())
            m_serverTimes.insert(it.key(), *parsed);
        else if (*parsed > *stored)
            *stored = *parsed;
    }
}

void FetchThrottle::clearFetchTimes()
{
    m_lastFetch.clear();
    m_serverTimes.clear();
    m_inFlight.clear();
}
