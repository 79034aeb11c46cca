#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>

class QTimer;

struct BringUpOptions
{
    // No overlay and no result dialogs.
    bool silent = false;
    // true: mode "host_get"; false: "brain_reset", which also resets the app id.
    bool hostGet = true;
    // An extra paragraph for the failure dialog.
    QString note;
};

// Connects the client to its service when no API host is ready: a busy
// overlay, server discovery, and after a found host one reload of what
// depends on the server, with a result dialog; when every host fails, the
// host-failure dialog, which can start a network repair. One bring-up runs
// at a time.
class NetworkBringUp
{
public:
    // Every wait of the bring-up; tests shorten them.
    struct Timing
    {
        int connectivityChecks = 10;
        std::chrono::milliseconds connectivityPause { 2000 };
        int contextPolls = 60;
        std::chrono::milliseconds contextPoll { 500 };
        std::chrono::milliseconds consentDelay { 1000 };
        std::chrono::milliseconds retryInterval { 60'000 };
    };
    static Timing &timing();

    // Completes when the discovery run ends (the reload may still run).
    static QCoro::Task<> bringUpNetwork(BringUpOptions options = {});
    static bool running();

    // The failure handling for a list of failure maps.
    static QCoro::Task<> onHostListResult(
        QList<QJsonObject> errors, QString note = {}, bool waitForNetwork = false);
    // The host-failure dialog's paragraphs and whether it offers the repair.
    struct FailureDialog
    {
        QStringList paragraphs;
        bool offerRepair = false;
    };
    // Helper mode: the tunnel helper carries the tunnel (usesTunnelHelper).
    static FailureDialog hostFailureContent(
        const QList<QJsonObject> &errors, const QString &note, bool helperMode);
    // A failure's raw error is the HTTP client's or a TCP connect, send or
    // socket failure.
    static bool isNetworkFailure(const QJsonValue &raw);

    static QCoro::Task<bool> waitForConnectivity();
    static bool hasConnectivity();

    // (Re)starts the retry timer held in `slot`: every retry interval a
    // silent bring-up while no host is ready; it stops itself once one is.
    static void bringUpRetryTimer(QTimer &slot);
    // The periodic domain check, skipped within "domain_check_period"
    // minutes of the last discovery run.
    static void checkHosts();

    static bool isPrivacyPolicyAgreed();
    // The consent dialog; true when the user agreed.
    static QCoro::Task<bool> showConsentDialog();

    static void resetForTests();
};
