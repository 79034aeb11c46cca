#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The flags of one update check.
struct UpdateCheckOptions
{
    bool respectChannel = true;
    bool refreshConfig = true;
    bool manual = true;
};

// What one check decided to offer.
struct UpdateOffer
{
    QString version;
    QString text;
    bool forced = false;
    QString url;
};

// The update check: compares the announced release with this build, offers
// it (forced while this build is older than the forced version) and hands an
// accepted offer to the browser or to the in-app download.
class UpdateCheck
{
public:
    struct Timing
    {
        std::chrono::milliseconds contextPoll { 500 };
        int contextPolls = 60;
        std::chrono::milliseconds automaticDelay { 300 };
        std::chrono::milliseconds configInterval { 60000 };
    };
    static Timing &timing();

    // Never raises; a failing step ends the check with checks possible again.
    static QCoro::Task<> checkForUpdate(UpdateCheckOptions options = {});
    // The offer this build would get now; none when there is nothing to offer.
    static std::optional<UpdateOffer> offerFor(const UpdateCheckOptions &options);
    // The address with the language's manifest and the version appended.
    static QString downloadAddress(const QString &url, const QString &language, const QString &version);
    // A copy distributed through a store (computed once).
    static bool isStoreBuild();
    static void resetForTests();

private:
    static QCoro::Task<> showUpdateResult(bool accepted, UpdateOffer offer, UpdateCheckOptions options);
};
