#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Where analytics events go. A sink may refuse a call (a reserved event
// name, a failed write) by throwing; the analytics service swallows it.
class AnalyticsSink
{
public:
    virtual ~AnalyticsSink() = default;

    virtual void logEvent(const QString &name, const QVariantMap &parameters) = 0;
    virtual void setDefaultParameters(const QVariantMap &parameters) = 0;
    virtual void setUserProperty(const QString &name, const QVariant &value) = 0;
    virtual void setUserId(const QString &uid) = 0;

    // Event names the analytics service takes: 1 to 40 letters, digits and
    // underscores, starting with a letter, neither reserved nor prefixed
    // "firebase_", "google_" or "ga_".
    static bool acceptsEventName(const QString &name);
    // User property names: 1 to 24 characters, same alphabet and prefixes.
    static bool acceptsPropertyName(const QString &name);
};
