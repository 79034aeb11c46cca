#pragma once

#include <QDateTime>

// The one clock that date comparisons read. Tests pin it to a moment.
class Clock
{
public:
    // The current moment in UTC (or the pinned one).
    static QDateTime now();
    static qint64 nowMs() { return now().toMSecsSinceEpoch(); }

    static void setNowForTests(const QDateTime &moment);
    // Moves a pinned clock on; does nothing when the clock runs free.
    static void advanceForTests(qint64 ms);
    static void resetForTests();
};
