/*
 * Answers the rewards questions about agent state, the withdrawal switch and a plan's cost in
 * points. The functions keep no state, so each call reflects the current user info and
 * configuration.
 */
#include "store/reward_rules.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "core/helpers.h"
#include "store/plan.h"

bool isAgentActive(const UserModel &users)
{
    // Without agent info the user is neither active nor pending.
    return users.agentInfo() && users.agentInfo()->status == QLatin1String("active");
}

bool isAgentPending(const UserModel &users)
{
    return users.agentInfo() && users.agentInfo()->status == QLatin1String("in_review");
}

bool isWithdrawFeatureOn()
{
    const QVariant raw = ConfigConsts::value(QStringLiteral("agent_feature_status"));
    // The feature is on unless configured otherwise: a missing setting, or a map without
    // "withdraw", counts as on.
    if (!raw.isValid() || raw.isNull())
        return true;
    QJsonValue value = jsonIfObjectText(QJsonValue::fromVariant(raw));
    if (value.isObject()) {
        value = value.toObject().value(QStringLiteral("withdraw"));
        if (value.isUndefined())
            return true;
    }
    return isTruthy(value);
}

qint64 pointsCostOf(const Plan &plan)
{
    if (!plan.prices)
        return 0;
    const QJsonValue entry = plan.prices->value(QStringLiteral("points"));
    if (entry.isUndefined() || entry.isNull())
        return 0;
    const std::optional<qint64> points = integerOfText(jsonText(entry));
    if (!points)
        return 0;
    // Rounded down, negative amounts included.
    qint64 cost = *points / 10;
    // Integer division truncates toward zero, so a negative amount with a remainder needs one more
    // step down: 105 gives 10, while -105 gives -10 and then -11.
    if (*points % 10 != 0 && *points < 0)
        --cost;
    return cost;
}
