/*
 * Shows the time or traffic left on the plan and reacts when either runs out. refresh() recomputes
 * everything from the user model; between refreshes, tick() counts the last day down each second
 * from the stored m_timeLeft. Both lead to onTimeUp() and a tunnel disconnect at the end of the
 * time. The expiry prompt then runs as a coroutine, kept to one at a time by m_expiryPromptPending
 * and to one per order by the id in secure storage.
 */
#include "shell/pages/plan_status_card_state.h"

#include "account/user_model.h"
#include "api/api_host_state.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "core/user.h"
#include "core/user_traffic.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/network/location_upsell_state.h"
#include "shell/page/plan_card_side.h"
#include "shell/pages/connect_ring_look.h"
#include "shell/pages/connection_dialogs.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"

#include <QCoroTimer>

std::chrono::milliseconds PlanStatusCardState::tickInterval { 1000 };
std::chrono::milliseconds PlanStatusCardState::promptDelay { 350 };

namespace {
const QString kLastOid = QStringLiteral("lastOid");
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
} // namespace

// A null user falls back to the root user model. With no user at all the card shows zero time
// left.
PlanStatusCardState::PlanStatusCardState(Router *router, UserModel *user, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_user(user ? user : rootModels().user.data())
    , m_vpn(ServiceRegistry::instance().find<VpnModel>())
{
    m_countdown.setParent(this);
    connect(&m_countdown, &QTimer::timeout, this, &PlanStatusCardState::tick);
    if (m_user)
        connect(m_user, &UserModel::changed, this, &PlanStatusCardState::refresh);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PlanStatusCardState::refresh);
    refresh();
}

