#pragma once

#include "connection/region_choice.h"

#include <QCoroTask>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class PopupDialogState;

// The region upsell dialog of kind "vip" or "svip"; its result is true,
// "share" or none.
QCoro::Task<QVariant> showLocationUpsellDialog(QString kind, QString userType);
// The dialog shown when no server of a region could be applied.
PopupDialogState *regionNoServerDialog();

// The region choice's overlay, dialogs and routes over the shell's own. The
// tray lives above the shell, so its refresh is handed in.
RegionChoiceUi makeRegionChoiceUi(std::function<void()> updateTrayMenu);
