/*
 * Picks the plan to offer as an upgrade and asks the server what the current order is worth
 * towards it. The choice depends on the candidates being sorted by comparePlansForUpgrade, which
 * upgradeTargetPlan does itself, changing the caller's list. The discount request is separate and
 * uses none of that state.
 */
#include "store/plan_upgrade.h"

#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/helpers.h"

#include <algorithm>

namespace {
// A plan without a type compares unequal to the text and so counts as regular.
bool isVip(const Plan &plan)
{
    return plan.type == QLatin1String("vip");
}
} // namespace

bool comparePlansForUpgrade(const Plan &a, const Plan &b)
{
    if (isVip(a) != isVip(b))
        return isVip(a);
    if (a.timeDisplay != b.timeDisplay)
        return a.timeDisplay > b.timeDisplay;
    return a.rmb > b.rmb;
}

void sortPlansForUpgrade(QList<Plan> &candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), comparePlansForUpgrade);
}

std::optional<Plan> upgradeTargetPlan(QList<Plan> &candidates, const std::optional<QString> &currentPid)
{
    if (candidates.isEmpty())
        return std::nullopt;
    sortPlansForUpgrade(candidates);
    qsizetype at = 0;
    if (currentPid) {
        const auto found = std::find_if(
            candidates.begin(), candidates.end(), [&](const Plan &plan) { return plan.pid == currentPid; });
        if (found != candidates.end())
            at = found - candidates.begin();
    }
    // Covers an absent pid, a pid not among the candidates, and a current plan that already leads
    // the list.
    if (at == 0)
        return candidates.first();
    // `at` is above 0 here, and the plan before a VIP plan is a VIP plan too, because they sort
    // first.
    if (isVip(candidates.at(at)))
        return candidates.at(at - 1);
    const qint64 time = candidates.at(at).time;
    // Walks the VIP plans from longest to shortest. For a regular plan of 60 days and VIP plans of
    // 365, 90 and 30 days, it stops at 30 and returns the one before, 90. If the first entry
    // already stops it, that entry is returned.
    qsizetype i = 0;
    for (; i < candidates.size(); ++i) {
        const Plan &plan = candidates.at(i);
        if (plan.timeDisplay < time || !isVip(plan))
            break;
        if (plan.timeDisplay == time)
            return plan;
    }
    return i == 0 ? candidates.first() : candidates.at(i - 1);
}

// The texts are taken by value because the coroutine may outlive the caller's variables; `api` is
// a reference and must live until the task ends.
QCoro::Task<QJsonObject> fetchUpgradeDiscount(
    ApiService &api, QString oid, int devices, std::optional<QString> pid, QString token)
{
    QJsonObject params { { QStringLiteral("upgrading_from_oid"), oid }, { QStringLiteral("token"), token } };
    if (pid)
        params.insert(QStringLiteral("pid"), *pid);
    if (devices > 0)
        params.insert(QStringLiteral("link"), QString::number(devices));
    const QString path
        = pickApiPath(QStringLiteral("/api/app/upgrade/discount"), QStringLiteral("/api/v3/pay/discount"));
    ApiRequestOptions request;
    request.params = params;
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    co_return okDataOf(reply);
}
