#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user's record in the reseller programme. Every field is
// text; a missing or null key is "".
struct AgentInfo
{
    QString id;
    QString uid;
    QString email;
    QString usdtWalletAddress;
    QString status; // "active", "in_review"; anything else is no agent
    QString activatedAt;

    static AgentInfo fromJson(const QJsonObject &map);
    // Only the e-mail can be replaced; without one it is carried over.
    AgentInfo copyWith(const std::optional<QString> &email = std::nullopt) const;

    friend bool operator==(const AgentInfo &, const AgentInfo &) = default;
};

// One way of turning points into USDT; its id is its identity. The amount is
// kept as the server sends it.
struct WithdrawalOption
{
    QString id;
    qint64 points = 0;
    qint64 amount = 0;
    std::optional<QString> currency;

    static WithdrawalOption fromJson(const QJsonObject &map);

    friend bool operator==(const WithdrawalOption &a, const WithdrawalOption &b) { return a.id == b.id; }
};
