/*
 * Keeps a user's in-app messages per language, along with which ones were read and how many were
 * not. attach ties an InAppMessages object to its user model, whose signals start a fetch or clear
 * everything. fetchInAppMessages loads the stored read state, requests the mailbox, and files the
 * sorted list; saveInAppMessageReadMeta replaces the read state and writes it to the settings
 * store under the user's uid. Code that resumes after a wait first checks that the object still
 * exists, and the fetch also checks that the session is the same.
 */
#include "content/in_app_messages.h"

#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString textField(const QJsonObject &object, const QString &key)
{
    return jsonText(object.value(key));
}

} // namespace

// The id and time sit on the outer object, the texts and link in the nested "message". An item
// that is not an object reads as an empty one and so gives none as well.
std::optional<InAppMessage> InAppMessage::fromServerItem(const QJsonValue &item)
{
    const QJsonObject object = item.toObject();
    const QJsonValue body = object.value(QStringLiteral("message"));
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject message = body.toObject();
    InAppMessage out;
    out.id = object.value(QStringLiteral("id"));
    out.title = textField(message, QStringLiteral("header"));
    out.message = textField(message, QStringLiteral("body"));
    out.date = parseServerTime(object.value(QStringLiteral("created_at")));
    const QJsonValue link = message.value(QStringLiteral("link"));
    // A null or missing link leaves the route unset, which differs from a link that is an empty
    // string.
    if (!link.isNull() && !link.isUndefined())
        out.route = textField(message, QStringLiteral("link"));
    return out;
}

QString InAppMessage::idText() const
{
    return jsonText(id);
}

QCoro::Task<QJsonArray> requestInAppMessages(ApiService &api, QString token)
{
    ApiRequestOptions options;
    options.protocol = QStringLiteral("post");
    QJsonObject params;
    // An empty token is left out of the parameters instead of being sent as an empty value.
    if (!token.isEmpty())
        params.insert(QStringLiteral("token"), token);
    options.params = params;
    QCoro::Task<QJsonObject> request = api.request(kInAppMessagePath, options);
    const QJsonObject reply = co_await std::move(request);
    const QJsonObject data = okDataOf(reply);
    co_return data.value(QStringLiteral("in_app_messages")).toArray();
}

void sortInAppMessages(QList<InAppMessage> &messages)
{
    // The stable sort keeps the server's order among equal dates and among undated messages.
    // Undated, day 1, day 3 becomes day 3, day 1, undated. Two undated messages compare as equal,
    // which the sort needs for a consistent order.
    std::stable_sort(messages.begin(), messages.end(), [](const InAppMessage &a, const InAppMessage &b) {
        if (!a.date || !b.date)
            return a.date.has_value() && !b.date.has_value();
        return *a.date > *b.date;
    });
}

QString inAppMessagePreview(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString out = text;
    // A space, not nothing, replaces each tag: "Hi" and "you" parted by a line break tag read "Hi
    // you", not "Hiyou".
    out.replace(tag, QStringLiteral(" "));
    return out.simplified();
}

InAppMessages::InAppMessages(UserModel &user)
    : QObject(&user)
    , m_user(&user)
{
    setObjectName(QStringLiteral("inAppMessages"));
}