// Hours are not padded and negative values count as zero. 3,725,000 ms is 3725 s and gives
// "1:02:05".
QString PlanStatusCardState::formatTime(std::chrono::milliseconds left)
{
    const qint64 seconds = std::max<qint64>(0, left.count() / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void PlanStatusCardState::refresh()
{
    const LocaleModel &locale = LocaleModel::instance();
    m_timeLeft = m_user ? m_user->timeLeft() : std::chrono::milliseconds(0);
    const std::optional<User> record = m_user ? m_user->user() : std::nullopt;
    m_trafficText = remainingTrafficText(record);
    // Runs on each refresh, so a tunnel brought up again with no traffic left is told to
    // disconnect at the next one.
    if (trafficUsedUp(record)) {
        m_trafficExhausted = true;
        disconnectTunnel();
    } else {
        m_trafficExhausted = false;
    }
    const qint64 ms = m_timeLeft.count();
    const qint64 days = ms / kDayMs;
    // Less than a second would already read as 0:00:00, so it counts as expired.
    if (ms < 1000) {
        m_timeText = QStringLiteral("0:00:00");
        onTimeUp();
        m_countdown.stop();
        disconnectTunnel();
    } else if (days == 0) {
        // A running countdown is not restarted, which would delay its next tick. It picks up the
        // new m_timeLeft by itself at that tick.
        if (!m_countdown.isActive()) {
            m_timeText = formatTime(m_timeLeft);
            m_timeExpired = false;
            m_countdown.start(tickInterval);
        }
    } else {
        // The plus sign marks a rest of at least one second beyond whole days. 86,405,000 ms is 1
        // day and 5000 ms, so it shows; exactly 86,400,000 ms has none.
        const bool plus = (ms - days * kDayMs) >= 1000;
        m_timeText = locale.translateFirst(
            { QStringLiteral("days_display_plus"), QStringLiteral("days_display") }, std::nullopt,
            { { QStringLiteral("days"), QString::number(days) },
                { QStringLiteral("day_unit"), locale.translate(QStringLiteral("day_unit")) },
                { QStringLiteral("day_plus"), plus ? QStringLiteral("+") : QString() } });
        m_timeExpired = false;
        // Whole days need no ticking, so the text stays as it is until the next refresh.
        m_countdown.stop();
    }
    // Needs both expiry flags settled above, and takes the current side as input.
    m_showTraffic = planCardShowsTraffic(m_showTraffic, m_timeExpired, m_trafficExhausted);
    Q_EMIT changed();
}

void PlanStatusCardState::tick()
{
    const qint64 seconds = m_timeLeft.count() / 1000;
    // Zero is shown for one tick before the time counts as up: from 1 s left, the first tick shows
    // 0:00:00 and the next one expires the plan.
    if (seconds < 1) {
        m_countdown.stop();
        onTimeUp();
        // Turns the card to the time side, so that the expiry is what the user sees.
        m_showTraffic = false;
        Q_EMIT changed();
        disconnectTunnel();
        return;
    }
    // Fractions are dropped: 5400 ms becomes 4 s.
    m_timeLeft = std::chrono::seconds(seconds - 1);
    m_timeText = formatTime(m_timeLeft);
    Q_EMIT changed();
}

void PlanStatusCardState::onTimeUp()
{
    m_timeExpired = true;
    Q_EMIT changed();
    const std::optional<QString> oid = m_user && m_user->user() ? m_user->user()->oid : std::nullopt;
    // Refreshes can call this many times after expiry. A prompt under way, or a user without an
    // order id, starts no new one.
    if (m_expiryPromptPending || !oid || oid->isEmpty())
        return;
    spawnGuarded(prompt(*oid, m_user && m_user->isSignedIn()));
}

// The id is taken by value because the coroutine outlives its caller's argument. The signed-in
// state is the one at the moment the time ran out.
QCoro::Task<> PlanStatusCardState::prompt(QString oid, bool signedIn)
{
    const ResumeGuard self(this);
    std::optional<QString> last;
    try {
        last = co_await secureRead(kLastOid);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        last = std::nullopt; // unreadable: the prompt shows
    }
    // The pending flag is tested again because two calls can both have been waiting for the
    // storage read. Nothing suspends between this test and setting the flag, so only one goes on.
    if (!self || (last && *last == oid) || m_expiryPromptPending)
        co_return;
    m_expiryPromptPending = true;
    co_await QCoro::sleepFor(promptDelay);
    if (!self)
        co_return;
    QString view = QStringLiteral("LocationUpsellDialog");
    QVariant result;
    try {
        result = co_await DialogHost::instance().show(std::move(view), planExpiredDialog(signedIn));
        if (!self)
            co_return;
    } catch (...) { }
    // Written whatever closed the dialog: the order is announced once.
    co_await secureWrite(kLastOid, oid);
    if (!self)
        co_return;
    m_expiryPromptPending = false;
    // If the dialog threw, the result is still an empty QVariant here.
    openUpsellTarget(m_router ? m_router.data() : rootRouteContext(), result);
}

void PlanStatusCardState::disconnectTunnel()
{
    // Does nothing until the app context is ready, which matters because the constructor's refresh
    // can already get here.
    if (appContextReady() && m_vpn)
        spawnGuarded(m_vpn->disconnect());
}

void PlanStatusCardState::toggle()
{
    m_showTraffic = !m_showTraffic;
    Q_EMIT changed();
}

QString PlanStatusCardState::shownTrafficText() const
{
    // The infinity sign is the marker for an unlimited plan and is replaced by a translated word
    // for display.
    if (m_trafficText == QStringLiteral("∞"))
        return LocaleModel::instance().translate(QStringLiteral("unlimited"));
    return m_trafficText;
}

QString PlanStatusCardState::title() const
{
    return LocaleModel::instance().translate(
        m_showTraffic ? QStringLiteral("data_left") : QStringLiteral("time_left"));
}

QString PlanStatusCardState::value() const
{
    return m_showTraffic ? shownTrafficText() : m_timeText;
}

bool PlanStatusCardState::valueRed() const
{
    // Red follows the side on show, so used-up traffic does not colour the time.
    return m_showTraffic ? m_trafficExhausted : m_timeExpired;
}

bool PlanStatusCardState::sibling() const
{
    return currentTheme()->isSibling();
}

int PlanStatusCardState::iconCodePoint() const
{
    // The icon depends on both the brand and the side on show, so it changes with toggle().
    if (sibling())
        return m_showTraffic ? 0xF691 : 0xE662;
    return m_showTraffic ? 0xE660 : 0xE038;
}

QString PlanStatusCardState::iconGlyph() const
{
    return homeIconGlyph(iconCodePoint());
}
