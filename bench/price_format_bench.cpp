// Plan prices as the plan cards format them, against Qt's own currency text
// of the same amount (the baseline of the same run).
#include "core/app_values.h"
#include "core/locale_model.h"
#include "store/plan.h"

#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

namespace {
// A mix of shapes: a whole number, one above a thousand, some with three decimals, and 0.1 + 0.2,
// which is slightly over 0.3 in binary.
const double kAmounts[] = { 19.9, 12.001, 298, 0.1 + 0.2, 1234.5, 49.899 };

void BM_QLocaleCurrency(benchmark::State &state)
{
    const QLocale locale(QStringLiteral("en"));
    std::size_t i = 0;
    for (auto _ : state) {
        // The index cycles through the six amounts, so the seventh iteration formats 19.9 again.
        // The locale is built outside the loop and not timed.
        QString text = locale.toCurrencyString(kAmounts[i++ % std::size(kAmounts)], QStringLiteral("¥"), 2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_QLocaleCurrency);

void BM_FormatPlanPrice(benchmark::State &state)
{
    const Plan plan;
    std::size_t i = 0;
    for (auto _ : state) {
        QString text = formatPlanPrice(plan, kAmounts[i++ % std::size(kAmounts)]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatPlanPrice);

// Calls formatCurrency() directly with a code, so no Plan is involved.
void BM_FormatUnknownCode(benchmark::State &state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        QString text = formatCurrency(kAmounts[i++ % std::size(kAmounts)], QStringLiteral("usdt"));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatUnknownCode);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so the app's formatting uses the same language as the QLocale
    // baseline.
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
