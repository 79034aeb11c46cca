// Cost of reading the text out of server HTML (tour texts, titles, FAQ
// answers, fallback-page blocks): ordinary markup, markup full of comments,
// and raw-text elements, per byte of input.
#include "api/html_text_content.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {
// Only whole units are appended, so no tag or entity is cut at the end, and the result can pass
// `size` by up to one unit less a character. The unit must not be empty, or the loop would not
// end.
QString repeatedTo(const QString &unit, qsizetype size)
{
    QString out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

const QString kArticle = QStringLiteral(
    "<div class=\"alert alert-info\"><h2>Plans &amp; prices</h2><p>Fast servers in 40 countries "
    "&mdash; <a href=\"https://example.invalid/x?a=1&b=2\" title='more'>read more</a>&nbsp;&#x2192;</p>"
    "<ul><li>One</li><li>Two &lt;three&gt;</li></ul><br/></div>\n");
// The odd comment forms: an empty one, one closed by `--!>`, and a doctype, a processing
// instruction and an end tag starting with a space.
const QString kComments = QStringLiteral(
    "<!-- a note --><p>text</p><!----><!-- - -- --!><!DOCTYPE html><?php x ?></ bogus>&copy;\n");
// Tags inside style and script are plain text in HTML, while title and textarea still decode
// entities such as `&amp;`.
const QString kRawText = QStringLiteral(
    "<style>p > a { color: red } /* <b> */</style><script>if (a < b && c) x = '</div>';</script>"
    "<title>A &amp; B</title><textarea><p>&lt;</textarea>\n");

void run(benchmark::State &state, const QString &unit)
{
    const QString html = repeatedTo(unit, state.range(0));
    for (auto _ : state) {
        QString text = htmlTextContent(html);
        benchmark::DoNotOptimize(text);
    }
    // size() counts UTF-16 units of two bytes, so 65,536 units count as 131,072 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size() * 2);
}

void BM_Article(benchmark::State &state)
{
    run(state, kArticle);
}
void BM_Comments(benchmark::State &state)
{
    run(state, kComments);
}
void BM_RawText(benchmark::State &state)
{
    run(state, kRawText);
}
} // namespace

BENCHMARK(BM_Article)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Comments)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawText)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
