/*
 * Decides which names a sink may take: a fixed pattern sets alphabet and length, and a prefix
 * check applies to events and properties alike. Event names must also miss a list of reserved
 * words. The answer is a plain bool, and the calling sink turns a refusal into an exception.
 */
#include "platform/analytics_sink.h"

#include <QRegularExpression>
#include <QSet>

namespace {
bool hasReservedPrefix(const QString &name)
{
    return name.startsWith(QLatin1String("firebase_")) || name.startsWith(QLatin1String("google_"))
        || name.startsWith(QLatin1String("ga_"));
}
} // namespace

bool AnalyticsSink::acceptsEventName(const QString &name)
{
    // Whole names are compared, case included: "error" is refused, "error_shown" passes.
    static const QSet<QString> reserved = {
        "ad_activeview",
        "ad_click",
        "ad_exposure",
        "ad_query",
        "ad_reward",
        "adunit_exposure",
        "app_background",
        "app_clear_data",
        "app_exception",
        "app_remove",
        "app_store_refund",
        "app_store_subscription_cancel",
        "app_store_subscription_convert",
        "app_store_subscription_renew",
        "app_uninstall",
        "app_update",
        "app_upgrade",
        "dynamic_link_app_open",
        "dynamic_link_app_update",
        "dynamic_link_first_open",
        "error",
        "first_open",
        "first_visit",
        "in_app_purchase",
        "notification_dismiss",
        "notification_foreground",
        "notification_open",
        "notification_receive",
        "os_update",
        "session_start",
        "session_start_with_rollout",
        "user_engagement",
    };
    // One letter plus up to 39 more characters gives the limit of 40; an empty name fails at the
    // first letter.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,39}$"));
    return form.match(name).hasMatch() && !reserved.contains(name) && !hasReservedPrefix(name);
}

bool AnalyticsSink::acceptsPropertyName(const QString &name)
{
    // One letter plus up to 23 more gives 24. The reserved event names are not consulted, so
    // "error" passes here.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,23}$"));
    return form.match(name).hasMatch() && !hasReservedPrefix(name);
}
