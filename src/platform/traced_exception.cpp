/*
 * Turns stored exceptions into text and source locations. Both readers rethrow the exception to
 * learn its type, and the location reader then keeps only frames under the checkout's src/ folder.
 * That test compares cleaned paths as text with roots fixed at build time, and does not look at
 * the disk.
 */
#include "platform/traced_exception.h"

#include <QDir>
#include <QFileInfo>

#if !defined(KORV_SOURCE_ROOT) || !defined(KORV_BUILD_ROOT)
#error "the build passes the checkout and build folders"
#endif

// m_what is built from m_message, as the parameter has been moved from by then; this relies on
// m_message being declared first.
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
        // TracedException has to be caught before its base std::exception, or the message would
        // take a detour through what().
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
    return isOwnSource(path, QStringLiteral(KORV_SOURCE_ROOT), QStringLiteral(KORV_BUILD_ROOT));
}

bool TracedException::isOwnSource(const QString &path, const QString &sourceRoot, const QString &buildRoot)
{
    // Compared with the checkout itself: a checkout may lie under any folder,
    // one named "src" included.
    const QString ownTree = QDir::cleanPath(QDir::fromNativeSeparators(sourceRoot)) + QStringLiteral("/src/");
    const QString file = QDir::fromNativeSeparators(path);
    if (file.isEmpty())
        return false;
    if (QDir::isAbsolutePath(file))
        return QDir::cleanPath(file).startsWith(ownTree);
    // With the build root /work/app/build, ../src/a.cpp cleans to /work/app/src/a.cpp and matches.
    for (const QString &base : { buildRoot, sourceRoot })
        if (!base.isEmpty()
            && QDir::cleanPath(QDir::fromNativeSeparators(base) + QLatin1Char('/') + file)
                   .startsWith(ownTree))
            return true;
    return false;
}

QString TracedException::locationText(const std::source_location &where)
{
    return QStringLiteral("%1:%2:%3")
        .arg(QFileInfo(QString::fromUtf8(where.file_name())).fileName())
        .arg(where.line())
        .arg(where.column());
}
