/*
 * Keeps the bookmark list behind the bookmarks page, from stored settings or the configured
 * default, and turns it into grid cells. Adding and deleting change the list in memory, emit
 * changed, then write the whole list back. Logos load in separate coroutines that find their
 * bookmark again by index and link, as the list can change while they wait. m_loading holds the
 * indexes whose logo is still being fetched.
 */
#include "content/pages/bookmarks_page_state.h"

#include "api/config_consts.h"
#include "content/pages/bookmark_add_dialog_state.h"
#include "content/web_logos.h"
#include "content/web_search.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

const QString kSetting = QStringLiteral("bookmarks");

// A missing field and one of another type both read as an empty string, so a stored title of 5
// shows as no title.
QString field(const QJsonObject &bookmark, const QString &key)
{
    const QJsonValue value = bookmark.value(key);
    return value.isString() ? value.toString() : QString();
}

// Exactly the three fields, "" for a missing one.
QJsonObject bookmarkOf(const QJsonObject &entry)
{
    QJsonObject bookmark;
    for (const char *key : { "title", "link", "logo" }) {
        bookmark.insert(QLatin1String(key), textOfJson(entry.value(QLatin1String(key))));
    }
    return bookmark;
}

} // namespace

QString BookmarksPageState::logoSource(const QString &logo)
{
    if (logo.isEmpty())
        return {};
    // Strict decoding rejects stray characters instead of skipping them.
    const auto decoded
        = QByteArray::fromBase64Encoding(logo.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    // The bytes must decode as an image here, so QML is never given a source it would fail to
    // draw. The original text is then reused without encoding it again.
    const QImage image = QImage::fromData(decoded.decoded);
    if (image.isNull())
        return {};
    return QStringLiteral("data:image/png;base64,") + logo;
}

BookmarksPageState::BookmarksPageState(QObject *parent)
    : BookmarksPageState(ServiceRegistry::instance().find<PrefsStore>(), &LocaleModel::instance(), parent)
{ }

BookmarksPageState::BookmarksPageState(PrefsStore *prefs, LocaleModel *locale, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_locale(locale)
{
    // Loading runs within construction, so logo fetches may already be under way when the
    // constructor returns.
    loadBookmarks();
}

QList<QJsonObject> BookmarksPageState::defaultBookmarks(const QString &text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<QJsonObject> bookmarks;
    for (const QJsonValue &entry : document.array()) {
        // One entry that is not an object voids the whole default list, whereas loadBookmarks()
        // merely skips such an entry among the stored ones.
        if (!entry.isObject())
            return {};
        bookmarks << bookmarkOf(entry.toObject());
    }
    return bookmarks;
}

void BookmarksPageState::loadBookmarks()
{
    m_bookmarks.clear();
    std::optional<QStringList> stored;
    try {
        if (m_prefs)
            stored = m_prefs->getStringList(kSetting);
    } catch (...) {
        // Another type is no list: the remote default applies.
    }
    // A stored list counts even when empty, so a user who deleted all bookmarks does not get the
    // defaults back.
    if (stored) {
        for (const QString &text : *stored) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            // Stored objects are kept whole, while defaults are reduced to title, link and logo.
            if (document.isObject())
                m_bookmarks << document.object();
        }
    } else {
        m_bookmarks = defaultBookmarks(configValue(QStringLiteral("bookmark_default")));
    }
    Q_EMIT changed();
    fetchMissingLogos();
}

QCoro::Task<> BookmarksPageState::saveBookmarks()
{
    const ResumeGuard self(this);
    // The list is turned into text before the first wait, so later edits cannot alter what this
    // write stores. Each bookmark becomes one compact JSON string, the form loadBookmarks() reads.
    QStringList texts;
    for (const QJsonObject &bookmark : m_bookmarks)
        texts << QString::fromUtf8(QJsonDocument(bookmark).toJson(QJsonDocument::Compact));
    if (!m_prefs)
        co_return;
    QCoro::Task<bool> write = m_prefs->setStringList(kSetting, texts);
    co_await std::move(write);
}

void BookmarksPageState::fetchMissingLogos()
{
    for (int i = 0; i < m_bookmarks.size(); ++i) {
        if (!field(m_bookmarks.at(i), QStringLiteral("logo")).isEmpty())
            continue;
        // Marked before the fetch starts: a fetch that finished without waiting would otherwise
        // clear the mark first and leave the icon loading.
        m_loading.insert(i);
        spawnGuarded(fetchBookmarkLogo(i, field(m_bookmarks.at(i), QStringLiteral("link"))));
    }
    Q_EMIT changed();
}

QCoro::Task<> BookmarksPageState::fetchBookmarkLogo(int index, QString link)
{
    if (!m_locale)
        co_return;
    const ResumeGuard self(this);
    // Shared with both callbacks, so the string outlives this coroutine if one of them runs after
    // the time-out.
    auto result = std::make_shared<QString>();
    QCoro::Task<bool> load = WebLogos::loadWebLogoWithin(
        *m_locale, link, WebLogos::fetchTimeout(), [result](std::exception_ptr) { result->clear(); },
        [result](const QString &logo) { *result = logo; });
    const bool inTime = co_await std::move(load);
    if (!self)
        co_return;
    if (!inTime) {
        // A time-out stores nothing; the icon shows until the next start.
        m_loading.remove(index);
        Q_EMIT changed();
        co_return;
    }
    // The row may have moved or gone during the wait. If bookmark 2 was deleted, the row now at 2
    // normally has another link, and the logo is dropped rather than given to the wrong site.
    if (index >= 0 && index < m_bookmarks.size()
        && field(m_bookmarks.at(index), QStringLiteral("link")) == link)
        m_bookmarks[index].insert(QStringLiteral("logo"), *result);
    m_loading.remove(index);
    Q_EMIT changed();
    // A load that failed in time stores an empty logo, which fetchMissingLogos() tries again at
    // the next load.
    QCoro::Task<> save = saveBookmarks();
    co_await std::move(save);
}

QVariantList BookmarksPageState::cells() const
{
    QVariantList cells;
    // The grid has a fixed number of cells. With two bookmarks, cells 0 and 1 show them, cell 2 is
    // the add button and the rest are empty; a list that fills the grid leaves no add button.
    for (int i = 0; i < kShownCells; ++i) {
        if (i < m_bookmarks.size()) {
            const QString title = field(m_bookmarks.at(i), QStringLiteral("title"));
            // The title doubles as a translation key, so a default bookmark can be named in the
            // user's language.
            cells << QVariantMap { { QStringLiteral("kind"), QStringLiteral("bookmark") },
                { QStringLiteral("index"), i },
                { QStringLiteral("label"), m_locale ? m_locale->translate(title, title) : title },
                { QStringLiteral("logo"), logoSource(field(m_bookmarks.at(i), QStringLiteral("logo"))) },
                { QStringLiteral("loading"), m_loading.contains(i) } };
        } else if (i == m_bookmarks.size()) {
            cells << QVariantMap { { QStringLiteral("kind"), QStringLiteral("add") },
                { QStringLiteral("index"), i },
                { QStringLiteral("label"),
                    m_locale ? m_locale->translate(QStringLiteral("bookmark_popup_add")) : QString() },
                { QStringLiteral("logo"), QString() }, { QStringLiteral("loading"), false } };
        } else {
            cells << QVariantMap { { QStringLiteral("kind"), QStringLiteral("empty") },
                { QStringLiteral("index"), i } };
        }
    }
    return cells;
}

QString BookmarksPageState::titleText() const
{
    return m_locale ? m_locale->translate(QStringLiteral("bookmark_title")) : QString();
}

QString BookmarksPageState::editText() const
{
    // The edit mode's "save" label only leaves the mode; deletions are written as they happen.
    return m_locale ? m_locale->translate(m_editMode ? QStringLiteral("save") : QStringLiteral("edit"))
                    : QString();
}

void BookmarksPageState::toggleEdit()
{
    m_editMode = !m_editMode;
    Q_EMIT changed();
}

void BookmarksPageState::deleteBookmark(int index)
{
    // The add and empty cells carry indexes at or past the end of the list, so they are rejected
    // here.
    if (index < 0 || index >= m_bookmarks.size())
        return;
    m_bookmarks.removeAt(index);
    m_loading.remove(index);
    Q_EMIT changed();
    spawnGuarded(saveBookmarks());
}

void BookmarksPageState::tap(int index)
{
    if (m_editMode)
        return;
    // The index just past the last bookmark is the add cell, as laid out in cells(), and exists
    // only while it fits in the grid.
    if (index == m_bookmarks.size() && index < kShownCells) {
        showAddDialog();
        return;
    }
    if (index < 0 || index >= m_bookmarks.size())
        return;
    const QString title = field(m_bookmarks.at(index), QStringLiteral("title"));
    const QString link = field(m_bookmarks.at(index), QStringLiteral("link"));
    spawnGuarded(openUrlOrSearch(link));
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("bookmark_tap"),
            { { QStringLiteral("title"), title }, { QStringLiteral("link"), link } });
}

