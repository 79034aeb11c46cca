/*
 * Turns a JSON list from the configuration into scheduled desktop notifications and keeps the ids
 * already handled as a JSON object in the preferences. Scheduling first filters the list, which
 * also writes the stored ids, then reads those ids back to cancel earlier delayed notifications,
 * and only then plans the items that passed. A notifier has to be set before
 * initLocalNotifications, because that call merely records whether one is there, and scheduling
 * does nothing until it has. Taps return through the notifier's signal and are handed to openLink.
 * The notifier, the flag and the tap connection sit in one process-wide state.
 */
#include "content/local_notifications.h"

#include "account/user_model.h"
#include "content/root_user.h"

#include "api/config_consts.h"
#include "api/remote_config.h"
#include "content/link_opener.h"
#include "content/version_compare.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <climits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <stdexcept>

namespace {
// The stored object maps an id, as text, to a flag: true for a delayed item, which the scheduler
// cancels before planning again, false for one shown at once or remembered as unread.
const QString kStored = QStringLiteral("storedNotifications");
// 2 to the power 31, so a hashed id lies between 0 and 2147483647 and fits the notifier's int.
constexpr qint64 kIdRange = 2147483648LL;

// The notifier is not owned: the pointer turns null when it is destroyed, while `initialised`
// stays true. Code that uses the notifier must therefore check the pointer as well as the flag.
struct State
{
    QPointer<DesktopNotifier> notifier;
    bool initialised = false;
    QMetaObject::Connection tap;
};

State &state()
{
    static State s;
    return s;
}

PrefsStore *prefs()
{
    return ServiceRegistry::instance().find<PrefsStore>();
}

void logEvent(const QString &name, const QVariantMap &parameters)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, parameters);
}

// A missing store, a missing entry and unreadable text all give an empty object, so the ids then
// count as never seen.
QJsonObject storedMap()
{
    PrefsStore *store = prefs();
    const QString text = store ? store->getString(kStored).value_or(QString()) : QString();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

// Takes the map by value so that the coroutine holds its own copy while suspended. Without a store
// nothing is written, and the result of the write is not passed on.
QCoro::Task<> writeStored(QJsonObject map)
{
    if (PrefsStore *store = prefs()) {
        QCoro::Task<bool> written
            = store->setString(kStored, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
        co_await std::move(written);
    }
}

// Lets spellings of one word compare equal: "Logged-In" and "logged_in" both become "loggedin".
// Digits are dropped too.
QString normalised(const QString &text)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z]"));
    return text.toLower().remove(outside);
}

// The number 12 and the text "12" give the same id, 12; other text is hashed. A missing or null id
// is hashed as the word "null", so all items without an id share 595442060. A parsed number is not
// limited to 32 bits here; the scheduler skips those outside.
qint64 idOf(const QJsonValue &value)
{
    const std::optional<qint64> whole = value.isDouble() ? truncatedInteger(value.toDouble()) : std::nullopt;
    const QString text = value.isUndefined() || value.isNull() ? QStringLiteral("null")
        : whole                                                ? QString::number(*whole)
                                                               : value.toVariant().toString();
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? parsed : stableTextHash(text, kIdRange);
}

// Decides whether one "include" or "exclude" entry fits this installation or its user. The tests
// that need no user come first, so they also work before a root view exists.
bool audienceMatches(const QString &entry)
{
    const QString channel = AppValues::installChannel();
    if (entry == QLatin1String("macos") || entry == channel || wildcardMatch(entry, channel)
        || entry == AppValues::bundleId())
        return true;
    if (RemoteConfig::appReviewMode() && normalised(entry) == QLatin1String("appreview"))
        return true;
    std::optional<QString> kind;
    if (rootNavigatorKey().currentNavigator()) {
        if (const UserModel *user = ServiceRegistry::instance().get<RootUser>().user())
            kind = user->userKind();
    }
    if (!kind)
        return false;
    const QString user = normalised(*kind);
    const QString wanted = normalised(entry);
    // Guests and anonymous users count as logged out, every other kind as logged in. An entry may
    // also name the kind itself: for a guest both "guest" and "logged_out" match.
    const bool out = user == QLatin1String("guest") || user == QLatin1String("anonymous");
    return wanted == user || wanted == (out ? QLatin1String("loggedout") : QLatin1String("loggedin"));
}

