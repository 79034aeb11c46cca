/*
 * Runs one ad from the moment its slot is claimed until the slot is released, as an overlay popup
 * or a page banner. Work begins in start() once QML has completed the object and a pick is
 * present, whichever comes last; start() claims the slot, chooses what to draw, starts the
 * countdowns and logs the display. A banner that runs out releases its slot and emits adFinished,
 * and the pick it then receives goes through setPick() to restart(). A popup ends when its overlay
 * entry is removed, which leads to end(). m_finished and m_ended keep the slot from being released
 * twice along these paths.
 */
#include "content/pages/ad_view_state.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "shell/controls/network_image_cache.h"
#include "shell/controls/network_image_provider.h"
#include "shell/routes/root_models.h"

#include <QUrl>

#include <utility>

namespace {

QString secondsText(const QString &key, int time)
{
    return translated(key, QString::number(time), { { QStringLiteral("time"), time } });
}

} // namespace

bool isSameAd(const AdPick &a, const AdPick &b)
{
    // Negating both pointers compares whether they are null, so one missing item makes the picks
    // differ and two missing items make them equal.
    if (a.placement != b.placement || !a.item != !b.item)
        return false;
    if (!a.item)
        return true;
    const AdItem &x = *a.item;
    const AdItem &y = *b.item;
    // The display and auto-close times are not compared: a pick that differs only in those counts
    // as the same ad.
    return x.title == y.title && x.type == y.type && x.remoteMedia == y.remoteMedia && x.link == y.link
        && x.behavior == y.behavior && x.body == y.body && x.extraConfig == y.extraConfig;
}

AdViewState::Timing &AdViewState::timing()
{
    // One mutable instance serves all views. Countdown timers read it when they start, so a change
    // does not reach a timer already running, while the click guard is read on every tap.
    static Timing t;
    return t;
}

AdViewState::AdViewState(QObject *parent)
    : QObject(parent)
    , m_language(AppValues::currentLanguage())
{
    // The click guard counts from construction, not from the moment the ad starts.
    m_created.start();
    connect(&m_displayTimer, &QTimer::timeout, this, &AdViewState::onDisplayTick);
    connect(&m_autoCloseTimer, &QTimer::timeout, this, &AdViewState::onAutoCloseTick);
    connect(&AppValueSignals::instance(), &AppValueSignals::currentLanguageChanged, this,
        &AdViewState::followLanguage);
}

AdViewState::~AdViewState()
{
    end();
}

void AdViewState::end()
{
    // Both the removal of the entry and the destructor come here; the flag lets the second call
    // pass without releasing the slot or lowering the popup count again.
    if (!m_started || m_ended)
        return;
    m_ended = true;
    // A finished banner has already given its slot back.
    if (!m_finished)
        AdService::releaseAdSlot(m_pick.placement);
    m_displayTimer.stop();
    m_autoCloseTimer.stop();
    if (isPopup()) {
        --openAdPopupCount();
        // Pages that wait for the placement or for the popups to close
        // rebuild when the language model speaks.
        QPointer<LocaleModel> locale = rootModels().locale;
        if (!locale)
            locale = &LocaleModel::instance();
        // The signal waits for the event loop, so pages rebuild after the current removal or
        // destruction has unwound. With the model as context object, nothing fires if it is
        // deleted first.
        if (locale)
            QTimer::singleShot(0, locale, [locale] { Q_EMIT locale->changed(); });
    }
}

void AdViewState::componentComplete()
{
    m_complete = true;
    // Ad pictures come through the media entry of the image cache.
    addNetworkImageProviders(qmlEngine(this));
    // A pick or entry set while QML was still assigning properties has only been stored; it starts
    // here.
    if (m_pick.item)
        start();
}

