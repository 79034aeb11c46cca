// Cost of reading the hosts out of one fallback page: a page of a few hosts
// and pages of 50,000 and 150,000 hosts (about 1.45 MB, under the page cap).
#include "api/fallback_pages.h"
#include "tests/fake_service/fallback_page_maker.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {
QString pageOfHosts(int count)
{
    QStringList hosts;
    hosts.reserve(count);
    for (int i = 0; i < count; ++i)
        hosts << QStringLiteral("https://h%1.example").arg(i);
    return FallbackPageMaker::pageWithBlocks({ hosts });
}

void BM_HostsOfPage(benchmark::State &state)
{
    const QString page = pageOfHosts(int(state.range(0)));
    for (auto _ : state) {
        QStringList hosts = FallbackPages::hostsOfPage(page);
        benchmark::DoNotOptimize(hosts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
} // namespace

BENCHMARK(BM_HostsOfPage)->Arg(5)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
