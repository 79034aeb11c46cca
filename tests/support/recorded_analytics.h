#pragma once

// The analytics the code under test really sends: an analytics service on a
// recording sink, registered where every sender looks it up.
#include "core/analytics_service.h"
#include "platform/analytics_memory_sink.h"
#include "platform/analytics_sink.h"
#include "platform/service_registry.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

// Keeps the names of the events sent, in order, in a list the test holds.
class EventNamesSink final : public AnalyticsSink
{
public:
    explicit EventNamesSink(QStringList &names)
        : m_names(names)
    { }
    void logEvent(const QString &name, const QVariantMap &) override { m_names << name; }
    void setDefaultParameters(const QVariantMap &) override { }
    void setUserProperty(const QString &, const QVariant &) override { }
    void setUserId(const QString &) override { }

private:
    QStringList &m_names;
};

// Registers the analytics service on `sink`, replacing any registered one.
inline void registerAnalytics(std::unique_ptr<AnalyticsSink> sink)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.setAllowReassignment(true);
    registry.registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
}

// Registers an analytics service on a memory sink and returns the sink (the
// registry owns it).
inline AnalyticsMemorySink *recordAnalytics()
{
    auto sink = std::make_unique<AnalyticsMemorySink>();
    AnalyticsMemorySink *kept = sink.get();
    registerAnalytics(std::move(sink));
    return kept;
}

// The events a memory sink got, with their parameters as JSON.
inline QList<QPair<QString, QJsonObject>> recordedEvents(const AnalyticsMemorySink &sink)
{
    QList<QPair<QString, QJsonObject>> out;
    for (const AnalyticsMemorySink::Event &event : sink.events)
        out.append({ event.name, QJsonObject::fromVariantMap(event.parameters) });
    return out;
}
