/*
 * Holds the state behind the FAQ page and behind the contact and help menus. The FAQ list is not
 * kept in the page: it lives in the language model, keyed by language, and the open or closed flag
 * of an entry is stored inside the entry itself. Start-up and refresh load that list, edits write
 * it back there, and sections() rebuilds the view's form from it on every read. The menu state
 * likewise keeps no list and derives its items from the remote menus whenever changed makes the
 * views read again.
 */
#include "content/pages/faq_page_state.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "content/faq_loader.h"
#include "content/link_opener.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "shell/page/page_tour.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"

#include <QColor>

namespace {

const QString kItems = QStringLiteral("items");
const QString kExpanded = QStringLiteral("expanded");

// Empty when the configuration has no such key, which keeps "no link" apart from a link that is an
// empty string.
std::optional<QString> faqLink()
{
    const QVariant link = ConfigConsts::value(QStringLiteral("faq_link"));
    return link.isValid() ? std::optional<QString>(link.toString()) : std::nullopt;
}

} // namespace

FaqPageState::FaqPageState(Router *router, FaqArgs args, LocaleModel *locale, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_args(std::move(args))
    , m_locale(locale ? locale : &LocaleModel::instance())
{
    // A language change alters the texts and the list that faqOf picks, so it is passed on as the
    // page's own change.
    connect(m_locale, &LocaleModel::changed, this, &FaqPageState::changed);
    // The coroutine runs at once up to its first real wait, so the members it uses must be set
    // before this call.
    spawnGuarded(start());
}

// The given model may be destroyed before the page; the pointer then reads null and the
// application's model takes over.
LocaleModel &FaqPageState::locale() const
{
    return m_locale ? *m_locale : LocaleModel::instance();
}

QCoro::Task<> FaqPageState::start()
{
    const ResumeGuard self(this);
    // A QCoro task starts when it is called, so the link check and the load run side by side. The
    // load is awaited first, and the list appears without waiting for the link.
    QCoro::Task<bool> more = canOpenLink(faqLink());
    QCoro::Task<> load = loadFaq(locale());
    co_await std::move(load);
    // The page can be destroyed during a wait. The guard is tested after each one, before any
    // member is touched.
    if (!self)
        co_return;
    // Runs before m_loading drops, so the first list the view shows already has the asked entry
    // open.
    applyQuestion();
    m_loading = false;
    Q_EMIT changed();
    const bool canOpen = co_await std::move(more);
    if (!self)
        co_return;
    // The empty fallback makes a missing translation an empty text. The button thus needs both a
    // link that opens and a label in this language.
    m_showMore = canOpen && !locale().translate(QStringLiteral("faq_more"), QString()).isEmpty();
    Q_EMIT changed();
}

// Sets the flag of every entry anew from the route's question. Entries that do not match are
// closed, including those left open in the shared list by an earlier setExpanded, and with no
// question everything is closed.
void FaqPageState::applyQuestion()
{
    QVariantList sections = faqOf(locale());
    const QString question = m_args.title.value_or(QString()).toLower();
    // toMap and toList return copies, so each changed level has to be put back into the one above
    // it, down to the insert at the end.
    for (QVariant &section : sections) {
        QVariantMap map = section.toMap();
        QVariantList items = map.value(kItems).toList();
        for (QVariant &entry : items) {
            QVariantMap item = entry.toMap();
            const QString title = item.value(QStringLiteral("title")).toString().toLower();
            const bool open
                = !question.isEmpty() && (title == question || (m_args.contain && title.contains(question)));
            if (open)
                item.insert(kExpanded, true);
            else
                item.remove(kExpanded);
            entry = item;
        }
        map.insert(kItems, items);
        section = map;
    }
    locale().faq.insert(locale().language(), sections);
}

bool FaqPageState::empty() const
{
    return faqOf(locale()).isEmpty();
}

// Turns the raw entries into the few keys the view needs. Nothing is cached, so flags changed by
// setExpanded show at the next read.
QVariantList FaqPageState::sections() const
{
    QVariantList out;
    for (const QVariant &section : faqOf(locale())) {
        const QVariantMap map = section.toMap();
        QVariantList entries;
        for (const QVariant &entry : map.value(kItems).toList()) {
            const QVariantMap item = entry.toMap();
            // The app's own text wins only if it is a non-empty string; when it is absent, empty
            // or of another type, the body is used.
            const QVariant appContent = item.value(QStringLiteral("field_app_content"));
            const QString content
                = appContent.typeId() == QMetaType::QString && !appContent.toString().isEmpty()
                ? appContent.toString()
                : item.value(QStringLiteral("body")).toString();
            QVariantList links;
            const QVariant field = item.value(QStringLiteral("field_links"));
            // A field that is not a list gives no links, and a link without a title is dropped
            // because there would be nothing to tap.
            if (field.typeId() == QMetaType::QVariantList) {
                for (const QVariant &link : field.toList()) {
                    const QVariantMap l = link.toMap();
                    const QVariant title = l.value(QStringLiteral("title"));
                    if (title.typeId() == QMetaType::QString && !title.toString().isEmpty())
                        links << QVariantMap { { QStringLiteral("title"), title },
                            { QStringLiteral("uri"), l.value(QStringLiteral("uri")).toString() } };
                }
            }
            entries << QVariantMap { { QStringLiteral("title"), item.value(QStringLiteral("title")) },
                { QStringLiteral("content"), content }, { QStringLiteral("links"), links },
                { kExpanded, item.value(kExpanded).toBool() } };
        }
        out << QVariantMap { { QStringLiteral("category"), map.value(QStringLiteral("category")) },
            { QStringLiteral("entries"), entries } };
    }
    return out;
}

void FaqPageState::refresh()
{
    spawnGuarded(refreshTask());
}

// Loads again with true where start() leaves the second argument at its default. The route's
// question is not applied again, so an entry it opened is not forced open a second time.
QCoro::Task<> FaqPageState::refreshTask()
{
    const ResumeGuard self(this);
    m_loading = true;
    Q_EMIT changed();
    QCoro::Task<> load = loadFaq(locale(), true);
    co_await std::move(load);
    if (!self)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

void FaqPageState::setExpanded(int section, int entry, bool expanded)
{
    QVariantList sections = faqOf(locale());
    // The indexes come from the view and may refer to a list that has since been replaced, so
    // those out of range are ignored.
    if (section < 0 || section >= sections.size())
        return;
    QVariantMap map = sections[section].toMap();
    QVariantList items = map.value(kItems).toList();
    if (entry < 0 || entry >= items.size())
        return;
    QVariantMap item = items[entry].toMap();
    item.insert(kExpanded, expanded);
    items[entry] = item;
    map.insert(kItems, items);
    sections[section] = map;
    // Stored in the language model rather than in the page, so the flag outlives this page until
    // the list is loaded anew or applyQuestion resets it.
    locale().faq.insert(locale().language(), sections);
    Q_EMIT changed();
}

void FaqPageState::openMore()
{
    LinkOptions options;
    // The link is read again at the tap, so it follows the configuration of that moment and not
    // the one checked in start().
    options.context = m_router;
    options.type = QStringLiteral("launch_url_faq_more");
    spawnGuarded(openLink(faqLink(), std::move(options)));
}

void FaqPageState::openEntryLink(const QString &uri)
{
    LinkOptions options;
    options.context = m_router;
    options.type = QStringLiteral("launch_url_faq");
    spawnGuarded(openLink(uri, std::move(options)));
}

void FaqPageState::openBodyLink(const QString &link)
{
    LinkOptions options;
    options.context = m_router;
    // Links inside the body text carry no type, unlike the two openers above.
    spawnGuarded(openLink(link, std::move(options)));
}

QString FaqPageState::text(const QString &key) const
{
    return locale().translate(key);
}

SupportMenuPageState::SupportMenuPageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &SupportMenuPageState::changed);
    // Connected only if a user model exists when the page is made; without one the menus follow
    // the language alone.
    if (UserModel *user = rootModels().user)
        connect(user, &UserModel::changed, this, &SupportMenuPageState::changed);
}