void AdViewState::setEntry(AdOverlayEntry *entry)
{
    if (m_entry == entry)
        return;
    m_entry = entry;
    if (entry) {
        // The entry pointer clears itself when the overlay deletes the entry. This flag keeps
        // isPopup() true afterwards, so end() still takes the popup path.
        m_wasPopup = true;
        connect(entry, &AdOverlayEntry::removed, this, &AdViewState::end);
        if (!m_started)
            m_pick = entry->pick();
    }
    if (m_complete && m_pick.item && !m_started)
        start();
    Q_EMIT changed();
}

QVariant AdViewState::pickValue() const
{
    return m_pick.item ? QVariant::fromValue(m_pick) : QVariant();
}

void AdViewState::setPickValue(const QVariant &value)
{
    // An undefined or unrelated value from QML leaves the current pick in place.
    if (!value.canConvert<AdPick>())
        return;
    setPick(value.value<AdPick>());
}

void AdViewState::setPick(const AdPick &pick)
{
    if (!pick.item)
        return;
    if (!m_started) {
        m_pick = pick;
        if (m_complete)
            start();
        Q_EMIT changed();
        return;
    }
    // A page that rebuilds and hands over the same ad must not reset a running countdown. Once a
    // banner's timer has stopped, the same ad is accepted again, so a rotation of one ad can
    // repeat.
    if ((m_displayTimer.isActive() || isPopup()) && isSameAd(m_pick, pick))
        return;
    const QString oldPlacement = m_pick.placement;
    // Release under the old placement before the pick is replaced, unless finishing has already
    // done so.
    if (!m_finished)
        AdService::releaseAdSlot(oldPlacement);
    m_displayTimer.stop();
    m_pick = pick;
    restart();
}

void AdViewState::start()
{
    m_started = true;
    AdService::claimAdSlot(m_pick.placement);
    buildMedia();
    startDisplayTimer();
    // Seconds until a popup closes itself; zero or less leaves the auto-close timer off.
    m_autoCloseCountdown = m_pick.item->autoDismissTime;
    if (isPopup()) {
        ++openAdPopupCount();
        if (m_autoCloseCountdown > 0) {
            m_autoCloseTimer.setInterval(timing().second);
            m_autoCloseTimer.start();
        }
    } else if (UserModel *user = rootModels().user) {
        // Banners alone watch the user, since a change of role or kind can take the ad away from
        // its audience.
        m_user = user;
        connect(user, &UserModel::changed, this, &AdViewState::followAudience, Qt::UniqueConnection);
    }
    logDisplay();
    Q_EMIT changed();
}

void AdViewState::restart()
{
    // Unlike start(), this leaves the popup count, the auto-close countdown and the user
    // connection alone, as they belong to the view and not to the pick.
    m_language = AppValues::currentLanguage();
    m_finished = false;
    // The new pick's picture gets its own chance after an earlier failure.
    m_imageFailed = false;
    AdService::claimAdSlot(m_pick.placement);
    buildMedia();
    startDisplayTimer();
    logDisplay();
    Q_EMIT changed();
}

void AdViewState::buildMedia()
{
    AdItem &item = *m_pick.item;
    if (isPopup()) {
        // Full screen wins when the behavior names both modes, and a popup with neither becomes a
        // plain dialog. Cover applies to full screen popups only; a banner needs both "anchor" and
        // "cover".
        if (item.behavior.contains(QStringLiteral("dialog_fullscreen")))
            m_popupMode = 0;
        else if (item.behavior.contains(QStringLiteral("dialog_float")))
            m_popupMode = 2;
        else
            m_popupMode = 1;
        m_cover = m_popupMode == 0 && item.behavior.contains(QStringLiteral("cover"));
    } else {
        m_cover = item.behavior.contains(QStringLiteral("anchor"))
            && item.behavior.contains(QStringLiteral("cover"));
    }
    // From now on, everywhere, an image ad without a picture is a text ad.
    if (item.isImage() && item.mediaAddress().isEmpty())
        item.type = QStringLiteral("text");
    if (item.isImage()) {
        m_mediaKind = m_imageFailed ? QStringLiteral("text") : QStringLiteral("image");
        loadImage();
    } else if (item.type == QLatin1String("text"))
        m_mediaKind = QStringLiteral("text");
    else
        m_mediaKind.clear();
}

