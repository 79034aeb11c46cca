/*
 * Runs the mailbox from a snapshot: the page constructor copies the user's messages and read
 * state, works out which ids are unread, and hands the rows to the list model. Opening a row
 * creates a detail object owned by the page. Closing it is what marks the message read, first in
 * the page's sets, then in the row's dot, and last in the user's store. The list model borrows the
 * page's unread set, so a change there must be followed by rowChanged.
 */
#include "content/pages/in_app_messages_page_state.h"

#include "account/user_model.h"
#include "content/link_opener.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "shell/routes/open_route.h"

namespace {

// HTML is reduced to a preview text; plain text only has its runs of white space and line breaks
// folded into single spaces.
QString plainLine(const QString &text)
{
    return looksLikeHtml(text) ? inAppMessagePreview(text) : text.simplified();
}

} // namespace

int InAppMessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString InAppMessageListModel::dateText(const InAppMessage &message) const
{
    if (!message.date)
        return QString();
    QDateTime shown = *message.date;
    // The earlier of the two moments is shown. A message dated ten days after init shows the day
    // of init, while one dated before it keeps its own day.
    if (m_init && *m_init < shown)
        shown = *m_init;
    // Dates arrive in local time already; converting again asks the zone.
    if (shown.timeSpec() != Qt::LocalTime)
        shown = shown.toLocalTime();
    return shown.toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant InAppMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InAppMessage &message = m_rows.at(index.row()).message;
    switch (role) {
    case TitleRole:
        return m_rows.at(index.row()).shownTitle;
    case PreviewRole:
        return m_rows.at(index.row()).shownPreview;
    case DateRole:
        return m_rows.at(index.row()).shownDate;
    case UnreadRole:
        // Looked up live in the page's set, unlike the texts prepared by setRows. A message
        // without an id is never unread, as it could not be marked read.
        return message.hasId() && m_unread && m_unread->contains(message.idText());
    case IdRole:
        return message.idText();
    default:
        return {};
    }
}

QHash<int, QByteArray> InAppMessageListModel::roleNames() const
{
    return { { TitleRole, "title" }, { PreviewRole, "preview" }, { DateRole, "dateText" },
        { UnreadRole, "unread" }, { IdRole, "messageId" } };
}

void InAppMessageListModel::setRows(QList<Row> rows)
{
    // Worked out once, not on every read of a row.
    for (Row &row : rows) {
        // These texts depend on the init time, so setInitTime must come before setRows; a later
        // call would not alter rows already filled.
        row.shownTitle = plainLine(row.message.title);
        row.shownPreview = plainLine(row.message.message);
        row.shownDate = dateText(row.message);
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void InAppMessageListModel::rowChanged(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QModelIndex at = index(row);
    // Only the dot can change after setRows, so the view is told to read that role alone.
    Q_EMIT dataChanged(at, at, { UnreadRole });
}

InAppMessageDetailPageState::InAppMessageDetailPageState(
    Router *router, InAppMessage message, QString dateText, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_message(std::move(message))
    , m_dateText(std::move(dateText))
{ }

bool InAppMessageDetailPageState::titleIsHtml() const
{
    return looksLikeHtml(m_message.title);
}

bool InAppMessageDetailPageState::bodyIsHtml() const
{
    return looksLikeHtml(m_message.message);
}

void InAppMessageDetailPageState::tap()
{
    if (!m_message.route)
        return;
    // Falls back to the root context when the page's router has been destroyed.
    Router *context = m_router ? m_router.data() : rootRouteContext();
    openRoute(*m_message.route, context);
}

void InAppMessageDetailPageState::openBodyLink(const QString &link)
{
    LinkOptions options;
    options.context = m_router;
    spawnGuarded(openLink(link, std::move(options)));
}

InAppMessagesPageState::InAppMessagesPageState(Router *router, UserModel *user, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_user(user)
{
    QList<InAppMessageListModel::Row> rows;
    if (user) {
        InAppMessages &store = InAppMessages::of(*user);
        // A copy: marks are added to it first and reach the store only through
        // markInAppMessageRead.
        m_readState = store.readState();
        for (const InAppMessage &message : store.messages()) {
            const bool read = m_readState.contains(message.idText());
            rows << InAppMessageListModel::Row { message, read };
            if (!read && message.hasId())
                m_unread.insert(message.idText());
        }
        // A signed-in state alone is not enough, since the user record is dereferenced on the next
        // line.
        if (user->isSignedIn() && user->user())
            m_model.setInitTime(user->user()->init);
    }
    // Set before the rows, so that the first read after the model reset already finds the right
    // dots.
    m_model.setUnreadSet(&m_unread);
    m_model.setRows(std::move(rows));
}

void InAppMessagesPageState::openMessage(int row)
{
    // While one message is open, further taps are ignored, so the current detail is not replaced
    // without being closed and marked.
    if (row < 0 || row >= m_model.rows().size() || m_detail)
        return;
    const InAppMessage &message = m_model.rows().at(row).message;
    m_detail = new InAppMessageDetailPageState(m_router, message, m_model.dateText(message), this);
    m_detailRow = row;
    Q_EMIT detailChanged();
}

void InAppMessagesPageState::closeDetail()
{
    spawnGuarded(closeDetailTask());
}

QCoro::Task<> InAppMessagesPageState::closeDetailTask()
{
    const ResumeGuard self(this);
    if (!m_detail)
        co_return;
    // Copied because the detail that holds it is given up below, while the message is still needed
    // for the save.
    const InAppMessage message = m_detail->message();
    const int row = m_detailRow;
    m_detail->deleteLater();
    // Cleared before the signal so the view lets go of the object; deleteLater keeps it alive
    // until control is back in the event loop.
    m_detail = nullptr;
    m_detailRow = -1;
    Q_EMIT detailChanged();
    const QString id = message.idText();
    // A message already read, or one without an id, needs no new mark and causes no save.
    if (!message.hasId() || !m_unread.contains(id))
        co_return;
    // The dot goes before the save is awaited, so the page does not wait for storage.
    m_unread.remove(id);
    m_model.rowChanged(row);
    QCoro::Task<> mark = markInAppMessageRead(*this, message);
    co_await std::move(mark);
}

QString InAppMessagesPageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

// The message is taken by value because the coroutine may outlast the caller's object.
QCoro::Task<> markInAppMessageRead(InAppMessagesPageState &page, InAppMessage message)
{
    if (!message.hasId())
        co_return;
    const QString id = message.idText();
    // An existing entry is kept with whatever it holds; a new one is an empty map, since the key
    // alone means read.
    if (!page.readState().contains(id))
        page.readState().insert(id, QVariantMap());
    QPointer<UserModel> user = page.user();
    // Without a user the mark stays in the page's copy and nothing is stored.
    if (!user)
        co_return;
    QCoro::Task<> save = InAppMessages::of(*user).saveInAppMessageReadMeta(page.readState());
    co_await std::move(save);
}
