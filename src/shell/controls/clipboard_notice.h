#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <chrono>

// Copies a text to the system clipboard and, while the view that asked is
// still on screen, tells the user so in a short notice.
class ClipboardNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // How long the notice stays.
    static std::chrono::milliseconds noticeDuration;

    using QObject::QObject;
    Q_INVOKABLE void copy(QQuickItem *context, const QString &text, const QString &label = QString());
};

// Never fails; a context that has gone away gets no notice.
QCoro::Task<void> copyToClipboard(QPointer<QQuickItem> context, QString text, QString label = {});