void BookmarksPageState::showAddDialog()
{
    spawnGuarded(showAddDialogTask());
}

QCoro::Task<> BookmarksPageState::showAddDialogTask()
{
    const ResumeGuard self(this);
    QString view = QStringLiteral("BookmarkAddDialog");
    QCoro::Task<QVariant> shown = DialogHost::instance().show(std::move(view), new BookmarkAddDialogState);
    const QVariant answer = co_await std::move(shown);
    // Cancelling gives an invalid value, and the page may be gone by the time the dialog closes;
    // neither adds a bookmark.
    if (!self || answer.metaType() != QMetaType::fromType<QVariantMap>())
        co_return;
    const QVariantMap bookmark = answer.toMap();
    addBookmark(bookmark.value(QStringLiteral("title")).toString(),
        bookmark.value(QStringLiteral("link")).toString());
}

void BookmarksPageState::addBookmark(const QString &name, const QString &url)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        return;
    // A blank name falls back to the link, so the cell still has a label.
    const QString title = name.trimmed().isEmpty() ? link : name.trimmed();
    m_bookmarks << QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("link"), link },
        { QStringLiteral("logo"), QString() } };
    const int index = int(m_bookmarks.size()) - 1;
    m_loading.insert(index);
    Q_EMIT changed();
    // Saved now without a logo, so the bookmark is kept even if the fetch times out; a fetch that
    // ends in time saves the list again.
    spawnGuarded(saveBookmarks());
    spawnGuarded(fetchBookmarkLogo(index, link));
}