void AdViewState::loadImage()
{
    // The view draws the picture once the cache holds it, so a failure shows
    // the text body without the view ever asking for a broken image.
    m_imageReady = false;
    // Each load takes a new number, and the callback compares it with the latest. If load 1
    // answers after load 2 began, its result is dropped and cannot mark the new picture as ready
    // or failed.
    const int request = ++m_imageRequest;
    QPointer<AdViewState> self(this);
    NetworkImageCache &cache = NetworkImageCache::instance();
    cache.fetch(
        QUrl(m_pick.item->mediaAddress()), this,
        [self, request](const QImage &image) {
            if (!self || request != self->m_imageRequest)
                return;
            if (image.isNull()) {
                self->imageFailed();
                return;
            }
            self->m_imageReady = true;
            Q_EMIT self->changed();
        },
        NetworkImageKind::Media);
}

void AdViewState::startDisplayTimer()
{
    m_displayTimer.stop();
    m_displayCountdown = m_pick.item->displayTime;
    // A banner runs for at least one period, or it would never finish and the page would never
    // pick again. A popup with no display time starts no timer and can be closed at once.
    if (!isPopup() && m_displayCountdown < 1)
        m_displayCountdown = 1;
    if (m_displayCountdown <= 0)
        return;
    std::chrono::milliseconds period = timing().second;
    if (!isPopup()) {
        int multiplier = configInteger(QStringLiteral("ads_banner_time_multiplier"), 60);
        if (multiplier < 1)
            multiplier = 1;
        // A banner counts in longer steps: a display time of 2 with the default multiplier 60
        // gives two ticks of 60 seconds, whereas a popup with 2 takes two seconds.
        period = timing().second * multiplier;
    }
    m_displayTimer.setInterval(period);
    m_displayTimer.start();
}

void AdViewState::onDisplayTick()
{
    --m_displayCountdown;
    if (m_displayCountdown < 1) {
        m_displayTimer.stop();
        if (!isPopup() && !m_finished) {
            // Set before the signals, because a page may answer adFinished with setPick() at once,
            // and that must not release the slot again. The return keeps this tick from touching
            // the restarted state. A popup skips this block and just becomes closable.
            m_finished = true;
            AdService::releaseAdSlot(m_pick.placement);
            Q_EMIT changed();
            Q_EMIT adFinished();
            return;
        }
    }
    Q_EMIT changed();
}

void AdViewState::onAutoCloseTick()
{
    --m_autoCloseCountdown;
    // Announced before the check, so the view also sees the countdown reach zero.
    Q_EMIT changed();
    if (m_autoCloseCountdown > 0)
        return;
    m_autoCloseTimer.stop();
    logEvent(QStringLiteral("ad_dismiss"), { { QStringLiteral("duration"), 0 } });
    closeEntry();
}

void AdViewState::logDisplay()
{
    const QString name = title();
    if (m_loggedTitles.contains(name))
        return;
    // A title is logged once in the life of this view, even when the rotation brings it back.
    m_loggedTitles.insert(name);
    logEvent(QStringLiteral("ad_display"), {});
}

void AdViewState::logEvent(const QString &name, QVariantMap params) const
{
    QVariantMap all { { QStringLiteral("region"), m_pick.placement }, { QStringLiteral("title"), title() } };
    // Caller values replace region or title if they use the same key.
    for (auto it = params.begin(); it != params.end(); ++it)
        all.insert(it.key(), it.value());
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, all);
}

void AdViewState::onTap()
{
    // Taps in the first 300 ms by default are ignored, so a click meant for what lay underneath
    // does not open the ad.
    if (!m_started || m_ended || m_created.elapsed() < timing().clickGuard.count())
        return;
    const QString link = m_pick.item->link.value_or(QString());
    if (!link.isEmpty()) {
        LinkOptions options;
        options.type = QStringLiteral("launch_url_ad");
        options.extraParams = QVariantMap { { QStringLiteral("region"), m_pick.placement },
            { QStringLiteral("title"), title() } };
        spawnGuarded(openLink(link, std::move(options)));
    }
    // The click is logged even when the ad has no link.
    logEvent(QStringLiteral("ad_click_custom"), {});
}

