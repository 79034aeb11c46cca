#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// Shows the tour of a page when one is due: after the first load of the
// tours, while no other tour and no ad popup is up, and only when the page
// is the one on screen. Never fails.
QCoro::Task<> showPageTourTask(QString page);

// The turn of the event loop after which the screen and the overlay's
// presence are looked at.
inline std::chrono::milliseconds tourShownCheckDelay { 0 };
// How often a tour held back by an open notice or dialog looks again.
inline std::chrono::milliseconds tourDialogPoll { 200 };
