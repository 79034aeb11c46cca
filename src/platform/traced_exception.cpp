#include "platform/traced_exception.h"

#include <QDir>
#include <QFileInfo>

TracedException::TracedException(QString message, std::source_location where)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
    m_frames.append(where);
}

QString TracedException::textOf(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const TracedException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QStringList TracedException::locationsOf(const std::exception_ptr &error)
{
    QStringList out;
    if (!error)
        return out;
    try {
        std::rethrow_exception(error);
    } catch (const TracedException &e) {
        for (const std::source_location &where : e.frames())
            if (isOwnSource(QString::fromUtf8(where.file_name())))
                out << locationText(where);
    } catch (...) { }
    return out;
}

bool TracedException::isOwnSource(const QString &path)
{
    // Paths may be absolute or, through ccache's base dir, relative to the
    // build folder; either way our own files sit under a "src" folder.
    const QString clean = QDir::fromNativeSeparators(QDir::cleanPath(path));
    return clean.startsWith(QLatin1String("src/")) || clean.contains(QLatin1String("/src/"));
}

QString TracedException::locationText(const std::source_location &where)
{
    return QStringLiteral("%1:%2:%3")
        .arg(QFileInfo(QString::fromUtf8(where.file_name())).fileName())
        .arg(where.line())
        .arg(where.column());
}
