#pragma once

#include "store/plan.h"

#include <QString>

// The device count a plan is bought or upgraded with: the plan's own devices
// plus up to the remote allowance of extra ones.
namespace DeviceCount {
constexpr int kDefaultMaxExtra = 20;

// The devices a plan brings by itself (at least one).
int own(const Plan &plan);
// Remote "max_extra_devices" as a whole number (20 when absent or no number),
// bounded so own + extra never overflows.
int maxExtraSetting();
// wanted within [own, own + maxExtra]; the lower bound wins when the range
// is empty (a negative allowance).
int clamp(qint64 wanted, int own, int maxExtra);
// Whether a device can be taken off (more than the plan's own) or added
// (fewer than own + maxExtra).
bool canRemove(const Plan &plan, int devices);
bool canAdd(const Plan &plan, int devices, int maxExtra);
// The plan's price for `devices`: its price per own device times devices.
double total(const Plan &plan, int devices);
// The "link" field of a checkout: the devices above the plan's own, "0" for none.
QString extraText(const Plan &plan, int devices);
} // namespace DeviceCount
