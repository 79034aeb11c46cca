/*
 * Builds the agent and withdrawal records from server JSON, where a number that is missing or not
 * whole ends up as 0.
 */
#include "store/agent_info.h"

#include "core/helpers.h"

namespace {
// Whole decimal numbers only: "1.5" and "10 pts" are none.
std::optional<qint64> wholeOf(const QJsonValue &value)
{
    // A missing or null value reads as 0; malformed text gives nullopt.
    const QString text = value.isUndefined() || value.isNull() ? QStringLiteral("0") : jsonText(value);
    return integerOfText(text);
}
} // namespace

AgentInfo AgentInfo::fromJson(const QJsonObject &map)
{
    AgentInfo info;
    info.id = jsonText(map.value(QStringLiteral("id")));
    info.uid = jsonText(map.value(QStringLiteral("uid")));
    info.email = jsonText(map.value(QStringLiteral("email")));
    info.usdtWalletAddress = jsonText(map.value(QStringLiteral("usdt_wallet_address")));
    info.status = jsonText(map.value(QStringLiteral("status")));
    info.activatedAt = jsonText(map.value(QStringLiteral("activated_at")));
    return info;
}

AgentInfo AgentInfo::copyWith(const std::optional<QString> &email) const
{
    AgentInfo copy = *this;
    // An empty string counts as a replacement and clears the e-mail.
    if (email)
        copy.email = *email;
    return copy;
}

WithdrawalOption WithdrawalOption::fromJson(const QJsonObject &map)
{
    WithdrawalOption option;
    option.id = jsonText(map.value(QStringLiteral("id")));
    option.points = wholeOf(map.value(QStringLiteral("points"))).value_or(0);
    const QJsonValue amount = map.value(QStringLiteral("amount"));
    std::optional<qint64> value;
    // Missing is kept apart from 0 here: wholeOf would give 0 and hide the "rmb" fallback. With
    // amount "12.5" and rmb "80" the result is 80; with amount "0" it stays 0.
    if (!amount.isUndefined() && !amount.isNull())
        value = integerOfText(jsonText(amount));
    if (!value)
        value = wholeOf(map.value(QStringLiteral("rmb")));
    option.amount = value.value_or(0);
    option.currency = optionalJsonText(map.value(QStringLiteral("currency")));
    return option;
}
