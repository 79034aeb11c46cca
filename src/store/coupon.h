#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// A discount the service gave the user; its code is its identity. Amounts
// are in the coupon's currency (percent or minutes by type).
struct Coupon
{
    QString code;
    QJsonValue desc = QJsonValue(QJsonValue::Undefined); // text or per-language map
    QString discountType;
    double discountAmount = 0;
    double minimumOrderAmount = 0;
    std::optional<QString> currency;
    std::optional<QDateTime> endTime;
    std::optional<QDateTime> usedTime;

    // Never fails: amounts that are not numbers read as 0, times that do not
    // parse as absent.
    static Coupon fromJson(const QJsonObject &map);

    bool isUsed() const { return usedTime.has_value(); }

    friend bool operator==(const Coupon &a, const Coupon &b) { return a.code == b.code; }
};
