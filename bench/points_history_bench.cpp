// The points history as the page shows it: normalising, sorting and
// building the row texts of 5,000 entries, against parsing the same reply
// JSON alone (the baseline of the same run).
#include "core/locale_model.h"
#include "share/points_history.h"
#include "tests/fake_service/share_store.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {
// The static keeps one generated body for all three benchmarks. Each fetches it before its loop,
// so generating the 5,000 entries is not timed.
QByteArray replyBody()
{
    static const QByteArray body = QJsonDocument(
        QJsonObject { { QStringLiteral("points_histories"), FakeShareStore::generatedHistory(5000) } })
                                       .toJson(QJsonDocument::Compact);
    return body;
}

void BM_ParseReplyOnly(benchmark::State &state)
{
    const QByteArray body = replyBody();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_ParseReplyOnly)->Unit(benchmark::kMillisecond);

// Parsing is repeated inside the loop, so the cost of normalising and sorting is this time less
// that of BM_ParseReplyOnly.
void BM_ParseNormaliseAndSort(benchmark::State &state)
{
    const QByteArray body = replyBody();
    for (auto _ : state) {
        QList<HistoryEntry> entries = historyEntriesOf(QJsonDocument::fromJson(body).object());
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ParseNormaliseAndSort)->Unit(benchmark::kMillisecond);

void BM_ParseNormaliseSortAndRows(benchmark::State &state)
{
    const QByteArray body = replyBody();
    // The reference is taken before the loop, which keeps any first-use cost of instance() out of
    // the timing.
    const LocaleModel &locale = LocaleModel::instance();
    for (auto _ : state) {
        const QJsonObject data = QJsonDocument::fromJson(body).object();
        // The list is const, so the range loop below reads it without detaching a copy. The time
        // this benchmark adds over BM_ParseNormaliseAndSort is that of building the rows.
        const QList<HistoryEntry> entries = historyEntriesOf(data);
        QList<HistoryRow> rows;
        rows.reserve(entries.size());
        for (const HistoryEntry &entry : entries)
            rows.append(historyRow(entry, locale));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ParseNormaliseSortAndRows)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // Declared first, the application object outlives every benchmark run.
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