// A single value is treated as a list of one, so "include" may be plain text or an array.
QStringList entriesOf(const QJsonValue &value)
{
    if (value.isArray()) {
        QStringList out;
        for (const QJsonValue &entry : value.toArray())
            out << entry.toVariant().toString();
        return out;
    }
    return { value.toVariant().toString() };
}

// Milliseconds or ISO text (no zone: local time); throws when unreadable.
QDateTime instantOf(const QJsonValue &value)
{
    // Whole numbers are tried first, so the bare text "2024" means 2024 milliseconds after the
    // start of 1970, not a year.
    const QString text = value.toVariant().toString();
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    if (ok) {
        // The limit is 100 million days either side of 1970. Exceeding it throws and so discards
        // the whole list, whereas unreadable text comes back as an invalid date, which costs only
        // the item it belongs to.
        if (ms < -8'640'000'000'000'000LL || ms > 8'640'000'000'000'000LL)
            throw std::runtime_error("time out of range");
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed;
}

// Missing and null both read as empty text. Any other type throws, which makes
// filterNotificationList return nothing at all, so call this only for items that will be kept.
QString textField(const QJsonObject &item, const char *key)
{
    const QJsonValue value = item.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw std::runtime_error(std::string(key) + " is not text");
    return value.toString();
}

// A missing count means 7, and a unit not recognised below means days: no count with "days" is a
// week after the base, 90 with "min" is 5400 seconds after it. Case is ignored, so "M" is minutes.
QDateTime dueAfter(const QDateTime &base, std::optional<qint64> count, const QString &unitText)
{
    const qint64 n = count.value_or(7);
    const QString unit = unitText.toLower();
    if (unit == QLatin1String("h") || unit == QLatin1String("hour") || unit == QLatin1String("hours"))
        return base.addSecs(n * 3600);
    if (unit == QLatin1String("m") || unit == QLatin1String("min") || unit == QLatin1String("minute")
        || unit == QLatin1String("minutes"))
        return base.addSecs(n * 60);
    if (unit == QLatin1String("s") || unit == QLatin1String("sec") || unit == QLatin1String("second")
        || unit == QLatin1String("seconds"))
        return base.addSecs(n);
    return base.addDays(n);
}
} // namespace

