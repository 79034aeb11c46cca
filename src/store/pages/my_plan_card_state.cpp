/*
 * Derives what the plan card shows from the user model and keeps it current in the plan's last
 * hour. update() takes a fresh snapshot on each change of the model and starts or stops the timer;
 * between those, tick() counts the remaining time down by itself. Dates and labels are worked out
 * when read, so one changed() signal refreshes them.
 */
#include "store/pages/my_plan_card_state.h"

#include "account/user_model.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "core/user_traffic.h"
#include "shell/page/plan_card_side.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"
#include "store/pages/store_page_links.h"

using namespace std::chrono_literals;

MyPlanCardState::MyPlanCardState(QObject *parent)
    : MyPlanCardState(rootModels().user, Timing(), parent)
{ }

MyPlanCardState::MyPlanCardState(UserModel *users, Timing timing, QObject *parent)
    : QObject(parent)
    , m_users(users)
    , m_timing(timing)
{
    m_timer.setInterval(m_timing.period);
    connect(&m_timer, &QTimer::timeout, this, &MyPlanCardState::tick);
    if (m_users)
        connect(m_users, &UserModel::changed, this, &MyPlanCardState::update);
    // The translated getters look up the language when called, so passing the signal on is enough
    // to refresh them.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &MyPlanCardState::changed);
    update();
}

void MyPlanCardState::update()
{
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    m_dataLeft = remainingTrafficText(user);
    m_noData = trafficUsedUp(user);
    m_points = user ? user->point : 0;
    m_timeLeft = m_users ? m_users->timeLeft() : 0ms;
    // A timer already running is left alone, since restarting it on each model change would keep
    // pushing the next tick back.
    if (m_timeLeft >= 1s && m_timeLeft < 1h && !m_timer.isActive()) {
        m_timeOver = false;
        m_timer.start();
    }
    if (m_timeLeft < 1s) {
        m_timeOver = true;
        m_timer.stop();
    }
    // Comes after the time and traffic flags are set, because the choice of side depends on both
    // as well as on the side now shown.
    m_showDataLeft = planCardShowsTraffic(m_showDataLeft, m_timeOver, m_noData);
    Q_EMIT changed();
}

void MyPlanCardState::tick()
{
    // From 150 s the ticks leave 90 s, then 30 s, and the third finds less than 61 s and marks the
    // time as over. Each tick takes off 60 s whatever the timer's period is.
    if (std::chrono::duration_cast<std::chrono::seconds>(m_timeLeft).count() < 61) {
        m_timer.stop();
        m_timeOver = true;
        Q_EMIT changed();
        return;
    }
    m_timeLeft -= 60s;
}

void MyPlanCardState::toggle()
{
    m_showDataLeft = !m_showDataLeft;
    Q_EMIT changed();
}

void MyPlanCardState::openPoints()
{
    StorePageLinks::openRoute(this, QStringLiteral("share"), {}, StorePageLinks::Open::Replace);
}

void MyPlanCardState::release()
{
    // A later update() starts the timer again if the plan is still in its last hour.
    m_timer.stop();
}

bool MyPlanCardState::hasEndTime() const
{
    return m_users && m_users->user() && m_users->user()->endTime && m_users->user()->endTime->isValid();
}

QString MyPlanCardState::expiryDate() const
{
    if (!hasEndTime())
        return LocaleModel::instance().translate(QStringLiteral("not_applicable"));
    // The format ends in a space, so the text of expiryTime() can follow directly.
    return m_users->user()->endTime->toLocalTime().toString(QStringLiteral("yyyy-MM-dd "));
}

QString MyPlanCardState::expiryTime() const
{
    return hasEndTime() ? m_users->user()->endTime->toLocalTime().toString(QStringLiteral("HH:mm"))
                        : QString();
}

QString MyPlanCardState::dataText() const
{
    // The sign is matched exactly as remainingTrafficText() returns it; any other text is shown
    // unchanged.
    if (m_dataLeft == QStringLiteral("∞"))
        return LocaleModel::instance().translate(QStringLiteral("unlimited"));
    return m_dataLeft;
}

QVariantMap MyPlanCardState::icons() const
{
    const bool sibling = currentTheme()->isSibling();
    return { { QStringLiteral("expiry"), sibling ? 0xE662 : 0xE038 },
        { QStringLiteral("data"), sibling ? 0xE660 : 0xF691 },
        { QStringLiteral("points"), sibling ? 0xE389 : 0xE1A1 } };
}

QVariantMap MyPlanCardState::iconGlyphs() const
{
    QVariantMap glyphs = icons();
    // Only the values are replaced, so the glyph map keeps the same keys as icons().
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it)
        it.value() = glyphForCodePoint(it.value().toInt());
    return glyphs;
}

QVariantMap MyPlanCardState::labels() const
{
    QVariantMap map;
    for (const char *key : { "expiry", "data_left", "my_point" })
        map.insert(QLatin1String(key), LocaleModel::instance().translate(QLatin1String(key)));
    return map;
}
