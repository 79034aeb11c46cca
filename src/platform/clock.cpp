/*
 * Gives the system time in UTC unless a test has pinned a moment, which then stands still until it
 * is advanced, replaced or reset.
 */
#include "platform/clock.h"

#include <optional>

namespace {
std::optional<QDateTime> &pinned()
{
    static std::optional<QDateTime> moment;
    return moment;
}
} // namespace

QDateTime Clock::now()
{
    if (pinned())
        return *pinned();
    return QDateTime::currentDateTimeUtc();
}

void Clock::setNowForTests(const QDateTime &moment)
{
    // Converted so that now() gives UTC in both modes.
    pinned() = moment.toUTC();
}

void Clock::advanceForTests(qint64 ms)
{
    if (pinned())
        pinned() = pinned()->addMSecs(ms);
}

void Clock::resetForTests()
{
    pinned().reset();
}
