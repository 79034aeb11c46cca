#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// Collects every QML/JS warning while alive; page tests assert it stays empty.
class QmlWarningGuard
{
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard &) = delete;
    QmlWarningGuard &operator=(const QmlWarningGuard &) = delete;

    QStringList warnings() const;
    void clear();
    // Text for a failed assertion: one warning per line.
    QString report() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_warnings;
};
