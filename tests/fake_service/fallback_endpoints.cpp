/*
 * Puts encrypted host lists on the first host of a service as web pages, at the paths
 * FakeService::needlePaths gives. The addresses are written into the page text straight away, so
 * every host must have been added before publishDefault runs.
 */
#include "tests/fake_service/fallback_endpoints.h"

#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"
#include "tests/fake_service/fallback_page_maker.h"

void FakeFallbackPages::serve(FakeHost *host, const QString &path, const QString &page)
{
    const QByteArray body = page.toUtf8();
    // The lambda owns a copy of the encoded bytes, so the page text need not outlive this call.
    // The false turns checkSign off.
    host->handle(
        path, [body](const FakeRequest &) { return FakeReply::text(body, 200, "text/html; charset=utf-8"); },
        FakeEndpointOptions { false });
}

void FakeFallbackPages::publishDefault(FakeService &service)
{
    if (service.hosts().isEmpty())
        return;
    QStringList all;
    QStringList others;
    for (const FakeHost *host : service.hosts()) {
        all << host->httpBase();
        if (host != service.hosts().first())
            others << host->httpBase();
    }
    all << service.hosts().first()->tcpBase();
    // A lone host has no others to name, so its own HTTP and TCP addresses are used.
    if (others.isEmpty())
        others = all;

    const QStringList paths = FakeService::needlePaths();
    FakeHost *pages = service.hosts().first();
    // The first address gets a block of its own and the rest share the second; with three hosts
    // each block names one. The calls below need at least five paths, in this order.
    serve(pages, paths.at(0), FallbackPageMaker::pageWithBlocks({ others.mid(0, 1), others.mid(1) }));
    serve(pages, paths.at(1), FallbackPageMaker::pageWithTagsAndEscapes(all));
    serve(pages, paths.at(2), FallbackPageMaker::pageWithoutBlock());
    serve(pages, paths.at(3), FallbackPageMaker::pageWithUndecryptableBlock());
    serve(pages, paths.at(4), FallbackPageMaker::pageWithUndecryptableBlock());
}
