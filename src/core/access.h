#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One plan entitlement or order of the user.
class Access
{
public:
    std::optional<QString> app;
    std::optional<QString> oid;
    std::optional<QString> pid;
    QJsonValue name = QJsonValue(QJsonValue::Null); // text, per-language object, or null
    std::optional<QString> type = QString();
    std::optional<QString> state;
    std::optional<QString> payno;
    std::optional<QDateTime> paytime;
    std::optional<QJsonObject> payamount;
    qint64 rmb = 0;
    qint64 time = 0;
    std::optional<QDateTime> end;
    qint64 secondsLeft = 0; // at the moment of reading; not written
    qint64 flow = 0; // bytes; negative = unlimited
    qint64 link = 0; // device limit

    // Never fails: values of unexpected kinds leave their defaults.
    static Access fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    QString displayName() const;
    bool isEnabled() const { return state == QStringLiteral("enable"); }
    // "Order {...}"
    QString toString() const;
};
