#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class AdPlacementShower;
class Router;

// The start-up page: records the launch, finds a working API host, loads the
// start-up data, asks for privacy consent on the first start, opens the
// launch link, lets the router leave "/init" and removes stale settings.
class InitPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(int progressSteps READ progressSteps NOTIFY progressStepsChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressStepsChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressStepsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY appNameChanged)
    Q_PROPERTY(bool plainBackground READ plainBackground CONSTANT)

public:
    // Every wait of the page; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds requestTimeout { 5000 };
        std::chrono::milliseconds launchPoll { 500 };
        int launchPolls = 120;
        std::chrono::milliseconds deleteRetryPause { 1000 };
    };
    static Timing &timing();

    // The fixed list of setting keys that survive the prune at start.
    static const QStringList &knownSettingKeys();
    // Six steps fill the bar.
    static constexpr int kFullSteps = 6;

    explicit InitPageState(Router *router = nullptr, QObject *parent = nullptr);

    int progressSteps() const { return m_progressSteps; }
    qreal progress() const;
    QString progressText() const;
    QString errorText() const { return m_errorText.value_or(QString()); }
    QString appName() const;
    // The main brand draws its plain picture behind the page.
    bool plainBackground() const { return showsPlainPicture(); }
    // The same, before any page exists (start-up prepares the picture then).
    static bool showsPlainPicture();

    // Started by the view once its first frame is drawn (unless held).
    Q_INVOKABLE void start();
    // Starts once the window has drawn the page's first frame.
    Q_INVOKABLE void startAfterFrame(QQuickWindow *window);
    // Tests and previews: views made from now on do not start the work.
    static void setAutoStart(bool on);
    // The error that stopped loadInitData, shown on the page.
    void showError(const QString &text);

    QCoro::Task<> prepare();
    QCoro::Task<> loadInitData(std::optional<QList<QJsonObject>> initData = std::nullopt);
    QCoro::Task<> goNext(std::optional<QList<QJsonObject>> initData);
    void advanceProgress();

    // Deletes one setting unless it is a known key; true when it went.
    static bool pruneSettings(const QString &key);
    static QCoro::Task<> deleteLegacyCacheFile(QString file, int retries = 5);
    // "<app-support>/<appId>.json"; none when the app id is not a plain file name.
    static std::optional<QString> legacyCacheFilePath();
    static QCoro::Task<> sendLaunchEvents();

    // Whether a consent dialog is open now.
    bool consentDialogOpen() const { return m_consentOpen; }

Q_SIGNALS:
    void progressStepsChanged();
    void errorTextChanged();
    void appNameChanged();
    void consentGiven();
    void consentClosed();

private:
    QCoro::Task<> storedConfig();
    QCoro::Task<> discoverAtStart();
    QCoro::Task<> askConsent();
    QCoro::Task<> onPrivacyConsent(bool agreed);

    QPointer<Router> m_router;
    AdPlacementShower &m_ads;
    int m_progressSteps = 0;
    std::optional<QString> m_errorText;
    bool m_started = false;
    bool m_waitingForFrame = false;
    bool m_consentOpen = false;
};
