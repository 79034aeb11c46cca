// Cost of merging the remote configuration's "hub_domains" into the saved
// host list (work done on the UI thread after every apply): the merge as it
// was, with a linear scan per host, against the current hashed merge.
#include "api/api_host_state.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {
// The merge as it was: a list scan for every host, and a sort that looks
// both probe records up at every comparison.
bool baselineMerge(const QString &text, QStringList &list, bool sort)
{
    if (text.isEmpty())
        return false;
    QStringList merged;
    for (const QString &part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!merged.contains(part))
            merged << part;
    for (const QString &entry : list)
        if (!merged.contains(entry))
            merged << entry;
    const QSet<QString> before(list.begin(), list.end());
    const QSet<QString> after(merged.begin(), merged.end());
    if (before == after)
        return false;
    if (sort)
        std::stable_sort(merged.begin(), merged.end(),
            [](const QString &a, const QString &b) { return compareProbes(a, b) < 0; });
    list = merged;
    return true;
}

struct Hubs
{
    QString text;
    QStringList saved;
};

// `count` new hosts, a tenth of them probed (answered, pending or failed),
// over ten saved hosts that the text names again at its end.
Hubs hubsOf(int count)
{
    resetApiHostStateForTests();
    const QDateTime start = QDateTime::currentDateTimeUtc();
    Hubs hubs;
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        const QString host = QStringLiteral("https://h%1.example.invalid").arg(i);
        parts << host;
        if (i % 10 == 0)
            probeResults().set(host, ProbeRecord { start, (i * 7919) % 3000, (i / 10) % 3 - 1, "http" });
    }
    for (int i = 0; i < 10; ++i)
        hubs.saved << QStringLiteral("https://saved%1.example.invalid").arg(i);
    parts << hubs.saved;
    hubs.text = parts.join(QLatin1Char('|'));
    return hubs;
}

template <bool (*Merge)(const QString &, QStringList &, bool)> void BM_MergeHubs(benchmark::State &state)
{
    const Hubs hubs = hubsOf(int(state.range(0)));
    for (auto _ : state) {
        QStringList list = hubs.saved;
        const bool changed = Merge(hubs.text, list, true);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(BM_MergeHubs<baselineMerge>)
    ->Name("Baseline")
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeHubs<mergeHubText>)->Name("Hashed")->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
