/*
 * Declares the store credit record, with its JSON conversion and the equality and hash that let it
 * be looked up by number.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// A gift card or store credit; its number is its identity.
class StoreCredit
{
public:
    QString number;
    QJsonValue planName = QJsonValue(QJsonValue::Null); // text, per-language object, or null
    QString state;
    QString issuer;
    QString redeemer;
    std::optional<QString> senderName;
    std::optional<QString> message;
    std::optional<QDateTime> time;
    std::optional<QDateTime> redeemTime;
    std::optional<QDateTime> expirationDate;

    static StoreCredit fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // The match is exact, so a credit with any other state, an empty one included, is neither
    // unused nor used.
    bool isUnused() const { return state == QLatin1String("enable"); }
    bool isUsed() const { return state == QLatin1String("used"); }
    QString planNameText() const;

    // Two credits without a number are equal too, whatever else they hold.
    friend bool operator==(const StoreCredit &a, const StoreCredit &b) { return a.number == b.number; }
};

size_t qHash(const StoreCredit &credit, size_t seed = 0);