// Joins the decimal codes of the characters into chunks and adds these up: "ab" gives 97 and 98,
// thus 9798, before the remainder by m. Hashed ids are kept in the preferences, so changing any
// step here makes already shown notifications look new.
qint64 stableTextHash(const QString &text, qint64 m)
{
    constexpr qint64 low43 = (qint64(1) << 43) - 1;
    constexpr qint64 low51 = (qint64(1) << 51) - 1;
    qint64 h = 0;
    QString chunk;
    for (const QChar unit : text) {
        chunk += QString::number(unit.unicode());
        // A chunk is closed at 12 to 16 digits, which still fits 64 bits. The masks keep the sum
        // far from overflow; the rest added after the loop has at most 11 digits and needs no mask
        // of its own.
        if (chunk.size() > 11) {
            h = (h + (chunk.toLongLong() & low43)) & low51;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        h = (h + chunk.toLongLong()) & low51;
    const qint64 r = h % m;
    return r < 0 ? r + (m < 0 ? -m : m) : r;
}

// The old connection is cut first, so a replaced notifier no longer opens links and setting the
// same one twice does not handle a tap twice. Null only detaches. The `initialised` flag is left
// as it was.
void NotificationService::useNotifier(DesktopNotifier *notifier)
{
    State &s = state();
    QObject::disconnect(s.tap);
    s.notifier = notifier;
    if (s.notifier)
        s.tap = QObject::connect(s.notifier, &DesktopNotifier::tapped, s.notifier,
            [](int id, const QString &payload) { onNotificationTap(id, payload); });
}

bool NotificationService::initialised()
{
    return state().initialised;
}

void NotificationService::resetForTests()
{
    // Must come before the assignment: overwriting the connection handle would not disconnect it.
    QObject::disconnect(state().tap);
    state() = State {};
}

// Needs the stored privacy consent unless forced; a missing store counts as no consent. When no
// notifier is set the flag stays false, so a later call can still succeed.
QCoro::Task<> NotificationService::initLocalNotifications(bool force)
{
    if (state().initialised)
        co_return;
    PrefsStore *store = prefs();
    const bool agreed = store && store->getBool(QStringLiteral("privacyPolicyAgreed")).value_or(false);
    if (!agreed && !force)
        co_return;
    // The desktop service needs nothing set up; being there is the answer.
    state().initialised = state().notifier != nullptr;
}

QCoro::Task<bool> NotificationService::notificationsAllowed()
{
    if (!state().initialised || !state().notifier)
        co_return false;
    QPointer<DesktopNotifier> notifier = state().notifier;
    QCoro::Task<bool> asked = notifier->isEnabled();
    co_return co_await std::move(asked);
}

QCoro::Task<QList<QVariantMap>> NotificationService::filterNotificationList(QString listText)
{
    QList<QVariantMap> out;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(listText.toUtf8());
        if (!doc.isArray())
            throw std::runtime_error("the list is no JSON list");
        // A working copy: the loop changes only this, and it is written once after the last item.
        // An exception halfway leaves the preferences as they were.
        QJsonObject stored = storedMap();
        const QDateTime now = Clock::now();
        for (const QJsonValue &element : doc.array()) {
            if (!element.isObject())
                throw std::runtime_error("an item is no object");
            const QJsonObject item = element.toObject();
            const qint64 id = idOf(item.value(QStringLiteral("id")));
            const QString key = QString::number(id);
            const bool delayed = item.contains(QStringLiteral("delay_time"));
            const QString disabled = item.value(QStringLiteral("disabled")).toVariant().toString().toLower();
            // Forgets the id, so a later list can show an immediate item with it again.
            if (disabled == QLatin1String("remove")) {
                stored.remove(key);
                continue;
            }
            // Unlike "remove", this keeps the stored id. A delayed item planned earlier is
            // therefore still cancelled by the scheduler and not planned again.
            if (disabled == QLatin1String("true") || disabled == QLatin1String("1")
                || disabled == QLatin1String("on"))
                continue;
            if (isVersionOutOfRange(
                    item.value(QStringLiteral("max_version")), item.value(QStringLiteral("min_version"))))
                continue;
            // Immediate items pass once per id, even within one list, since kept ids are added to
            // the copy as the loop runs. Delayed items pass every time because they are planned
            // afresh on each run.
            if (!delayed && stored.contains(key))
                continue;
            if (item.contains(QStringLiteral("exclude"))) {
                const QStringList entries = entriesOf(item.value(QStringLiteral("exclude")));
                if (std::any_of(entries.begin(), entries.end(), audienceMatches))
                    continue;
            }
            // An empty "include" array matches nobody and drops the item, while an empty "exclude"
            // array drops nobody.
            if (item.contains(QStringLiteral("include"))) {
                const QStringList entries = entriesOf(item.value(QStringLiteral("include")));
                if (std::none_of(entries.begin(), entries.end(), audienceMatches))
                    continue;
            }
            // Both ends belong to the period: an item passes when now equals its start or its end.
            // An unreadable time drops the item.
            if (item.contains(QStringLiteral("start_time"))) {
                const QDateTime start = instantOf(item.value(QStringLiteral("start_time")));
                if (!start.isValid() || now < start)
                    continue;
            }
            if (item.contains(QStringLiteral("end_time"))) {
                const QDateTime end = instantOf(item.value(QStringLiteral("end_time")));
                if (!end.isValid() || end < now)
                    continue;
            }
            // Only an item that is kept has its fields' types checked: one that
            // is skipped anyway must not empty the whole list.
            const QString title = textField(item, "title");
            const QString payload = textField(item, "payload");
            const QString url = textField(item, "url");
            const QString delayText = delayed ? textField(item, "delay_time") : QString();
            const QString unit = textField(item, "delay_unit");
            stored.insert(key, delayed);
            QVariantMap entry { { QStringLiteral("title"), title }, { QStringLiteral("payload"), payload },
                { QStringLiteral("notificationId"), id }, { QStringLiteral("url"), url } };
            if (delayed) {
                bool ok = false;
                const qint64 n = delayText.toLongLong(&ok);
                // Text that is no number is kept as a null value: the presence of the key marks
                // the item as delayed, and dueAfter then falls back to 7.
                entry.insert(QStringLiteral("delay_time"), ok ? QVariant(n) : QVariant());
                entry.insert(QStringLiteral("delay_unit"), unit.isEmpty() ? QStringLiteral("days") : unit);
            }
            out << entry;
        }
        QCoro::Task<> written = writeStored(stored);
        co_await std::move(written);
    } catch (const std::exception &error) {
        AppLog::debugLog(QStringLiteral("notification list: %1").arg(QString::fromUtf8(error.what())));
        co_return {};
    }
    co_return out;
}

QCoro::Task<> NotificationService::scheduleLocalNotifications()
{
    if (!ConfigConsts::contains(QStringLiteral("notification_list")))
        co_return;
    // Without a notification service the notifier's fallback shows them.
    if (!initialised())
        co_return;
    QCoro::Task<QList<QVariantMap>> filtering
        = filterNotificationList(configValue(QStringLiteral("notification_list")));
    const QList<QVariantMap> items = co_await std::move(filtering);
    // Read only after the wait, as the notifier may have been destroyed meanwhile.
    QPointer<DesktopNotifier> notifier = state().notifier;
    if (!notifier)
        co_return;
    const QDateTime now = Clock::now();
    PrefsStore *store = prefs();
    const QString launched
        = store ? store->getString(QStringLiteral("appLaunchTime")).value_or(QString()) : QString();
    QDateTime base = QDateTime::fromString(launched, Qt::ISODateWithMs);
    if (!base.isValid())
        base = QDateTime::fromString(launched, Qt::ISODate);
    if (!base.isValid())
        base = now;
    // Cancelling has to come before the loop that schedules, or it would remove the notifications
    // just planned under the same ids.
    const QJsonObject stored = storedMap();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().toBool())
            continue;
        // An id outside 32 bits was never scheduled; narrowing it would cancel another one.
        const qint64 id = it.key().toLongLong();
        if (id >= INT_MIN && id <= INT_MAX)
            notifier->cancel(int(id));
    }
    // What is left of the grace period. Launched 10 seconds ago, 20 remain, so the first immediate
    // item comes after 25 seconds and the next after 30; launched two minutes ago, the first comes
    // after 5.
    qint64 offset = std::max<qint64>(0, now.secsTo(base.addSecs(kLaunchGraceSeconds)));
    for (const QVariantMap &item : items) {
        const qint64 id = item.value(QStringLiteral("notificationId")).toLongLong();
        if (id < INT_MIN || id > INT_MAX)
            continue; // the facility refuses ids outside 32 bits
        const QString title = item.value(QStringLiteral("title")).toString();
        const QString body = item.value(QStringLiteral("payload")).toString();
        const QString url = item.value(QStringLiteral("url")).toString();
        if (!item.contains(QStringLiteral("delay_time"))) {
            offset += kImmediateStepSeconds;
            notifier->schedule(int(id), title, body, url, now.addSecs(offset));
            // Logged when the notification is planned, not when it appears. Delayed items log
            // nothing here.
            logEvent(QStringLiteral("notification_show"),
                { { QStringLiteral("id"), id }, { QStringLiteral("title"), title } });
            continue;
        }
        const QVariant count = item.value(QStringLiteral("delay_time"));
        const QDateTime due
            = dueAfter(base, count.isNull() ? std::nullopt : std::optional<qint64>(count.toLongLong()),
                item.value(QStringLiteral("delay_unit")).toString());
        // A delay that has already run out is dropped rather than shown late.
        if (due > now)
            notifier->schedule(int(id), title, body, url, due);
    }
}

QCoro::Task<> NotificationService::handleLaunchNotification()
{
    co_return;
}

// An empty payload neither opens nor logs anything. Otherwise the link is opened without waiting,
// so the click is logged whatever comes of it.
void NotificationService::onNotificationTap(int id, const QString &payload)
{
    if (payload.isEmpty())
        return;
    spawnGuarded(openLink(payload));
    logEvent(QStringLiteral("notification_click"),
        { { QStringLiteral("id"), id }, { QStringLiteral("title"), id } });
}

// Derives the id by the same rule as idOf, so a message "42" keeps a later immediate list item
// with id 42 from being shown. Stored as false, it is not cancelled by the scheduler.
QCoro::Task<> NotificationService::rememberUnreadNotification(QString messageId)
{
    if (messageId.isEmpty())
        co_return;
    bool ok = false;
    const qint64 parsed = messageId.toLongLong(&ok);
    const qint64 id = ok ? parsed : stableTextHash(messageId, kIdRange);
    QJsonObject stored = storedMap();
    stored.insert(QString::number(id), false);
    QCoro::Task<> written = writeStored(stored);
    co_await std::move(written);
}
