/*
 * Loads a user's points history, normalises and sorts the server's entries, and turns an entry
 * into the texts of a table row. PointsHistory::load awaits the request, hands the reply to
 * historyEntriesOf on a worker thread and stores the result back on the object. Texts are looked
 * up only in historyRow, so stored entries do not depend on the language. The user model's session
 * generation ties a reply to the session that asked for it, and the service's in-flight entry for
 * kShareHistoryKey is what loading() reports.
 */
#include "share/points_history.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/resume_guard.h"
#include "store/plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <limits>

namespace {
const QString kActivity = QStringLiteral("activity");
const QString kType = QStringLiteral("type");
const QString kNotApplicable = QStringLiteral("not_applicable");

// A missing key and a JSON null count the same; an empty string or a zero is present.
bool absent(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isUndefined() || value.isNull();
}

QString activityOfType(const QString &type)
{
    static const QHash<QString, QString> table {
        { QStringLiteral("referral"), QStringLiteral("history_user_signup") },
        { QStringLiteral("redeem"), QStringLiteral("history_redeem") },
        { QStringLiteral("redeem_sc"), QStringLiteral("history_redeem") },
        { QStringLiteral("redeem_usdt"), QStringLiteral("history_withdraw") },
        { QStringLiteral("referee_buy"), QStringLiteral("referee_buy_desc") },
        { QStringLiteral("adjustment"), QStringLiteral("point_adjustment_desc") },
        { QStringLiteral("redeem_lucky_spin"), QStringLiteral("history_lucky_spin_redeem") },
        { QStringLiteral("reward_lucky_spin"), QStringLiteral("history_lucky_spin_reward") },
    };
    // An unknown type is returned unchanged and then serves as the activity's translation key
    // itself.
    return table.value(type, type);
}

std::optional<double> decimalOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // Numbers may arrive as text: " 12.5 " gives 12.5, while "" and "12,5" give none, because the
    // conversion expects a decimal point whatever the user's locale.
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}
} // namespace

HistoryEntry normalizeHistoryEntry(const QJsonObject &server)
{
    HistoryEntry entry;
    entry.fields = server;
    if (!absent(server, QStringLiteral("created")))
        entry.date
            = parseServerTime(std::optional<QString>(jsonText(server.value(QStringLiteral("created")))));
    const QJsonValue desc = server.value(QStringLiteral("desc"));
    if (!desc.isUndefined() && !desc.isNull()) {
        const QString text = jsonText(desc);
        // A description opening with a brace is read as JSON and any other text becomes the
        // activity item. If the braced text does not parse to an object, the item stays unset and
        // no fields are merged.
        if (text.startsWith(QLatin1Char('{'))) {
            const std::optional<QJsonValue> decoded = tryParseJson(text);
            if (decoded && decoded->isObject()) {
                const QJsonObject held = decoded->toObject();
                entry.activityItem = localizedValue(held.value(QStringLiteral("name")));
                // Merged keys replace the server's own, so a "status" or "type" inside the
                // description wins over the outer one.
                for (auto it = held.begin(); it != held.end(); ++it)
                    entry.fields.insert(it.key(), it.value());
                // A merged "date" is server text, never a parsed moment.
                if (held.contains(QStringLiteral("date")))
                    entry.date.reset();
            }
        } else {
            entry.activityItem = text;
        }
    }
    // Runs after the merge because the description may supply the activity or the type. A type of
    // "redeem_usdt" alone gives the activity "history_withdraw"; with neither present both become
    // "not_applicable".
    if (absent(entry.fields, kActivity)) {
        if (absent(entry.fields, kType)) {
            entry.fields.insert(kType, kNotApplicable);
            entry.fields.insert(kActivity, kNotApplicable);
        } else {
            entry.fields.insert(kActivity, activityOfType(jsonText(entry.fields.value(kType))));
        }
    }
    return entry;
}

bool compareHistoryEntries(const HistoryEntry &a, const HistoryEntry &b)
{
    // A dated entry precedes an undated one, and two undated entries are equal. Returning false
    // for that pair keeps this a valid strict ordering for sorting.
    if (!a.date || !b.date)
        return a.date.has_value() && !b.date.has_value();
    return *a.date > *b.date;
}

