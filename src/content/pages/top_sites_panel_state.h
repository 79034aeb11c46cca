#pragma once

#include "content/ad_service.h"
#include "content/top_sites.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <optional>

#include <chrono>

class PrefsStore;

// The top-sites directory as the page of route "topSites", or as the popup
// after connecting, which counts down and closes itself unless asked to
// stay open.
class TopSitesPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool popup READ popup CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // {id, label, selected} per category.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    // The selected category's sites {title, body, logo, link}; empty when it does not exist.
    Q_PROPERTY(QVariantList sites READ sites NOTIFY changed)
    Q_PROPERTY(bool featuredShown READ featuredShown NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool countdownRunning READ countdownRunning NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(bool stayOpen READ stayOpen NOTIFY changed)
    Q_PROPERTY(bool showOnConnect READ showOnConnect NOTIFY changed)
    Q_PROPERTY(QString showAgainLabel READ showAgainLabel NOTIFY changed)
    Q_PROPERTY(QString stayOpenLabel READ stayOpenLabel NOTIFY changed)
    Q_PROPERTY(bool moreShown READ moreShown NOTIFY changed)
    Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY changed)
    Q_PROPERTY(int categoryAlignment READ categoryAlignment NOTIFY changed)
    Q_PROPERTY(QStringList headerSections READ headerSections NOTIFY changed)
    // The banner of "top_sites_header" being shown, or none.
    Q_PROPERTY(QVariant bannerPick READ bannerPick NOTIFY bannerChanged)
    Q_PROPERTY(bool hasBanner READ hasBanner NOTIFY bannerChanged)

public:
    static constexpr int kCountdownStart = 30;
    struct Timing
    {
        std::chrono::milliseconds tick { 1000 };
        // While another banner of the placement is still open.
        std::chrono::milliseconds bannerRepick { 500 };
    };
    static Timing &timing();

    explicit TopSitesPanelState(bool popup = false, QObject *parent = nullptr);
    ~TopSitesPanelState() override;

    bool popup() const { return m_popup; }
    QString title() const;
    bool loading() const { return m_loading; }
    bool empty() const;
    QVariantList categories() const;
    QString selected() const { return m_selected; }
    QVariantList sites() const;
    bool featuredShown() const { return m_selected == QLatin1String("featured"); }
    int countdown() const { return m_countdown; }
    bool countdownRunning() const { return m_timer.isActive(); }
    QString countdownText() const;
    bool stayOpen() const { return m_stayOpen; }
    bool showOnConnect() const { return m_showOnConnect; }
    QString showAgainLabel() const;
    QString stayOpenLabel() const;
    bool moreShown() const;
    QString moreLabel() const;
    int categoryAlignment() const;
    QStringList headerSections() const;

    // Tiles per row of the featured area for a width, and each tile's width.
    Q_INVOKABLE static int tilesPerRow(qreal width);
    Q_INVOKABLE static qreal tileWidth(qreal width);

    Q_INVOKABLE QString label(const QString &key) const { return text(key); }
    // The view's engine gets the image cache's entries for the site logos.
    Q_INVOKABLE void attachView(QObject *view);
    QVariant bannerPick() const;
    bool hasBanner() const { return m_banner.has_value(); }
    // Asks the ad service for the placement's banner; while the placement
    // holds an open ad and none shows here, asks again shortly after.
    Q_INVOKABLE void pickBanner();
    Q_INVOKABLE void selectCategory(const QString &id);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setStayOpen(bool stayOpen);
    // The switch shows "do not show"; its new state comes in.
    Q_INVOKABLE void setShowOnConnect(bool doNotShow);
    Q_INVOKABLE void openSite(const QString &link, const QString &title);
    Q_INVOKABLE void openMore();
    void startCountdown();

Q_SIGNALS:
    void changed();
    // Asked to close when no route owns the state.
    void closeRequested();
    void bannerChanged();

private:
    QCoro::Task<> load(bool force);
    QCoro::Task<> checkMore();
    void tick();
    void close();
    QString text(const QString &key) const;

    bool m_popup = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_more = false;
    bool m_stayOpen = false;
    bool m_showOnConnect = true;
    int m_countdown = kCountdownStart;
    QString m_selected = QStringLiteral("featured");
    QTimer m_timer;
    QTimer m_bannerRepick;
    std::optional<AdPick> m_banner;
    QPointer<PrefsStore> m_prefs;
};
