#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>

// A reachability-test host on 127.0.0.1: answers every HTTP request with a
// fixed status after an adjustable delay, or holds it unanswered. Any status
// counts as an answer for the client's internet check.
class InternetTestHost : public QObject
{
    Q_OBJECT
public:
    explicit InternetTestHost(QObject *parent = nullptr);

    bool start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString &path = QStringLiteral("/generate_204")) const;

    void setStatus(int status) { m_status = status; }
    void setDelayMs(int ms) { m_delayMs = ms; }
    // Accept connections but never answer.
    void setSilent(bool silent) { m_silent = silent; }

    // One listening host per loopback "http" URL in the "domains" of an
    // "internet_test_status" text, on that URL's port (the executable serves
    // the hosts its own configuration names). Entries it cannot serve are skipped.
    static QList<InternetTestHost *> startForConfig(const QString &internetTestStatus, QObject *parent);

    int hits() const { return int(m_requestLines.size()); }
    // The request line of every request, e.g. "GET /generate_204 HTTP/1.1".
    QStringList requestLines() const { return m_requestLines; }

private:
    void onNewConnection();
    QTcpServer m_server;
    int m_status = 204;
    int m_delayMs = 0;
    bool m_silent = false;
    QStringList m_requestLines;
};
