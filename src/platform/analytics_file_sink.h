#pragma once

#include "platform/analytics_sink.h"

#include <QThreadPool>

#include <memory>

class QFile;

// Appends one JSON line per event to a file, with the default parameters,
// user id and user properties in force when it was logged. Writes run on
// one worker thread, in order.
class AnalyticsFileSink : public AnalyticsSink
{
public:
    explicit AnalyticsFileSink(QString path);
    ~AnalyticsFileSink() override;

    void logEvent(const QString &name, const QVariantMap &parameters) override;
    void setDefaultParameters(const QVariantMap &parameters) override;
    void setUserProperty(const QString &name, const QVariant &value) override;
    void setUserId(const QString &uid) override;

    const QString &path() const { return m_path; }
    // Waits for pending writes (tests, exit).
    void flush();

private:
    QString m_path;
    QVariantMap m_defaults;
    QVariantMap m_properties;
    QString m_userId;
    // Opened by the writer at the first event and kept open.
    std::shared_ptr<QFile> m_file;
    QThreadPool m_writer;
};
