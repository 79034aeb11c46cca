/*
 * Keeps a table model in step with the user's points history and decides when that history is
 * loaded. Changes of the user, the history or the language lead to rebuild(), which converts the
 * entries to rows and lets the row model work out what differs. A user change first passes through
 * loadIfDue(), which follows the sign-in state and either starts a due load or asks for an
 * account.
 */
#include "share/pages/points_history_page_state.h"

#include "account/user_model.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "shell/dialogs/account_required.h"
#include "shell/routes/open_route.h"

#include <QTimer>

int PointsHistoryRows::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PointsHistoryRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HistoryRow &row = m_rows.at(index.row());
    switch (role) {
    case DateRole:
        return row.date;
    case ActivityRole:
        return row.activity;
    case PointsRole:
        return row.points;
    case CardNoRole:
        return row.cardNo;
    case ChipRole:
        return row.chip;
    default:
        return {};
    }
}

QHash<int, QByteArray> PointsHistoryRows::roleNames() const
{
    return { { DateRole, "date" }, { ActivityRole, "activity" }, { PointsRole, "points" },
        { CardNoRole, "cardNo" }, { ChipRole, "chip" } };
}

// Changes the rows in place instead of resetting the model: surplus rows go from the end,
// differing ones are rewritten, new ones are appended. Going from 5 rows to 3 removes rows 3 to 4
// and compares the first 3. Comparison is by position, so an entry added at the top also reports
// the shifted rows below it.
void PointsHistoryRows::setRows(QList<HistoryRow> rows)
{
    const qsizetype common = std::min(m_rows.size(), rows.size());
    if (m_rows.size() > rows.size()) {
        // Qt takes both ends as inclusive, hence the minus one.
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
    for (qsizetype i = 0; i < common; ++i) {
        const HistoryRow &now = rows.at(i);
        HistoryRow &was = m_rows[i];
        if (was.date != now.date || was.activity != now.activity || was.points != now.points
            || was.cardNo != now.cardNo || was.chip != now.chip) {
            was = now;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(rows.size()) - 1);
        for (qsizetype i = m_rows.size(); i < rows.size(); ++i)
            m_rows.append(rows.at(i));
        endInsertRows();
    }
}

PointsHistoryPageState::PointsHistoryPageState(UserModel *user, QObject *parent)
    : QObject(parent)
    , m_user(user)
    , m_history(PointsHistory::of(user))
    , m_rows(new PointsHistoryRows(this))
{
    if (m_user)
        connect(m_user, &UserModel::changed, this, [this] {
            loadIfDue();
            rebuild();
        });
    if (m_history)
        connect(m_history, &PointsHistory::changed, this, &PointsHistoryPageState::rebuild);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PointsHistoryPageState::rebuild);
    // The signals report later changes only, so the state at opening is handled by these direct
    // calls.
    loadIfDue();
    rebuild();
}

QString PointsHistoryPageState::title() const
{
    return LocaleModel::instance().translate(QStringLiteral("history_title"));
}

QStringList PointsHistoryPageState::headers() const
{
    const LocaleModel &locale = LocaleModel::instance();
    return { locale.translate(QStringLiteral("history_date")),
        locale.translate(QStringLiteral("history_activity")),
        locale.translate(QStringLiteral("history_balance")) };
}

bool PointsHistoryPageState::loading() const
{
    return m_history && m_history->loading();
}

// A load becomes due on the step from signed out to signed in; m_signedIn starts false, so opening
// the page while signed in counts as one. If shouldLoad() refuses, m_loadDue stays set and the
// next user change tries again.
void PointsHistoryPageState::loadIfDue()
{
    const bool signedIn = m_user && m_user->isSignedIn();
    if (!m_signedIn && signedIn)
        m_loadDue = true;
    m_signedIn = signedIn;
    if (signedIn) {
        m_askedForAccount = false;
        if (m_loadDue && m_history && m_history->shouldLoad()) {
            // Cleared before the load starts, so a user change during the load does not start a
            // second one.
            m_loadDue = false;
            spawnGuarded(m_history->load());
        }
        return;
    }
    // One question per signed-out stretch, not one per notification.
    // The account-required dialog after the current frame.
    if (!m_askedForAccount) {
        m_askedForAccount = true;
        // The lambda holds nothing of the page, so it stays valid if the page is deleted first.
        QTimer::singleShot(0, [] { spawnGuarded(showAccountRequiredDialog(rootRouteContext())); });
    }
}

void PointsHistoryPageState::rebuild()
{
    QList<HistoryRow> rows;
    // Without a history the list stays empty, which clears the table.
    if (m_history) {
        rows.reserve(m_history->entries().size());
        for (const HistoryEntry &entry : m_history->entries())
            rows.append(historyRow(entry, LocaleModel::instance()));
    }
    m_rows->setRows(std::move(rows));
    // Emitted even if no row changed, because the title, headers and loading properties share this
    // signal.
    Q_EMIT changed();
}

void PointsHistoryPageState::openGiftCode(const QString &cardNo)
{
    if (cardNo.isEmpty())
        return;
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("card_no"), cardNo } };
    openRoute(QStringLiteral("giftCode"), rootRouteContext(), options);
}
