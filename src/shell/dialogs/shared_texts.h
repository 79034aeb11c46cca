#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

// The texts the shared dialogs and controls show, in the current language, with "{{name}}" placeholders
// filled from the values.
QString sharedText(const QString &key, const QVariantMap &values = {});

class SharedTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString text(const QString &key, const QVariantMap &values = {}) const
    {
        return sharedText(key, values);
    }
};
