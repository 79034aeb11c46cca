#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

// What a popup with a do-not-show-again box answers: the box's last value
// (none when it was never changed).
struct PopupAnswer
{
    std::optional<bool> notShowAgain;
};

// A popup that a page shows a limited number of times, with the
// "not_show_again" box the user ticks to stop it.
struct CountedPopup
{
    QString headerView; // a dialog header view ("WarningDialogIcon", ...), "" none
    QString title;
    QColor titleColor; // invalid: the theme's colour
    QString message;
    QString dismissLabel;
    bool notShowAgain = false; // the box's value when the popup opens
};

// Shows the popup as the shared message dialog and completes when it closes,
// in any way.
QCoro::Task<PopupAnswer> showCountedPopup(CountedPopup popup);
