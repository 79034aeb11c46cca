#include "shell/pages/home_footer_pick.h"

std::chrono::milliseconds HomeFooterPick::repickDelay { 500 };
std::chrono::milliseconds HomeFooterPick::failedRepickDelay { 30000 };

namespace {
const QString kFooterPlacement = QStringLiteral("home_footer");
} // namespace

HomeFooterPick::HomeFooterPick(QObject *parent)
    : QObject(parent)
{
    m_repick.setParent(this);
    m_repick.setSingleShot(true);
    connect(&m_repick, &QTimer::timeout, this, [this] {
        if (AdService::hasOpenAd(kFooterPlacement))
            repick();
    });
    m_failedRepick.setParent(this);
    m_failedRepick.setSingleShot(true);
    connect(&m_failedRepick, &QTimer::timeout, this, &HomeFooterPick::repick);
}

QVariant HomeFooterPick::pick() const
{
    return m_ad ? QVariant::fromValue(*m_ad) : QVariant();
}

bool HomeFooterPick::anchored() const
{
    return m_ad && m_ad->item && m_ad->item->behavior.contains(QStringLiteral("anchor"));
}

void HomeFooterPick::repick()
{
    if (std::optional<AdPick> pick = AdService::pickAd(kFooterPlacement)) {
        m_ad = std::move(pick);
        Q_EMIT changed();
        return;
    }
    if (!AdService::hasOpenAd(kFooterPlacement)) {
        if (m_ad) {
            m_ad.reset();
            Q_EMIT changed();
        }
        // Units that failed may load later; the timer lives with the page.
        if (!AdService::failedAdUnitIds().isEmpty() && !m_failedRepick.isActive())
            m_failedRepick.start(failedRepickDelay);
        return;
    }
    // The slot is held, by this page's own banner or by one on its way out.
    if (!m_ad && !m_repick.isActive())
        m_repick.start(repickDelay);
}
