// One gift poster export: the grab of the poster plus its PNG encoding,
// against encoding an image of the same size alone (the baseline of the
// same run), and the grab alone, which is the part on the UI thread. Run it
// with QT_QPA_PLATFORM=offscreen (or under Xvfb).
#include "core/store_credit.h"
#include "share/pages/gift_card_page_state.h"
#include "share/poster_image_export.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// Members are destroyed in reverse order, so the window goes before the engine. The two plain
// pointers are not deleted here; the state belongs to the page through the parent set in main().
struct Poster
{
    QQmlEngine engine;
    QQuickWindow window;
    GiftCardPageState *state = nullptr;
    QQuickItem *page = nullptr;
};
// Benchmark functions receive only their State, so the poster reaches them through this pointer,
// which is valid only while main() runs the benchmarks.
Poster *g_poster = nullptr;

// Runs a task to its end by handling events on the calling thread. The outer optional marks
// completion, not success: a task that returns an empty optional still ends the loop, while one
// that never completes keeps it turning.
template <class T> T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // local that lives until the task is done.
    auto runner = [&]() -> QCoro::Task<> { result = co_await std::move(task); };
    QCoro::Task<> running = runner();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return *result;
}

QImage sameSizeImage()
{
    QQuickItem *capture = g_poster->state->captureItem();
    QImage image(
        QSize(qRound(capture->width()), qRound(capture->height())), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled. One flat colour compresses
    // more easily than a drawn poster.
    image.fill(QColor(0x31, 0x3F, 0x53));
    return image;
}

void BM_EncodeSameSizeImage(benchmark::State &state)
{
    const QImage image = sameSizeImage();
    for (auto _ : state) {
        std::optional<QByteArray> bytes = wait(PosterImageMixin::encodePng(image));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeSameSizeImage)->Unit(benchmark::kMillisecond);

void BM_GrabPoster(benchmark::State &state)
{
    for (auto _ : state) {
        std::optional<QImage> image = wait(PosterImageMixin::grabPoster(g_poster->state->captureItem()));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_GrabPoster)->Unit(benchmark::kMillisecond);

void BM_GrabAndEncodePoster(benchmark::State &state)
{
    for (auto _ : state) {
        std::optional<QByteArray> bytes
            = wait(PosterImageMixin::getRenderedImage(g_poster->state->captureItem()));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_GrabAndEncodePoster)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    auto poster = std::make_unique<Poster>();
    poster->engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    poster->window.resize(420, 900);
    poster->window.show();
    const StoreCredit card
        = StoreCredit::fromJson(QJsonObject { { QStringLiteral("number"), QStringLiteral("BENCH42") },
            { QStringLiteral("state"), QStringLiteral("enable") } });
    // The state is created without a parent because its owner, the page, does not exist yet. It is
    // passed as an initial property so that the page's bindings find it when first evaluated.
    poster->state = new GiftCardPageState(GiftCodeArgs { card, {}, {} }, nullptr, nullptr);
    QQmlComponent component(&poster->engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/GiftCardPage.qml")));
    QObject *object = component.createWithInitialProperties(
        { { QStringLiteral("pageState"), QVariant::fromValue(poster->state) } });
    poster->page = qobject_cast<QQuickItem *>(object);
    // Null if the component failed to load or its root is not an item.
    if (!poster->page) {
        qWarning() << component.errorString();
        return 1;
    }
    // A created item has no visual parent, and without one it would not be part of the window's
    // scene.
    poster->page->setParentItem(poster->window.contentItem());
    poster->page->setSize(QSizeF(420, 900));
    poster->state->setParent(poster->page);
    // Up to 20 rounds of about 10 ms let pending layout and drawing events run before the first
    // grab.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    g_poster = poster.get();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    g_poster = nullptr;
    return 0;
}
