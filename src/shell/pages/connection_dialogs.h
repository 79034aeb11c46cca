#pragma once

#include <QString>

class QObject;

class PopupDialogState;
class LocationUpsellState;

// The dialogs of the connect control; each state is made in the current
// language and handed to the dialog host by the caller.

// "PopupDialog": the connection failed with this code ("N/A": none known).
PopupDialogState *connectionErrorDialog(const QString &code);
// "PopupDialog": no location is chosen; the dismiss button leads to the nodes.
PopupDialogState *noLocationDialog();
// "LocationUpsellDialog": plan time or traffic is used up; true opens the
// store, "share" the share page.
LocationUpsellState *planExpiredDialog(bool signedIn);
// "PopupDialog": the system refused the VPN with this code.
PopupDialogState *vpnAccessErrorDialog(const QString &code);

// The root navigator is on screen, so a dialog can show.
bool dialogContextMounted();
// Shows a dialog and drops its answer.
void showDialogAndForget(const QString &view, QObject *state);
