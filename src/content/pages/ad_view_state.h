#pragma once

#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>

class UserModel;

// Two picks show the same ad: same placement, and their items agree on what
// is drawn and where a click leads.
bool isSameAd(const AdPick &a, const AdPick &b);

// The state of one ad on screen, as a popup (with its overlay entry) or as
// an inline banner of a page: the slot it claims, the display and auto-close
// countdowns, the click and the close, and the ad analytics.
class AdViewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // A popup's overlay entry; its pick is the one shown.
    Q_PROPERTY(AdOverlayEntry *entry READ entry WRITE setEntry NOTIFY changed)
    // A banner's pick (an AdPick), given by the placing page.
    Q_PROPERTY(QVariant pick READ pickValue WRITE setPickValue NOTIFY changed)
    Q_PROPERTY(bool popup READ isPopup NOTIFY changed)
    // 0 full screen, 1 dialog, 2 floating dialog.
    Q_PROPERTY(int popupMode READ popupMode NOTIFY changed)
    // "image", "text" or "" (nothing to draw).
    Q_PROPERTY(QString mediaKind READ mediaKind NOTIFY changed)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(bool cover READ cover NOTIFY changed)
    Q_PROPERTY(bool contain READ contain NOTIFY changed)
    Q_PROPERTY(QString bodyHtml READ bodyHtml NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString adLabel READ adLabel NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(bool showCloseIcon READ showCloseIcon NOTIFY changed)
    Q_PROPERTY(int displayCountdown READ displayCountdown NOTIFY changed)
    Q_PROPERTY(int autoCloseCountdown READ autoCloseCountdown NOTIFY changed)
    Q_PROPERTY(bool finished READ isFinished NOTIFY changed)

public:
    // A second of the countdowns and the click guard; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds second { 1000 };
        std::chrono::milliseconds clickGuard { 300 };
    };
    static Timing &timing();

    explicit AdViewState(QObject *parent = nullptr);
    ~AdViewState() override;

    void classBegin() override { }
    void componentComplete() override;

    AdOverlayEntry *entry() const { return m_entry; }
    void setEntry(AdOverlayEntry *entry);
    QVariant pickValue() const;
    void setPickValue(const QVariant &value);
    // A banner's pick from C++ (the same as the property).
    void setPick(const AdPick &pick);
    const AdPick &pick() const { return m_pick; }

    bool isPopup() const { return m_entry != nullptr || m_wasPopup; }
    int popupMode() const { return m_popupMode; }
    QString mediaKind() const { return m_mediaKind; }
    QString imageSource() const;
    bool cover() const { return m_cover; }
    bool contain() const;
    QString bodyHtml() const;
    bool hasLink() const;
    QString title() const;
    QString adLabel() const;
    QString countdownText() const;
    bool showCloseIcon() const;
    int displayCountdown() const { return m_displayCountdown; }
    int autoCloseCountdown() const { return m_autoCloseCountdown; }
    bool isFinished() const { return m_finished; }
    bool displayTimerActive() const { return m_displayTimer.isActive(); }

    // A click anywhere on the ad.
    Q_INVOKABLE void onTap();
    // The close control or its "Go Back" key.
    Q_INVOKABLE void dismiss();
    // The picture failed: the text body shows instead.
    Q_INVOKABLE void imageFailed();

Q_SIGNALS:
    void changed();
    // A banner's time ran out or its audience went: the page picks anew.
    void adFinished();

private:
    void start();
    void restart();
    void buildMedia();
    void loadImage();
    void startDisplayTimer();
    void onDisplayTick();
    void onAutoCloseTick();
    void logDisplay();
    void logEvent(const QString &name, QVariantMap params) const;
    void finishBanner();
    void followLanguage();
    void followAudience();
    void closeEntry();
    // The view leaves the screen (its popup entry went, or it is destroyed).
    void end();

    AdPick m_pick;
    QPointer<AdOverlayEntry> m_entry;
    bool m_wasPopup = false;
    bool m_complete = false;
    bool m_started = false;
    bool m_ended = false;
    QString m_language;
    bool m_finished = false;
    int m_popupMode = 1;
    QTimer m_displayTimer;
    QTimer m_autoCloseTimer;
    int m_displayCountdown = 0;
    int m_autoCloseCountdown = 0;
    QSet<QString> m_loggedTitles;
    QElapsedTimer m_created;
    QString m_mediaKind;
    bool m_cover = false;
    bool m_imageFailed = false;
    // The picture is in the image cache: the view may draw it.
    bool m_imageReady = false;
    // Fetches for an earlier pick are ignored.
    int m_imageRequest = 0;
    QPointer<UserModel> m_user;
};
