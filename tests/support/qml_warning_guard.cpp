/*
 * Takes over Qt's process-wide message handler and keeps the QML and JavaScript messages above
 * info level for a test to read. Qt calls a plain function without an object, so the handler finds
 * its guard through g_active. A mutex covers the list, since messages may come from several
 * threads.
 */
#include "tests/support/qml_warning_guard.h"

#include <QMutexLocker>

namespace {
QmlWarningGuard *g_active = nullptr;

bool isQmlMessage(const QMessageLogContext &context, const QString &message)
{
    // Qt may pass null for the category and the file, so both fall back to empty text.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")))
        return true;
    const QString file = QString::fromLatin1(context.file ? context.file : "");
    return file.endsWith(QLatin1String(".qml")) || message.contains(QLatin1String(".qml:"))
        || message.contains(QLatin1String("QML "));
}
} // namespace

QmlWarningGuard::QmlWarningGuard()
{
    g_active = this;
    m_previous = qInstallMessageHandler(&QmlWarningGuard::handler);
}

QmlWarningGuard::~QmlWarningGuard()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

QStringList QmlWarningGuard::warnings() const
{
    QMutexLocker lock(&m_mutex);
    return m_warnings;
}

void QmlWarningGuard::clear()
{
    QMutexLocker lock(&m_mutex);
    m_warnings.clear();
}

QString QmlWarningGuard::report() const
{
    return warnings().join(QLatin1Char('\n'));
}

void QmlWarningGuard::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_active && type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context, message)) {
        QMutexLocker lock(&g_active->m_mutex);
        g_active->m_warnings << message;
    }
    // Kept or not, each message is still printed, so the test log stays complete.
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
