#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

// Last probe of one host. "status": 1 answered, 0 pending or unknown, -1 failed.
struct ProbeRecord
{
    QDateTime start;
    qint64 duration = 0; // ms from start to answer; 0 until answered
    int status = 0;
    QString protocol; // "korv" for a TCP host, else "http"
};

// The probe records of every host, in order of first probe.
class ProbeResults
{
public:
    void set(const QString &host, const ProbeRecord &record);
    std::optional<ProbeRecord> value(const QString &host) const;
    bool contains(const QString &host) const { return m_records.contains(host); }
    const QStringList &hosts() const { return m_order; }
    void clear();

private:
    QStringList m_order;
    QHash<QString, ProbeRecord> m_records;
};

// Process-wide state of the API host in use, the host lists and the probes.
// Everything here lives on the event loop.
QString currentApiHost();
QString apiFlavour();
bool appContextReady();
void setAppContextReady(bool ready);
// Runs the callback once, the next time the app context is set ready (at
// once when it is ready now). Waiters are forgotten when the process ends.
void whenAppContextReady(std::function<void()> callback);
bool hostInList();
void setHostInList(bool inList);
bool preferTcpHosts();
void setPreferTcpHosts(bool prefer);

QStringList &savedHosts();
QStringList &activeHosts();
QStringList &needleUrls();
QStringList &activeNeedleUrls();
ProbeResults &probeResults();
std::optional<QString> &webContentHost();

// Built-in candidate lists (from the built-in configuration).
QHash<QString, QStringList> channelDefaultHubs();
QStringList defaultHubHosts();
QStringList defaultNeedleUrls();

// "" and http(s) hosts carry the configured API version; every other host
// speaks the TCP protocol ("korv").
QString protocolOfHost(const QString &host);
QString protocolOfHost();
void setCurrentHost(const QString &host);
// `apiFlavour` again from the current host (after the API version changed).
void recomputeApiFlavour();
void updateHostInList(const std::optional<QString> &host = std::nullopt);

int compareProbes(const QString &a, const QString &b);
QStringList &sortHostsByProbe(QStringList &hosts);
std::optional<QString> fastestHost();
std::optional<QString> fastestTcpHost();
std::optional<QString> bestHttpHost();

// Lays the hosts of a "|"-separated text over list: the text's hosts first,
// then the list's, each once; sorted by probe when asked. False, and the
// list untouched, when the text adds no host.
bool mergeHubText(const QString &text, QStringList &list, bool sortByProbe);
QCoro::Task<void> mergeConfigHubs();
QCoro::Task<void> loadHostLists();

// Tests: everything back to its start value.
void resetApiHostStateForTests();
