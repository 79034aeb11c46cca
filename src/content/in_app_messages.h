#pragma once

#include "account/user_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class ApiService;
class PrefsStore;

// One message of the user's mailbox, as the client keeps it.
struct InAppMessage
{
    QJsonValue id; // as sent; compared by its text form
    QString title;
    QString message; // plain text or HTML
    std::optional<QDateTime> date;
    std::optional<QString> route; // a route name or a link

    // None when the item's "message" is not an object.
    static std::optional<InAppMessage> fromServerItem(const QJsonValue &item);
    // The text form of the id; "" without one.
    QString idText() const;
    bool hasId() const { return !id.isNull() && !id.isUndefined(); }
};

inline const QString kInAppMessagePath = QStringLiteral("/api/v3/in-app-message/get");
inline const QString kInAppMessageKey = QStringLiteral("in_app_message");
inline const QString kReadInAppMetaSetting = QStringLiteral("readInAppMsgMetaByUid");

// The items of the mailbox of token ("" asks without one). Raises
// ApiException for an error reply and a MessageError with the server's
// reason when the status is not "ok".
QCoro::Task<QJsonArray> requestInAppMessages(ApiService &api, QString token);

// Newest first; undated ones after every dated one.
void sortInAppMessages(QList<InAppMessage> &messages);

// Tags become spaces, runs of white space one space, the ends trimmed.
QString inAppMessagePreview(const QString &text);

// The in-app messages of one user model: the lists per language, the read
// state of the signed-in user and the unread count. Lives as a child of its
// user model; changes notify the user model's listeners.
class InAppMessages final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InAppMessages)

public:
    // The messages of user (made on first use).
    static InAppMessages &of(UserModel &user);
    // Joins the user model's change of user: the lists go, the new user's
    // mailbox is fetched.
    static void attach(UserModel &user);

    // Loads the mailbox when the throttle allows it; never raises.
    QCoro::Task<> fetchInAppMessages();

    // The whole stored object of every user; empty when missing or broken.
    QJsonObject loadInAppMessageMeta() const;
    // The stored read state of the signed-in user.
    QVariantMap inAppMessageMetaOfUser() const;
    void setInAppMessages(QList<InAppMessage> messages);
    void countUnreadInAppMessages();
    // Replaces the user's read state and stores it beside the others.
    QCoro::Task<> saveInAppMessageReadMeta(QVariantMap readState);
    // A change of user: every language's messages, the read state, the count.
    void clear();

    // The current language's messages.
    QList<InAppMessage> messages() const;
    const QHash<QString, QList<InAppMessage>> &messagesByLanguage() const { return m_byLanguage; }
    const QVariantMap &readState() const { return m_readState; }
    int unreadCount() const { return m_unread; }

    // Default: the registered settings store.
    void setPrefs(PrefsStore *prefs) { m_prefs = prefs; }

Q_SIGNALS:
    void changed();

private:
    explicit InAppMessages(UserModel &user);
    PrefsStore *prefs() const;
    // The uid whose read state is kept; none for guests and uid "0".
    std::optional<QString> storedUid() const;
    void notify();

    QPointer<UserModel> m_user;
    PrefsStore *m_prefs = nullptr;
    QHash<QString, QList<InAppMessage>> m_byLanguage;
    QVariantMap m_readState;
    int m_unread = 0;
};
