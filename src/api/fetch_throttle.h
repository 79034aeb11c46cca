#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <optional>

struct ShouldFetchOptions
{
    bool respectServerTime = true;
    QString suffix;
    std::optional<std::chrono::milliseconds> interval;
    bool refuseWithoutServerTime = true;
    QString lang; // empty: the current language
};

struct MarkFetchedOptions
{
    bool clearAll = false;
    QString suffix;
    QString lang; // empty: the current language
};

// When loaders may fetch again: the last fetch per language and key, the
// update time the server announced per key, and an in-flight flag per key.
// Event loop only.
class FetchThrottle
{
public:
    bool shouldFetch(const QString &key, const ShouldFetchOptions &options = {}) const;
    void markFetched(const QString &key, const MarkFetchedOptions &options = {});
    // `value` maps fetch keys to ms-since-epoch integers or date-time texts;
    // a stored time only moves forward. Anything but a map is ignored.
    void setServerUpdateTimes(const QJsonValue &value, bool clearFirst = false);
    void clearFetchTimes();

    QHash<QString, bool> &inFlight() { return m_inFlight; }
    const QHash<QString, bool> &inFlight() const { return m_inFlight; }
    // language -> (key + suffix -> moment)
    QHash<QString, QHash<QString, QDateTime>> &lastFetch() { return m_lastFetch; }
    // key -> moment the server announced
    const QHash<QString, QDateTime> &serverUpdateTimes() const { return m_serverTimes; }

    static std::optional<QDateTime> parseStamp(const QJsonValue &stamp);

private:
    QString languageOf(const QString &lang) const;

    QHash<QString, QHash<QString, QDateTime>> m_lastFetch;
    QHash<QString, QDateTime> m_serverTimes;
    QHash<QString, bool> m_inFlight;
};
