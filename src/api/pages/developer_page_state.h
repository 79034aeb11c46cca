#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

class PrefsStore;
class VpnModel;

// The staff's diagnostics and switching panel: identity values, IP and ISP
// data, the server and app switch, and every known host and fallback page
// with live probe results. Its reload runs on after the panel closes; its
// dialogs only open while the panel is shown.
class DeveloperPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverText READ serverText WRITE setServerText NOTIFY fieldsChanged)
    Q_PROPERTY(QString appIdText READ appIdText WRITE setAppIdText NOTIFY fieldsChanged)
    Q_PROPERTY(QString needleUrlText READ needleUrlText WRITE setNeedleUrlText NOTIFY fieldsChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool needleBusy READ needleBusy NOTIFY changed)
    Q_PROPERTY(QString serverHint READ serverHint NOTIFY changed)
    // Sections of {label, value} rows.
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY changed)
    Q_PROPERTY(QVariantList networkRows READ networkRows NOTIFY changed)
    Q_PROPERTY(QVariantList clipboardRows READ clipboardRows NOTIFY changed)
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY changed)
    // {host, start, duration ("" while pending), status}.
    Q_PROPERTY(QVariantList probeRows READ probeRows NOTIFY changed)
    // Host rows {text, spinning, needle}.
    Q_PROPERTY(QVariantList activeHostRows READ activeHostRows NOTIFY changed)
    Q_PROPERTY(QVariantList activeNeedleRows READ activeNeedleRows NOTIFY changed)
    Q_PROPERTY(QVariantList defaultHostRows READ defaultHostRows NOTIFY changed)
    Q_PROPERTY(QVariantList defaultNeedleRows READ defaultNeedleRows NOTIFY changed)
    // {name, hosts: host rows} per channel key; empty hides the section.
    Q_PROPERTY(QVariantList channelSections READ channelSections NOTIFY changed)
    Q_PROPERTY(QString channelLine READ channelLine NOTIFY changed)
    Q_PROPERTY(bool repaintRunning READ repaintRunning NOTIFY changed)

public:
    // Every wait of the panel; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds repaintInterval { 3000 };
        std::chrono::milliseconds contextPoll { 500 };
        int contextPolls = 60;
        std::chrono::milliseconds needleTimeout { 60'000 };
    };
    static Timing &timing();

    explicit DeveloperPageState(QObject *parent = nullptr);
    ~DeveloperPageState() override;

    QString serverText() const { return m_serverText; }
    void setServerText(const QString &text);
    QString appIdText() const { return m_appIdText; }
    void setAppIdText(const QString &text);
    QString needleUrlText() const { return m_needleUrlText; }
    void setNeedleUrlText(const QString &text);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool busy() const { return m_busy; }
    bool needleBusy() const { return m_needleBusy; }
    QString serverHint() const;
    QString tunnelVersion() const { return m_tunnelVersion; }

    QVariantList infoRows() const;
    QVariantList networkRows() const;
    QVariantList clipboardRows() const;
    QVariantList deviceRows() const;
    QVariantList probeRows() const;
    QVariantList activeHostRows() const;
    QVariantList activeNeedleRows() const;
    QVariantList defaultHostRows() const;
    QVariantList defaultNeedleRows() const;
    QVariantList channelSections() const;
    QString channelLine() const;
    bool repaintRunning() const { return m_repaintTimer.isActive(); }
    QSet<QString> urlsUnderTest() const { return m_urlsUnderTest; }

    // A heading's text: the translation of key, else the default.
    Q_INVOKABLE QString text(const QString &key, const QString &fallback = QString()) const;

    // The change button and the app-id field's submit.
    Q_INVOKABLE void changeServer();
    // A host row's test button.
    Q_INVOKABLE void probeRowHost(const QString &host);
    // The fallback-page test: the given URL (a row), else the form's field.
    Q_INVOKABLE void testNeedle(const QString &url = QString());
    // Redraws the rows from the process-wide values.
    Q_INVOKABLE void repaint();

    QCoro::Task<> changeServerTask();
    QCoro::Task<> testNeedleTask(std::optional<QString> url);
    // Switches to the app id in the field and reloads what depends on the
    // server; rolls the app id, theme and keychain back when a step fails.
    QCoro::Task<> reloadAll();
    void showBrainFailure(const QString &message, const QList<QJsonObject> &errors = {});
    void startProbeRepaintTimer();
    // The reload's end: the change button is free again.
    void endBusy();

    // "" / source / source · time (age ago).
    static QString sourceText(
        const QString &source, const std::optional<QDateTime> &at, const QDateTime &now);
    // A probe result's error message, when it holds one.
    static std::optional<QString> errorMessageOf(const QJsonObject &result);

Q_SIGNALS:
    void changed();
    void fieldsChanged();

private:
    QVariantList hostRows(const QStringList &hosts, bool needle) const;
    static bool anyProbePending();
    void setBusy(bool busy);
    void setNeedleBusy(bool busy);

    QString m_serverText;
    QString m_appIdText;
    QString m_needleUrlText;
    QString m_tunnelVersion;
    bool m_shown = true;
    bool m_busy = false;
    bool m_needleBusy = false;
    QSet<QString> m_urlsUnderTest;
    QTimer m_repaintTimer;
    QPointer<VpnModel> m_vpn;
    QPointer<PrefsStore> m_prefs;
};
