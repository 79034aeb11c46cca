#pragma once

#include <QCoroTask>
#include <QJsonObject>

#include <chrono>

class QDateTime;

// The remote rule "app_reset_channel_and_source" that can move an older
// installation to another channel and source, silently or after asking.
class ChannelReset
{
public:
    struct Timing
    {
        int contextPolls = 61;
        std::chrono::milliseconds contextPoll { 500 };
    };
    static Timing &timing();

    // Reads the rule and applies it when the installation is old enough.
    // Fails (to the guarded zone) for a "days" that is not a number or a
    // missing install time.
    static QCoro::Task<> checkChannelReset();
    // Whole days since the stored install time.
    static qint64 installationAgeDays(const QDateTime &installedAt, const QDateTime &now);
};
