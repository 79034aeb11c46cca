#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class ApiService;
class LocaleModel;
class UserModel;

// One movement of points as the server sent it, with its description's
// fields merged in and the date and description text derived.
struct HistoryEntry
{
    QJsonObject fields;
    std::optional<QDateTime> date; // local time; none when absent or not a date
    std::optional<QString> activityItem;
};

HistoryEntry normalizeHistoryEntry(const QJsonObject &server);
// Newest first; undated entries after every dated one.
bool compareHistoryEntries(const HistoryEntry &a, const HistoryEntry &b);

// The three cells of one table row, and the gift card chip under the activity.
struct HistoryRow
{
    QString date;
    QString activity;
    QString points;
    QString cardNo; // "" when there is no chip
    QString chip;
};
HistoryRow historyRow(const HistoryEntry &entry, const LocaleModel &locale);

inline const QString kShareHistoryKey = QStringLiteral("share_history");

// The reply's "data"; raises ApiException for an "error" reply.
QCoro::Task<QJsonObject> requestPointsHistory(ApiService &api, QString token);
// Every entry of "points_histories" normalised and sorted; a missing list
// is an empty one.
QList<HistoryEntry> historyEntriesOf(const QJsonObject &data);

// The signed-in user's points history. A change of user empties it, and a
// reply asked for by an earlier user is dropped.
class PointsHistory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PointsHistory)
public:
    PointsHistory(UserModel *user, ApiService *api);

    // The one of this user model (made on first use).
    static PointsHistory *of(UserModel *user);

    const QList<HistoryEntry> &entries() const { return m_entries; }
    // A list from elsewhere (a view that shows a prepared table).
    void replaceEntries(QList<HistoryEntry> entries);
    bool loading() const;
    bool shouldLoad() const;
    // Loads unless a load is in flight; never fails outward.
    QCoro::Task<> load();

Q_SIGNALS:
    void changed();

private:
    void onUserChanged();

    QPointer<UserModel> m_user;
    QPointer<ApiService> m_api;
    QList<HistoryEntry> m_entries;
    quint64 m_generation = 0;
};
