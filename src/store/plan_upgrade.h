#pragma once

#include "store/plan.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class ApiService;

// The order of upgrade candidates: VIP plans first, every other type in one
// group after them; inside a group the longer (`timeDisplay`) and then the
// dearer (`rmb`) plan first. A strict weak order, so sorting is defined.
bool comparePlansForUpgrade(const Plan &a, const Plan &b);
// Sorts in place, keeping equal plans in their catalogue order.
void sortPlansForUpgrade(QList<Plan> &candidates);

// The plan proposed for an upgrade away from `currentPid`: sorts the
// candidates, then for a VIP plan the next longer or dearer one, for a
// regular plan the VIP plan of the same length, else the shortest VIP plan
// longer than it, else the first candidate.
std::optional<Plan> upgradeTargetPlan(QList<Plan> &candidates, const std::optional<QString> &currentPid);

// The trade-in of order `oid` for `pid` at `devices` in all: the data map
// ("discount", "price", "dynamic") when its status is "ok"; another status
// raises MessageError with its reason, an "error" reply ApiException.
QCoro::Task<QJsonObject> fetchUpgradeDiscount(
    ApiService &api, QString oid, int devices, std::optional<QString> pid, QString token);
