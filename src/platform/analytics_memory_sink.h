/*
 * Keeps what it is given in public fields, so a test can read the outcome straight after a call.
 * Events are stored as passed in, with defaults and properties kept apart and not merged into
 * them.
 */
#pragma once

#include "platform/analytics_sink.h"
#include "platform/traced_exception.h"

#include <QList>

// Records every call in memory, for tests. Refuses event names the way the
// analytics service does.
class AnalyticsMemorySink : public AnalyticsSink
{
public:
    struct Event
    {
        QString name;
        QVariantMap parameters;
    };

    QList<Event> events;
    QVariantMap defaults;
    QVariantMap properties;
    QString userId;

    void logEvent(const QString &name, const QVariantMap &parameters) override
    {
        // Throws before the append, so a refused event leaves the list unchanged.
        if (!acceptsEventName(name))
            throw TracedException(QStringLiteral("event name refused"));
        events.append({ name, parameters });
    }
    void setDefaultParameters(const QVariantMap &parameters) override
    {
        // Merges key by key: defaults set earlier stay unless the same key comes again.
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            defaults.insert(it.key(), it.value());
    }
    void setUserProperty(const QString &name, const QVariant &value) override
    {
        if (!acceptsPropertyName(name))
            throw TracedException(QStringLiteral("user property name refused"));
        properties.insert(name, value);
    }
    void setUserId(const QString &uid) override { userId = uid; }
};