InAppMessages &InAppMessages::of(UserModel &user)
{
    if (auto *existing = user.findChild<InAppMessages *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The user model becomes the QObject parent and deletes the object, so callers must not delete
    // it or keep the reference beyond the user model.
    return *new InAppMessages(user);
}

// Call this once per user model: a second call would connect the signals again and start two
// fetches per signal. The messages object is the context of both connections, so they end with it.
void InAppMessages::attach(UserModel &user)
{
    InAppMessages &messages = of(user);
    QObject::connect(&user, &UserModel::inAppMessagesDue, &messages,
        [&messages] { spawnGuarded(messages.fetchInAppMessages()); });
    QObject::connect(&user, &UserModel::perUserListsCleared, &messages, &InAppMessages::clear);
}

PrefsStore *InAppMessages::prefs() const
{
    // A store given through setPrefs goes before the registered one. The result can be null, which
    // both callers check.
    return m_prefs ? m_prefs : ServiceRegistry::instance().find<PrefsStore>();
}

// None means that no read state is kept, so saving does nothing and loading gives an empty map.
std::optional<QString> InAppMessages::storedUid() const
{
    if (!m_user || !m_user->isSignedIn() || !m_user->user() || !m_user->user()->uid)
        return std::nullopt;
    const QString uid = *m_user->user()->uid;
    if (uid.isEmpty() || uid == QLatin1String("0"))
        return std::nullopt;
    return uid;
}

// Reached after the unread count is updated, so listeners read the new value.
void InAppMessages::notify()
{
    Q_EMIT changed();
    if (m_user)
        m_user->notifyListeners();
}

QCoro::Task<> InAppMessages::fetchInAppMessages()
{
    const ResumeGuard self(this);
    QPointer<UserModel> user = m_user;
    if (!user || !user->api() || !appContextReady())
        co_return;
    ApiService *api = user->api();
    // Taken before the wait, since the throttle, the filed list and the fetch mark must all refer
    // to the same language.
    const QString language = AppValues::currentLanguage();
    ShouldFetchOptions when;
    when.lang = language;
    if (!api->shouldFetch(kInAppMessageKey, when))
        co_return;
    // Compared again after the wait; a different value means that the session changed and the
    // reply or error is dropped.
    const quint64 generation = user->sessionGeneration();
    try {
        // The unread count depends on this, so it is loaded before the list arrives. Loading it
        // before the wait also keeps a read state saved meanwhile from being overwritten here.
        m_readState = inAppMessageMetaOfUser();
        const QString token = user->user() ? user->user()->token : QString();
        QCoro::Task<QJsonArray> request = requestInAppMessages(*api, token);
        const QJsonArray items = co_await std::move(request);
        // A reply for a user who is no longer current is not theirs to keep.
        if (!self || !user || user->sessionGeneration() != generation)
            co_return;
        QList<InAppMessage> messages;
        for (const QJsonValue &item : items) {
            if (std::optional<InAppMessage> message = InAppMessage::fromServerItem(item))
                messages << *message;
        }
        // The list belongs to the language it was asked in.
        const QString now = AppValues::currentLanguage();
        // For a language no longer current the list is filed without a recount or a signal,
        // because messages() and the unread count follow the current language.
        if (now == language) {
            setInAppMessages(std::move(messages));
        } else {
            sortInAppMessages(messages);
            m_byLanguage.insert(language, messages);
        }
        MarkFetchedOptions mark;
        mark.lang = language;
        // Marked after the list is stored, so a failed request is not recorded as fetched.
        api->markFetched(kInAppMessageKey, mark);
    } catch (...) {
        if (!self || !user || user->sessionGeneration() != generation)
            co_return;
        UserErrorOptions options;
        options.notify = false;
        user->handleError(std::current_exception(), options);
    }
}

// A missing store, a missing setting and text that is not a JSON object all give an empty object.
QJsonObject InAppMessages::loadInAppMessageMeta() const
{
    PrefsStore *store = prefs();
    if (!store)
        return {};
    const std::optional<QString> text = store->getString(kReadInAppMetaSetting);
    if (!text)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QVariantMap InAppMessages::inAppMessageMetaOfUser() const
{
    const std::optional<QString> uid = storedUid();
    if (!uid)
        return {};
    const QJsonValue entry = loadInAppMessageMeta().value(*uid);
    if (!entry.isObject())
        return {};
    QVariantMap out;
    const QJsonObject object = entry.toObject();
    // A value that is not an object becomes an empty map but its key stays, because the key alone
    // makes a message count as read.
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value().isObject() ? it.value().toObject().toVariantMap() : QVariantMap());
    return out;
}

void InAppMessages::setInAppMessages(QList<InAppMessage> messages)
{
    // The order matters: the count reads the stored list, and the signal must come after the
    // count.
    sortInAppMessages(messages);
    m_byLanguage.insert(AppValues::currentLanguage(), std::move(messages));
    countUnreadInAppMessages();
    notify();
}

void InAppMessages::countUnreadInAppMessages()
{
    int unread = 0;
    for (const InAppMessage &message : m_byLanguage.value(AppValues::currentLanguage())) {
        // With messages 1, 2 and 3 and a read state holding the key "2", the count is 2. Read keys
        // without a message in the list have no effect.
        if (!m_readState.contains(message.idText()))
            ++unread;
    }
    m_unread = unread;
}

QCoro::Task<> InAppMessages::saveInAppMessageReadMeta(QVariantMap readState)
{
    const ResumeGuard self(this);
    const std::optional<QString> uid = storedUid();
    if (!uid)
        co_return;
    // Memory and listeners are updated before the write, so the display does not wait for the
    // store.
    m_readState = readState;
    countUnreadInAppMessages();
    notify();
    // The whole object is read again and just this uid's entry replaced, so the read states of
    // other users on the device survive the write.
    QJsonObject stored = loadInAppMessageMeta();
    QJsonObject entry;
    for (auto it = readState.begin(); it != readState.end(); ++it)
        entry.insert(it.key(), QJsonObject::fromVariantMap(it.value().toMap()));
    stored.insert(*uid, entry);
    // Without a store the new read state lasts in memory only.
    if (PrefsStore *store = prefs()) {
        QCoro::Task<bool> write = store->setString(kReadInAppMetaSetting, encodeJson(stored));
        co_await std::move(write);
        if (!self)
            co_return;
    }
}

// Stored read states are left alone, so a user who signs in again gets theirs back with the next
// fetch that the throttle allows.
void InAppMessages::clear()
{
    m_byLanguage.clear();
    m_readState.clear();
    m_unread = 0;
    Q_EMIT changed();
}

// An empty list when nothing was filed for the current language.
QList<InAppMessage> InAppMessages::messages() const
{
    return m_byLanguage.value(AppValues::currentLanguage());
}
