#pragma once

#include <QPointF>
#include <QRectF>

// Shows the share menu (ShareSheetMenu.qml) for every share of the
// program, over the window of the share's context.
void installShareSheetMenu();

// Where the menu opens, in global coordinates: at the pointer when it is
// inside the share's origin (the press that asked for the share; origins are
// often a whole page or panel), else below the origin's left edge.
QPointF shareMenuAnchor(const QRectF &origin, const QPointF &pointer);
