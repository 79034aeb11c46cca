#pragma once

#include "platform/share_sheet.h"

#include <QPointF>
#include <QRectF>

// The share menu (ShareSheetMenu.qml) over the window of the share's
// context: the app's presenter of every share sheet.
class ShareSheetMenu final : public ShareSheetPresenter
{
public:
    bool present(ShareSheet *sheet, QQuickItem *context) override;
};

// Where the menu opens, in global coordinates: at the pointer when it is
// inside the share's origin (the press that asked for the share; origins are
// often a whole page or panel), else below the origin's left edge.
QPointF shareMenuAnchor(const QRectF &origin, const QPointF &pointer);
