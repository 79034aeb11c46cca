#pragma once

#include <QString>
#include <QStringList>

class VpnModel;

// The remote "internet_test_status" as the connection controller reads it:
// which hosts prove the internet is reachable through the tunnel, whether
// the check runs at all and what to do when it fails. Process-wide, replaced
// at every apply of the remote configuration.
class InternetTestConfig
{
public:
    // Each entry is the full URL of one probe, in the configured order.
    static QStringList testHosts();
    static bool internetTestEnabled();
    static bool disconnectOnTestFailure();
    // "on_fail_action" as configured ("" when absent).
    static QString internetTestFailAction();

    // Reads "internet_test_status" (default "{}") from the remote
    // configuration. Text that is not a JSON object changes nothing; a
    // "domains" entry that is not a text stops the read there, keeping what
    // was set before it.
    // Then hands the split rules to a tunnel that is down.
    static void applyInternetTestConfig();
    static void pushRulesWhileDown(VpnModel &vpn);
    // The same for a given text (tests and applyInternetTestConfig()).
    static void applyText(const QString &text);

    // Joins the remote-configuration apply chain (once per process).
    static void install();

    static void resetForTests();
};