// Translation comes first and placeholders second, so placeholders inside a translated text are
// filled too. An item with only a title gets empty glyphs, an invalid color, size 16 and is
// enabled.
QVariantMap SupportMenuPageState::shownItem(const QVariantMap &item)
{
    const LocaleModel &locale = LocaleModel::instance();
    const QString key = item.value(QStringLiteral("title")).toString();
    // A title without a translation is shown as written.
    const QString title = fillPlaceholders(locale.translate(key, key));
    const QVariant color = item.value(QStringLiteral("color"));
    const QVariant icon = item.value(QStringLiteral("icon"));
    const QVariant trailing = item.value(QStringLiteral("trailing_icon"));
    const QVariant fontSize = item.value(QStringLiteral("font_size"));
    return { { QStringLiteral("title"), title },
        { QStringLiteral("glyph"), icon.isValid() ? menuIconGlyph(icon.toInt()) : QString() },
        { QStringLiteral("trailingGlyph"), trailing.isValid() ? menuIconGlyph(trailing.toInt()) : QString() },
        { QStringLiteral("color"), color.canConvert<QColor>() ? color.value<QColor>() : QColor() },
        { QStringLiteral("fontSize"), fontSize.isValid() ? fontSize.toDouble() : 16.0 },
        { QStringLiteral("enabled"), item.value(QStringLiteral("valid_route"), true).toBool() },
        { QStringLiteral("route"), item.value(QStringLiteral("route")).toString() } };
}

