#pragma once

#include "core/access.h"
#include "core/store_credit.h"
#include "platform/router_route.h"
#include "shell/controls/phone_number.h"
#include "shell/routes/route_callbacks.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <variant>

// The argument map of a page: the extra when it is a map, else the query.
struct RouteArgMap
{
    QVariantMap values;
    bool fromExtra = false;
};
RouteArgMap routeArgMap(const RouteState &state);

// Typed page arguments, one struct per row of the page table that takes any.
struct NoRouteArgs
{
    friend bool operator==(const NoRouteArgs &, const NoRouteArgs &) = default;
};
struct LoginArgs
{
    std::optional<QString> name;
    std::optional<QString> password;
    QString prev;
};
struct CodeArgs
{
    QString type;
    QString name;
    QString prev;
    std::optional<PhoneNumber> phone;
};
struct RegisterArgs
{
    QString type;
    std::optional<QString> accType;
    QString name;
    QString username;
    std::optional<PhoneNumber> phone;
    QString prev;
    std::optional<QString> code;
    std::optional<QString> referral;
    std::optional<bool> sub;
};
struct NodesArgs
{
    std::optional<QString> type;
    int tabKind = 0; // 1 regular, 2 vip, else 0
};
struct StoreArgs
{
    std::optional<QString> type;
    std::optional<QString> coupon;
    std::optional<QString> id;
    std::optional<QString> pid;
    std::optional<qint64> devices;
};
struct PaymentArgs
{
    QVariantMap payment; // a missing value is a null entry
    bool qrcode = false;
    std::optional<QString> fromOid;
    std::optional<Access> currentOrder;
    std::optional<Access> upgradeOrder;
    // Whether the desktop opened the pay link (none: it was not handed over).
    std::optional<bool> linkOpened;
};
struct PaymentStatusArgs
{
    std::optional<QString> status;
    std::optional<QString> link;
    std::optional<bool> success;
};
struct CouponCenterArgs
{
    int tab = 0;
    std::optional<QString> code;
};
struct ShareArgs
{
    std::optional<QString> scrollTo;
};
struct SharePosterArgs
{
    std::optional<QString> uid;
    std::optional<QString> referralLink;
};
struct GiftCodeArgs
{
    std::optional<StoreCredit> card;
    std::optional<QString> cardNo;
    std::optional<QString> giftLink;
};
struct AgentArgs
{
    std::optional<RouteTextCallback> onBack;
};
struct FaqArgs
{
    std::optional<QString> title;
    bool contain = false;
};
struct UnbindArgs
{
    std::optional<QVariantList> tokens;
    std::optional<RoutePendingTextCallback> login;
};
struct WebPageArgs
{
    QString initUrl;
};
struct RecoverUsernameArgs
{
    std::optional<RouteTextCallback> setRecoveredCred;
};

using RouteArgs = std::variant<NoRouteArgs, LoginArgs, CodeArgs, RegisterArgs, NodesArgs, StoreArgs,
    PaymentArgs, PaymentStatusArgs, CouponCenterArgs, ShareArgs, SharePosterArgs, GiftCodeArgs, AgentArgs,
    FaqArgs, UnbindArgs, WebPageArgs, RecoverUsernameArgs>;

// The typed arguments of the page that the named route builds. Values of the
// wrong kind become none; names without arguments give NoRouteArgs.
RouteArgs parseRouteArgs(const QString &name, const RouteState &state);