void AdViewState::dismiss()
{
    // The close control and the key do nothing until the display countdown has run out, the same
    // condition that shows the close icon.
    if (!m_started || m_ended || m_displayCountdown >= 1)
        return;
    // Logs the seconds left before auto-close: a popup set to 10 and closed after 4 ticks reports
    // 6. Zero stands for no time left or no auto-close.
    logEvent(QStringLiteral("ad_dismiss"), { { QStringLiteral("duration"), qMax(0, m_autoCloseCountdown) } });
    closeEntry();
}

void AdViewState::closeEntry()
{
    m_autoCloseTimer.stop();
    // Removal makes the entry emit removed, and end() does the rest of the cleanup.
    if (m_entry)
        m_entry->remove();
}

void AdViewState::imageFailed()
{
    // Reached from the cache callback and from QML; the first report for a pick counts.
    if (m_imageFailed)
        return;
    m_imageFailed = true;
    if (m_mediaKind == QLatin1String("image")) {
        m_mediaKind = QStringLiteral("text");
        Q_EMIT changed();
    }
}

void AdViewState::finishBanner()
{
    // Gives the slot back but leaves adFinished to the callers, which differ in when they emit it.
    m_displayTimer.stop();
    m_finished = true;
    AdService::releaseAdSlot(m_pick.placement);
    Q_EMIT changed();
}

void AdViewState::followLanguage()
{
    // Popups stay through a language change, and a signal that brings the language already in use
    // is ignored.
    if (!m_started || isPopup() || m_finished || m_language == AppValues::currentLanguage())
        return;
    finishBanner();
    // The page picks anew from the new language's ads.
    Q_EMIT adFinished();
}

void AdViewState::followAudience()
{
    if (!m_started || isPopup() || m_finished || !m_user)
        return;
    if (AdService::isAdForAudience(
            *m_pick.item, m_user->hasRole(QStringLiteral("admin")), m_user->userKind()))
        return;
    finishBanner();
    QPointer<AdViewState> self(this);
    // The page is told from the event loop, after the handlers of the user model's change have
    // returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            Q_EMIT self->adFinished();
    });
}

QString AdViewState::imageSource() const
{
    if (!m_pick.item || m_mediaKind != QLatin1String("image") || !m_imageReady)
        return {};
    // Encoding the address turns "/" into "%2F" and "?" into "%3F", so it stays one id within the
    // image URL.
    return QStringLiteral("image://netmedia/")
        + QString::fromLatin1(QUrl::toPercentEncoding(m_pick.item->mediaAddress()));
}

bool AdViewState::contain() const
{
    return AppValues::deviceContext().isTablet.value_or(false);
}

QString AdViewState::bodyHtml() const
{
    return m_pick.item ? m_pick.item->body : QString();
}

bool AdViewState::hasLink() const
{
    return m_pick.item && !m_pick.item->link.value_or(QString()).isEmpty();
}

QString AdViewState::title() const
{
    return m_pick.item ? m_pick.item->title : QString();
}

QString AdViewState::adLabel() const
{
    return LocaleModel::instance().translate(QStringLiteral("ad_label"));
}

QString AdViewState::countdownText() const
{
    // Auto-close comes first: with 10 seconds to auto-close and 3 of display time, the text counts
    // from 10.
    if (m_autoCloseCountdown >= 1)
        return secondsText(QStringLiteral("ads_dismiss_time"), m_autoCloseCountdown);
    if (m_displayCountdown >= 1)
        return secondsText(QStringLiteral("ads_display_time"), m_displayCountdown);
    return {};
}

bool AdViewState::showCloseIcon() const
{
    return m_displayCountdown < 1;
}
