/*
 * Drives the top-sites panel, either as a page or as a popup that closes itself after a countdown.
 * The constructor starts the site load and the check of the "more" link as separate coroutines,
 * reads the stored choices, and picks a banner ad. Sites and categories are read from the shared
 * TopSites object on demand, so the panel holds only the selected id and its flags. Two timers
 * drive the rest: a repeating one for the countdown and a single-shot one that retries the banner.
 */
#include "content/pages/top_sites_panel_state.h"

#include "api/config_consts.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "shell/controls/network_image_provider.h"
#include "shell/theme/brand_theme.h"

#include <QQmlEngine>

namespace {

const QString kShowSetting = QStringLiteral("showSitesOnConnect");
const QString kStaySetting = QStringLiteral("sitesStayOpen");
const QString kBannerPlacement = QStringLiteral("top_sites_header");

void logEvent(const QString &name, bool value)
{
    // Without a registered analytics service the event is dropped.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, { { QStringLiteral("value"), value } });
}

// A missing store, a missing value and a read that throws all come back empty, so each caller's
// value_or decides the default.
std::optional<bool> readBool(PrefsStore *prefs, const QString &key)
{
    try {
        return prefs ? prefs->getBool(key) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// One shared, changeable set of intervals; a new value takes effect the next time a timer is
// started.
TopSitesPanelState::Timing &TopSitesPanelState::timing()
{
    static Timing t;
    return t;
}

TopSitesPanelState::TopSitesPanelState(bool popup, QObject *parent)
    : QObject(parent)
    , m_popup(popup)
    , m_prefs(ServiceRegistry::instance().find<PrefsStore>())
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &TopSitesPanelState::tick);
    connect(&TopSites::instance(), &TopSites::changed, this, &TopSitesPanelState::changed);
    m_bannerRepick.setSingleShot(true);
    connect(&m_bannerRepick, &QTimer::timeout, this, &TopSitesPanelState::pickBanner);
    // Ads that load while the panel is open are announced as a language change.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &TopSitesPanelState::pickBanner);
    pickBanner();
    spawnGuarded(load(false));
    spawnGuarded(checkMore());
    // With nothing stored, sites are shown on connect and a popup does not stay open.
    m_showOnConnect = readBool(m_prefs, kShowSetting).value_or(true);
    if (m_popup) {
        m_stayOpen = readBool(m_prefs, kStaySetting).value_or(false);
        // Only a popup counts down from the start, and only if the user has not chosen to keep it
        // open.
        if (!m_stayOpen)
            startCountdown();
    }
}

TopSitesPanelState::~TopSitesPanelState()
{
    m_timer.stop();
}

QString TopSitesPanelState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

QString TopSitesPanelState::title() const
{
    return text(QStringLiteral("top_sites"));
}

// Raises the loading flag before the wait and lowers it after. m_loaded stays true from the first
// finished load on, which lets empty() tell "no sites" from "not loaded yet".
QCoro::Task<> TopSitesPanelState::load(bool force)
{
    const ResumeGuard self(this);
    m_loading = true;
    Q_EMIT changed();
    QCoro::Task<> running = TopSites::instance().loadTopSites(LocaleModel::instance(), force);
    co_await std::move(running);
    // The panel may have closed during the load; no member may be touched after that.
    if (!self)
        co_return;
    m_loading = false;
    m_loaded = true;
    Q_EMIT changed();
}

QCoro::Task<> TopSitesPanelState::checkMore()
{
    const ResumeGuard self(this);
    // Without the key an empty optional goes to the check, rather than an empty address.
    QCoro::Task<bool> check = canOpenLink(ConfigConsts::contains(QStringLiteral("top_sites"))
            ? std::optional<QString>(configValue(QStringLiteral("top_sites")))
            : std::nullopt);
    const bool more = co_await std::move(check);
    if (!self)
        co_return;
    m_more = more;
    Q_EMIT changed();
}

bool TopSitesPanelState::empty() const
{
    // False during a refresh too, so the empty notice does not flash while sites are being
    // fetched.
    return m_loaded && !m_loading && TopSites::instance().current(LocaleModel::instance()).isEmpty();
}

QVariantList TopSitesPanelState::categories() const
{
    QVariantList out;
    const LocaleModel &locale = LocaleModel::instance();
    for (const TopSiteCategory &category : TopSites::instance().current(locale)) {
        out << QVariantMap { { QStringLiteral("id"), category.id },
            { QStringLiteral("label"),
                locale.translate(QStringLiteral("category_") + category.id, category.id) },
            { QStringLiteral("selected"), category.id == m_selected } };
    }
    return out;
}

QVariantList TopSitesPanelState::sites() const
{
    QVariantList out;
    for (const TopSiteCategory &category : TopSites::instance().current(LocaleModel::instance())) {
        // Until the selected id matches a category the list stays empty.
        if (category.id != m_selected)
            continue;
        for (const QJsonObject &site : category.sites)
            out << QVariantMap { { QStringLiteral("title"), site.value(QStringLiteral("title")).toString() },
                { QStringLiteral("body"), site.value(QStringLiteral("body")).toString() },
                { QStringLiteral("logo"), site.value(QStringLiteral("field_logo")).toString() },
                { QStringLiteral("link"), site.value(QStringLiteral("field_links")).toString() } };
    }
    return out;
}

QString TopSitesPanelState::countdownText() const
{
    // The text exists only while the timer runs, so stopping the timer and emitting changed is
    // enough to hide it.
    if (!m_timer.isActive())
        return {};
    return LocaleModel::instance().translate(QStringLiteral("seconds_till_dismiss"), std::nullopt,
        { { QStringLiteral("seconds"), m_countdown },
            { QStringLiteral("second_unit"), text(QStringLiteral("second_unit")) } });
}

QString TopSitesPanelState::showAgainLabel() const
{
    return text(
        m_popup ? QStringLiteral("not_show_sites_again") : QStringLiteral("not_show_sites_again_on_connect"));
}

QString TopSitesPanelState::stayOpenLabel() const
{
    return text(QStringLiteral("stay_open"));
}

bool TopSitesPanelState::moreShown() const
{
    // The link must open and the label must exist in the current language, or a button without
    // text would appear.
    return m_more && !moreLabel().isEmpty();
}

QString TopSitesPanelState::moreLabel() const
{
    return LocaleModel::instance().translate(QStringLiteral("top_sites_more"), QString());
}

int TopSitesPanelState::categoryAlignment() const
{
    const QString align = configValue(QStringLiteral("top_sites_categories_align"), QStringLiteral("right"));
    if (align == QLatin1String("left") || align == QLatin1String("start"))
        return Qt::AlignLeft;
    if (align == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (align == QLatin1String("justify"))
        return Qt::AlignJustify;
    // Right is the result for a missing setting and for any value not named above.
    return Qt::AlignRight;
}

QStringList TopSitesPanelState::headerSections() const
{
    return currentTheme()->topSitesHeaderSections();
}

int TopSitesPanelState::tilesPerRow(qreal width)
{
    // One tile per 50 units of width, less one, but at least 5. A width of 390 gives 7 - 1 = 6,
    // and 200 gives 3, raised to 5.
    return std::max(int(width / 50) - 1, 5);
}

qreal TopSitesPanelState::tileWidth(qreal width)
{
    const int n = tilesPerRow(width);
    // The n tiles share what is left after n - 1 gaps of 8. At width 390 that is (390 - 40) / 6,
    // about 58.3.
    return (width - 8 * (n - 1)) / n;
}

QVariant TopSitesPanelState::bannerPick() const
{
    return m_banner ? QVariant::fromValue(*m_banner) : QVariant();
}

// A new pick replaces the banner. With no pick and no open ad, the banner is removed. With no pick
// but an ad still open, a shown banner stays, and if there is none the choice is tried again after
// a delay.
void TopSitesPanelState::pickBanner()
{
    if (std::optional<AdPick> pick = AdService::pickAd(kBannerPlacement)) {
        m_banner = std::move(pick);
        Q_EMIT bannerChanged();
        return;
    }
    if (!AdService::hasOpenAd(kBannerPlacement)) {
        // Checked so that the signal is sent only when a banner really disappears.
        if (m_banner) {
            m_banner.reset();
            Q_EMIT bannerChanged();
        }
        return;
    }
    // The isActive check keeps repeated language changes from restarting the wait and pushing the
    // retry ever further back.
    if (!m_banner && !m_bannerRepick.isActive())
        m_bannerRepick.start(timing().bannerRepick);
}

void TopSitesPanelState::attachView(QObject *view)
{
    // The providers belong to the QML engine, which is reachable only through a view object.
    if (view)
        addNetworkImageProviders(qmlEngine(view));
}

void TopSitesPanelState::selectCategory(const QString &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    Q_EMIT changed();
}

void TopSitesPanelState::refresh()
{
    spawnGuarded(load(true));
}

// Begins again from the full count, even if a countdown is already running.
void TopSitesPanelState::startCountdown()
{
    m_countdown = kCountdownStart;
    m_timer.stop();
    m_timer.setInterval(timing().tick);
    m_timer.start();
    Q_EMIT changed();
}

void TopSitesPanelState::tick()
{
    // A tick that comes after the countdown was stopped must not close the panel.
    if (!m_timer.isActive())
        return;
    // Zero is shown for one interval before closing. A count of 3 takes three ticks to reach 0,
    // and the fourth closes.
    if (m_countdown > 0) {
        --m_countdown;
        Q_EMIT changed();
        return;
    }
    // Stopped before the signal, so the view reads an empty countdown text, and before closing, so
    // no further tick follows.
    m_timer.stop();
    Q_EMIT changed();
    close();
}

void TopSitesPanelState::close()
{
    // A panel held by a router entry is closed through it; otherwise whoever embeds the panel is
    // asked by signal.
    if (RouterEntry *entry = RouterEntry::forState(this))
        entry->close();
    else
        Q_EMIT closeRequested();
}

void TopSitesPanelState::setStayOpen(bool stayOpen)
{
    m_stayOpen = stayOpen;
    if (m_stayOpen) {
        m_timer.stop();
        Q_EMIT changed();
    } else {
        // Clearing the choice starts a full countdown, and startCountdown emits changed itself.
        startCountdown();
    }
    // The save is not awaited: the panel already acts on the new value, and without a store the
    // choice holds for this panel only.
    if (m_prefs)
        spawnGuarded(m_prefs->setBool(kStaySetting, m_stayOpen));
    logEvent(QStringLiteral("sites_stay_open"), m_stayOpen);
}

// The argument has the sense of the "do not show again" label, the setting the opposite one.
// Ticking the box passes true, and false is stored and logged.
void TopSitesPanelState::setShowOnConnect(bool doNotShow)
{
    m_showOnConnect = !doNotShow;
    Q_EMIT changed();
    if (m_prefs)
        spawnGuarded(m_prefs->setBool(kShowSetting, m_showOnConnect));
    logEvent(QStringLiteral("show_sites_on_connect"), m_showOnConnect);
}

void TopSitesPanelState::openSite(const QString &link, const QString &title)
{
    // A site without a link has nothing to open, so the tap is ignored.
    if (link.isEmpty())
        return;
    LinkOptions options;
    options.type = QStringLiteral("launch_url_top_site");
    options.extraParams = { { QStringLiteral("title"), title } };
    spawnGuarded(openLink(link, std::move(options)));
}

void TopSitesPanelState::openMore()
{
    LinkOptions options;
    options.type = QStringLiteral("launch_url_top_site_more");
    // The address is read again here, not kept from checkMore().
    spawnGuarded(openLink(configValue(QStringLiteral("top_sites")), std::move(options)));
}