HistoryRow historyRow(const HistoryEntry &entry, const LocaleModel &locale)
{
    const QJsonObject &fields = entry.fields;
    HistoryRow row;
    row.date = entry.date ? entry.date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
                          : locale.translate(kNotApplicable);

    const QString activity = absent(fields, kActivity) ? kNotApplicable : jsonText(fields.value(kActivity));
    const bool hasStatus = !absent(fields, QStringLiteral("status"));
    const QString status = jsonText(fields.value(QStringLiteral("status")));
    // The wording for this activity is tried before the general one: activity "history_redeem"
    // with status "done" looks up "history_redeem_done", then "done".
    const QString statusText = hasStatus
        ? locale.translateFirst({ activity + QLatin1Char('_') + status, status })
        : locale.translate(kNotApplicable);

    QVariantMap placeholders;
    // The raw fields go in first so that the derived values inserted below replace those of the
    // same name, such as "amount".
    for (auto it = fields.begin(); it != fields.end(); ++it)
        placeholders.insert(it.key(), jsonText(it.value()));
    placeholders.insert(QStringLiteral("item"), entry.activityItem.value_or(QString()));
    if (hasStatus)
        placeholders.insert(QStringLiteral("activityStatus"), statusText);
    const bool hasReward = !absent(fields, QStringLiteral("reward_type"));
    const QString reward = jsonText(fields.value(QStringLiteral("reward_type")));
    if (hasReward)
        placeholders.insert(QStringLiteral("rewardType"),
            locale.translateFirst(
                { activity + QLatin1Char('_') + reward + QStringLiteral("_type"), reward }));
    // "rmb" stands in only when "amount" is absent. The result fills the "amount" placeholder if
    // it is numeric; otherwise the raw field, if there is one, stays there.
    const QJsonValue amount = absent(fields, QStringLiteral("amount"))
        ? fields.value(QStringLiteral("rmb"))
        : fields.value(QStringLiteral("amount"));
    if (const std::optional<double> number = decimalOf(amount)) {
        const QString currency = jsonText(fields.value(QStringLiteral("currency")));
        placeholders.insert(QStringLiteral("amount"),
            currency.isEmpty() ? formatCurrency(*number) : formatCurrency(*number, currency));
    }
    // The key that includes the reward comes first, with the plain activity as the fallback for
    // rewards without a text of their own.
    QStringList keys;
    if (hasReward)
        keys << activity + QLatin1Char('_') + reward;
    keys << activity;
    row.activity = locale.translateFirst(keys, std::nullopt, placeholders);

    row.cardNo = jsonText(fields.value(QStringLiteral("cardno")));
    if (!row.cardNo.isEmpty())
        row.chip = locale.translateFirst(
            { QStringLiteral("history_store_credit_code"), QStringLiteral("store_credit_code") },
            std::nullopt,
            { { QStringLiteral("code"), row.cardNo }, { QStringLiteral("status"), statusText } });

    // Zero points count as present; only a missing or null value shows the not-applicable text.
    row.points = absent(fields, QStringLiteral("points")) ? locale.translate(kNotApplicable)
                                                          : jsonText(fields.value(QStringLiteral("points")));
    return row;
}

// The token is taken by value, so the coroutine keeps its own copy while suspended. The service is
// only referenced and has to outlive the task.
QCoro::Task<QJsonObject> requestPointsHistory(ApiService &api, QString token)
{
    const QString path = pickApiPath(
        QStringLiteral("/api/app/user/points_history"), QStringLiteral("/api/v3/user/points_history"));
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("token"), token } };
    QCoro::Task<QJsonObject> sent = api.request(path, options);
    const QJsonObject reply = co_await std::move(sent);
    co_return replyDataOf(reply);
}