QVariantList SupportMenuPageState::contactItems() const
{
    QVariantList out;
    for (const QVariant &entry : remoteMenu(RemoteMenu::Contact)) {
        const QVariantMap item = entry.toMap();
        // An entry that is not a map converts to an empty one and is skipped together with the
        // excluded items.
        if (!item.isEmpty() && !item.value(QStringLiteral("is_excluded")).toBool())
            out << shownItem(item);
    }
    return out;
}

QVariantList SupportMenuPageState::helpGroups() const
{
    QVariantList out;
    for (const QVariant &group : remoteMenu(RemoteMenu::Help)) {
        QVariantList items;
        for (const QVariant &entry : group.toList()) {
            const QVariantMap item = entry.toMap();
            if (!item.isEmpty() && !item.value(QStringLiteral("is_excluded")).toBool())
                items << shownItem(item);
        }
        // A group whose items were all dropped would leave an empty block on the page, so it is
        // left out.
        if (!items.isEmpty())
            out << QVariant(items);
    }
    return out;
}

qreal SupportMenuPageState::tileWidth() const
{
    // The number is the fallback for a missing setting, as in the two getters below.
    return RemoteConfig::configNumber(QStringLiteral("contact_menu_width"), 120);
}

qreal SupportMenuPageState::rowSpacing() const
{
    return RemoteConfig::configNumber(QStringLiteral("contact_menu_vertical_padding"), 30);
}

qreal SupportMenuPageState::fontScale() const
{
    return RemoteConfig::configNumber(QStringLiteral("menu_font_scale"), 1);
}

void SupportMenuPageState::tap(const QVariantMap &item)
{
    // Enabled comes from valid_route by way of shownItem; a map without the key counts as enabled.
    if (!item.value(QStringLiteral("enabled"), true).toBool())
        return;
    openRoute(item.value(QStringLiteral("route")).toString(), rootRouteContext());
}

void SupportMenuPageState::startContactPage()
{
    showPageTour(QStringLiteral("contact"));
}

QString SupportMenuPageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}
