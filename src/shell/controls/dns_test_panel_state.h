#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <chrono>

// The state of the DNS speed test: five queries to the resolver, one after
// another with a pause after each, and the answer times of those answered.
// Lives as long as the page that shows it.
class DnsTestPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(QString resultHeading READ resultHeading NOTIFY changed)
    Q_PROPERTY(QString metricHeading READ metricHeading NOTIFY changed)
    Q_PROPERTY(QString valueHeading READ valueHeading NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    // The table rows, each {label, value}, translated.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool tablet READ isTablet CONSTANT)

public:
    static constexpr int kQueries = 5;
    struct Timing
    {
        std::chrono::milliseconds queryTimeout { 3000 };
        std::chrono::milliseconds pause { 1000 };
    };

    explicit DnsTestPanelState(QObject *parent = nullptr);

    QString message() const { return m_message; }
    bool hasResults() const { return m_hasResults; }
    bool running() const { return m_running; }
    const QList<double> &results() const { return m_results; }
    double fastest() const { return m_fastest; }
    double slowest() const { return m_slowest; }
    double average() const { return m_average; }
    const QByteArray &query() const { return m_query; }

    QString titleText() const;
    QString messageText() const;
    QString resultHeading() const;
    QString metricHeading() const;
    QString valueHeading() const;
    QString buttonText() const;
    QVariantList rows() const;
    bool isTablet() const;

    // The button: starts a run unless one is running.
    Q_INVOKABLE void start();
    QCoro::Task<> runDnsTest();
    // The two ends of a run: the table cleared and the running text shown;
    // the answer times taken (infinite ones are the lost queries).
    void beginRun();
    void finishRun(QList<double> times);

    void setTiming(const Timing &timing) { m_timing = timing; }

Q_SIGNALS:
    void changed();

private:
    Timing m_timing;
    QByteArray m_query;
    QString m_message = QStringLiteral("dns_fast_test_msg");
    bool m_hasResults = false;
    bool m_running = false;
    QList<double> m_results;
    double m_fastest = 0;
    double m_slowest = 0;
    double m_average = 0;
};