QList<HistoryEntry> historyEntriesOf(const QJsonObject &data)
{
    QList<HistoryEntry> entries;
    // A missing or mistyped list reads as an empty array. An element that is not an object becomes
    // an empty one and still yields an entry, with type and activity "not_applicable".
    const QJsonArray list = data.value(QStringLiteral("points_histories")).toArray();
    entries.reserve(list.size());
    for (const QJsonValue &item : list)
        entries.append(normalizeHistoryEntry(item.toObject()));
    // The order of compareHistoryEntries, on instants worked out once: a
    // local date-time costs a zone conversion at every comparison.
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(entries.size());
    // Negated times make an ascending sort run newest first: 1000 and 2000 ms become -1000 and
    // -2000, so the later one leads. Undated entries get the largest key and end up last.
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.append({ entries.at(i).date ? -entries.at(i).date->toMSecsSinceEpoch()
                                         : std::numeric_limits<qint64>::max(),
            i });
    // Stable, so entries with the same instant, and all undated ones, keep the server's order.
    std::stable_sort(
        keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<HistoryEntry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs once among the keys, so no entry is moved from twice.
    for (const auto &key : keys)
        sorted.append(std::move(entries[key.second]));
    return sorted;
}

// The user model becomes the parent, so it owns this object, and of() can find it again among the
// model's direct children.
PointsHistory::PointsHistory(UserModel *user, ApiService *api)
    : QObject(user)
    , m_user(user)
    , m_api(api)
{
    if (user) {
        m_generation = user->sessionGeneration();
        connect(user, &UserModel::changed, this, &PointsHistory::onUserChanged);
    }
}

PointsHistory *PointsHistory::of(UserModel *user)
{
    if (!user)
        return nullptr;
    if (auto *existing = user->findChild<PointsHistory *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PointsHistory(user, user->api() ? user->api() : &ApiService::instance());
}

void PointsHistory::onUserChanged()
{
    // The model's signal also fires for changes within one session; only a new session generation
    // empties the list.
    if (!m_user || m_user->sessionGeneration() == m_generation)
        return;
    m_generation = m_user->sessionGeneration();
    if (!m_entries.isEmpty()) {
        m_entries.clear();
        Q_EMIT changed();
    }
}

void PointsHistory::replaceEntries(QList<HistoryEntry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT changed();
}

bool PointsHistory::loading() const
{
    return m_api && m_api->inFlight().value(kShareHistoryKey, false);
}

bool PointsHistory::shouldLoad() const
{
    if (!m_api)
        return false;
    ShouldFetchOptions options;
    options.respectServerTime = false;
    return m_api->shouldFetch(kShareHistoryKey, options);
}

QCoro::Task<> PointsHistory::load()
{
    // The check is repeated here, so callers may call load() without asking shouldLoad() first.
    if (!m_api || !m_user || !shouldLoad())
        co_return;
    // The object may be destroyed while the coroutine is suspended. The guard is therefore tested
    // after each await, and members are reached through it from then on.
    const ResumeGuard self(this);
    QPointer<ApiService> api = m_api;
    // Set before the first await, so loading() is already true while the request runs.
    api->inFlight()[kShareHistoryKey] = true;
    // Taken before the request, to be compared once the reply is in: a sign-out or change of user
    // in between gives a different generation, and the entries are dropped.
    const quint64 generation = m_user->sessionGeneration();
    const QString token = m_user->user() ? m_user->user()->token : QString();
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> request = requestPointsHistory(*api, token);
        const QJsonObject data = co_await std::move(request);
        if (!self)
            co_return;
        // Thousands of entries take a while to normalise and sort: not on the event loop.
        QFuture<QList<HistoryEntry>> normalising
            = QtConcurrent::run([data] { return historyEntriesOf(data); });
        QList<HistoryEntry> entries = co_await std::move(normalising);
        if (!self)
            co_return;
        if (self && self->m_user && self->m_user->sessionGeneration() == generation) {
            self->m_entries = std::move(entries);
            Q_EMIT self->changed();
        }
    } catch (...) {
        if (!self)
            co_return;
        // Kept for later so that the in-flight flag is lowered before handleError runs.
        failure = std::current_exception();
    }
    if (api)
        api->inFlight()[kShareHistoryKey] = false;
    if (!self || !self->m_user)
        co_return;
    // An error from an earlier session is not reported to the present user; that case goes on to
    // the plain notification below.
    if (failure && self->m_user->sessionGeneration() == generation) {
        self->m_user->handleError(failure);
        co_return;
    }
    // The changed() signal above went out while loading() was still true. This notification
    // follows the lowered flag, so listeners can see that the load has ended.
    self->m_user->notifyListeners();
}
