#pragma once

#include <QJsonObject>
#include <QString>

struct Plan;
class UserModel;

// The agent-status tests every rewards screen uses: exact, case-sensitive.
bool isAgentActive(const UserModel &users);
bool isAgentPending(const UserModel &users);
// Whether USDT withdrawals are offered: "agent_feature_status" of the remote
// configuration (absent is on; an object's "withdraw" entry decides).
bool isWithdrawFeatureOn();
// The points a plan costs: its "points" price entry (a whole number, else 0)
// divided by 10, rounded down.
qint64 pointsCostOf(const Plan &plan);
