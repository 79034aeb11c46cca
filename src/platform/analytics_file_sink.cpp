/*
 * Turns an accepted event into finished JSON bytes on the calling thread, then queues them for a
 * worker that appends them to the file. Defaults, properties and user id are read at that moment,
 * so a later setter call changes only later lines. logEvent and the setters share these members
 * without a lock, so their calls must not overlap.
 */
#include "platform/analytics_file_sink.h"

#include "platform/private_files.h"
#include "platform/traced_exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

AnalyticsFileSink::AnalyticsFileSink(QString path)
    : m_path(std::move(path))
    , m_file(std::make_shared<QFile>(m_path))
{
    // With a single thread, two tasks never use the shared QFile at once.
    m_writer.setMaxThreadCount(1);
}

AnalyticsFileSink::~AnalyticsFileSink()
{
    flush();
}

void AnalyticsFileSink::logEvent(const QString &name, const QVariantMap &parameters)
{
    if (!acceptsEventName(name))
        throw TracedException(QStringLiteral("event name refused"));
    // The event's own values go in second and win: defaults {a: 1, b: 2} with parameters {b: 3}
    // give {a: 1, b: 3}.
    QVariantMap merged = m_defaults;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        merged.insert(it.key(), it.value());
    QJsonObject line {
        { QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
        { QStringLiteral("event"), name },
        { QStringLiteral("params"), QJsonObject::fromVariantMap(merged) },
        { QStringLiteral("user_properties"), QJsonObject::fromVariantMap(m_properties) },
    };
    if (!m_userId.isEmpty())
        line.insert(QStringLiteral("user_id"), m_userId);
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // The task holds copies of the file pointer and the bytes and does not capture this, so no
    // member is read off the calling thread.
    m_writer.start([file = m_file, bytes]() {
        // When the open below fails, this line is dropped and the next event tries again, as the
        // file is still closed.
        if (!file->isOpen()) {
            PrivateFiles::makeFolder(QFileInfo(file->fileName()).absolutePath());
            // It holds the device and user ids. A file of an older build
            // keeps its mode through open, so the mode is set here, once.
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append, PrivateFiles::kFileMode))
                return;
            file->setPermissions(PrivateFiles::kFileMode);
        }
        file->write(bytes);
        file->flush();
    });
}

void AnalyticsFileSink::setDefaultParameters(const QVariantMap &parameters)
{
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

void AnalyticsFileSink::setUserProperty(const QString &name, const QVariant &value)
{
    if (!acceptsPropertyName(name))
        throw TracedException(QStringLiteral("user property name refused"));
    m_properties.insert(name, value);
}

void AnalyticsFileSink::setUserId(const QString &uid)
{
    m_userId = uid;
}

void AnalyticsFileSink::flush()
{
    m_writer.waitForDone();
}
