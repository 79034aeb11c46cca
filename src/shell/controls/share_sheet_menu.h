#pragma once

// Shows the share menu (ShareSheetMenu.qml) for every share of the
// program, over the window of the share's context.
void installShareSheetMenu();
