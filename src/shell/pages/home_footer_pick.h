#pragma once

#include "content/ad_service.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <optional>

// The home page's footer ad: picked on each build of the page, kept while
// the page's own banner holds the slot, looked for again while another view
// holds it or while some ad units have failed to load.
class HomeFooterPick final : public QObject
{
    Q_OBJECT

public:
    // Another view still holds the slot: look again after this.
    static std::chrono::milliseconds repickDelay;
    // No ad while some ad units failed to load: look again after this.
    static std::chrono::milliseconds failedRepickDelay;

    explicit HomeFooterPick(QObject *parent = nullptr);

    // The pick (an AdPick), or nothing.
    QVariant pick() const;
    bool hasAd() const { return m_ad.has_value(); }
    // Whether it sits in the panel anchored at the bottom.
    bool anchored() const;
    void repick();

Q_SIGNALS:
    void changed();

private:
    std::optional<AdPick> m_ad;
    QTimer m_repick;
    QTimer m_failedRepick;
};
