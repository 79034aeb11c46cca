/*
 * Runs a series of DNS queries and turns their latencies into table rows and summary figures. A
 * run goes from start through the coroutine, which clears the old results, collects one time per
 * query and hands the list over for the statistics. Lost queries travel as infinity until they are
 * filtered out at the end. The view follows through a single change signal, and texts are
 * translated on reading, with the message held as a key.
 */
#include "shell/controls/dns_test_panel_state.h"

#include "connection/network_checks.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

DnsTestPanelState::DnsTestPanelState(QObject *parent)
    : QObject(parent)
    , m_query(buildDnsTestQuery())
{
    // A language change alters no stored state, so the signal is passed on to make bindings read
    // the translated texts again.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &DnsTestPanelState::changed);
}

QString DnsTestPanelState::titleText() const
{
    return translated(QStringLiteral("dns_fast_test_title"));
}

QString DnsTestPanelState::messageText() const
{
    return translated(m_message);
}

QString DnsTestPanelState::resultHeading() const
{
    return translated(QStringLiteral("dns_fast_test_result"));
}

QString DnsTestPanelState::metricHeading() const
{
    return translated(QStringLiteral("dns_fast_test_metric"));
}

QString DnsTestPanelState::valueHeading() const
{
    return translated(QStringLiteral("dns_fast_test_value"));
}

QString DnsTestPanelState::buttonText() const
{
    return translated(QStringLiteral("dns_fast_test_btn"));
}

QVariantList DnsTestPanelState::rows() const
{
    // The figures may still be those of an earlier run, so they are hidden until a run has
    // produced results.
    if (!m_hasResults)
        return {};
    auto row = [](const QString &key, const QString &value) {
        return QVariantMap { { QStringLiteral("label"), translated(key) },
            { QStringLiteral("value"), value } };
    };
    return {
        row(QStringLiteral("dns_fast_test_attempts"), QString::number(kQueries)),
        row(QStringLiteral("dns_fast_test_successful"), QString::number(m_results.size())),
        row(QStringLiteral("dns_fast_test_fastest"), QString::number(m_fastest, 'f', 2)),
        row(QStringLiteral("dns_fast_test_slowest"), QString::number(m_slowest, 'f', 2)),
        row(QStringLiteral("dns_fast_test_average"), QString::number(m_average, 'f', 2)),
    };
}

bool DnsTestPanelState::isTablet() const
{
    return AppValues::deviceContext().isTablet.value_or(false);
}

void DnsTestPanelState::start()
{
    // A second press while a run goes on would mix two runs in one table.
    if (m_running)
        return;
    // The coroutine runs up to its first wait within this call, so the running flag is already set
    // when start returns.
    spawnGuarded(runDnsTest());
}

void DnsTestPanelState::beginRun()
{
    m_running = true;
    m_message = QStringLiteral("dns_fast_test_running_msg");
    m_hasResults = false;
    m_results.clear();
    Q_EMIT changed();
}

void DnsTestPanelState::finishRun(QList<double> times)
{
    // For 12, 20, infinity, 16 and 24 four times remain: fastest 12, slowest 24, average 72 / 4 =
    // 18. An infinity left in would spoil the slowest and the average.
    times.removeIf([](double t) { return std::isinf(t); });
    m_results = times;
    m_running = false;
    // min_element must not be dereferenced on an empty list, and the average would divide by zero,
    // so a run without answers only changes the message.
    if (!times.isEmpty()) {
        m_fastest = *std::min_element(times.begin(), times.end());
        m_slowest = *std::max_element(times.begin(), times.end());
        m_average = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
        m_hasResults = true;
    } else {
        m_message = QStringLiteral("dns_fast_test_timeout");
    }
    Q_EMIT changed();
}

QCoro::Task<> DnsTestPanelState::runDnsTest()
{
    // The panel can be destroyed during either wait below, so the guard is checked after each one
    // before a member is touched.
    const ResumeGuard self(this);
    beginRun();
    QList<double> times;
    const DnsResolver resolver = dnsTestResolver();
    for (int i = 0; i < kQueries; ++i) {
        // Named first: this compiler may destroy a temporary argument of a
        // co_await expression twice.
        QCoro::Task<std::optional<double>> query = dnsQueryLatency(m_query, resolver, m_timing.queryTimeout);
        const std::optional<double> latency = co_await std::move(query);
        if (!self)
            co_return;
        times << latency.value_or(std::numeric_limits<double>::infinity());
        // The pause also follows the last query. With the default timing, five timeouts take about
        // 5 × (3000 + 1000) ms, or 20 seconds, before the results appear.
        co_await QCoro::sleepFor(m_timing.pause);
        if (!self)
            co_return;
    }
    finishRun(times);
}
