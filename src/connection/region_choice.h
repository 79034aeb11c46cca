#pragma once

#include "connection/node.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

// What a region choice reads of the user. The user model plugs itself in;
// until then there is no current user.
struct NodeUserView
{
    // The current user's tier ("free", "regular", "vip", ...); none without a user.
    std::function<std::optional<QString>()> userType;
    std::function<bool(const QString &role)> hasRole;
    std::function<bool()> isSignedIn;
    std::function<std::optional<QString>()> token; // the current user's token
    std::function<QString()> userKind;
    // Refreshes the user after a reconnect, telling the service the node is
    // in use; the node option is "name|type".
    std::function<void(std::optional<QString> nodeOption)> refreshUser;
};

// What a region choice shows. The shell plugs in its overlay and dialogs.
struct RegionChoiceUi
{
    // Shows the busy overlay; onDismiss runs when the user presses its button.
    std::function<void(const QString &message, const QString &dismissLabel, std::function<void()> onDismiss)>
        showOverlay;
    // Dismisses it; then runs afterClosed (once it has closed).
    std::function<void(std::function<void()> afterClosed)> dismissOverlay;
    // kind "vip" or "svip"; the result is true, "share" or none.
    std::function<QCoro::Task<QVariant>(QString kind, QString userType)> showUpsell;
    std::function<void(QVariant result, QVariantMap routeArguments)> openUpsellTarget;
    std::function<void()> showNoServer;
    std::function<bool()> contextMounted;
    std::function<void()> popPage;
    std::function<void()> updateTrayMenu;
    std::function<QString(const QString &key)> translate;
};

// Every wait of a region choice; tests shorten them.
struct RegionChoiceTiming
{
    std::chrono::milliseconds pickInterval { 1000 };
    std::chrono::milliseconds applyingPoll { 500 };
    std::chrono::milliseconds bucketHold { 500 };
    std::chrono::milliseconds settleStep { 1000 };
    int grace = 6;
};

enum class TierVerdict {
    Allowed,
    UpsellVip, // needs a paid plan
    UpsellSvip, // needs the top plan
};
TierVerdict checkTier(const QString &type, const std::optional<QString> &userType, bool isAdmin);

// How answers are ordered: first ISP match without delay, then no match
// without delay, then the same two with delay.
struct IspContext
{
    QString keyword;
    bool hasKeyword = false;
    bool anyIspMatch = false;
    qint64 penalty = 2000;
};
IspContext ispContextOf(const QString &keyword, const QList<NodePtr> &nodes, const QString &penaltyText);
bool ispMatches(const IspContext &isp, const Node &node);
int bucketOf(bool ispMatch, qint64 delay);
// The penalty a node gets for not matching while another node matches.
qint64 mismatchOf(const IspContext &isp, bool ispMatch);
