// Renders the ads in both brands and both languages: a full-screen, a
// dialog and a floating popup with their count-downs, and an image and a
// text banner, with ads and pictures from a fake host on loopback:
//   xvfb-run -a <build>/tools/korvinet-ad-gallery [out-dir]
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "content/pages/ad_popups.h"
#include "content/pages/ad_view_state.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "shell/controls/network_image_cache.h"
#include "tests/fake_service/fake_service.h"
#include "tools/gallery/gallery_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <cstdio>
#include <functional>

// Loads ads from a local fake host and takes a picture of each kind in a small window of its own.
// For each language the ads are loaded afresh and given time to fetch their images; render then
// builds the window, lets a hook show a popup or fill the banner, and grabs the result.
// AdService's rotation is shared by the pictures of a pass, so the skip counts depend on the reset
// at its start.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
// Keeps the event loop turning for at least the given time, so timers, animations and network
// replies go on; a plain sleep would stop them. The clock is checked between slices of about 10
// ms.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A page-like background with a banner slot at the bottom and the ad
// overlay above everything.
const QByteArray kWindow = R"qml(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet
ApplicationWindow {
 width: 420; height: 720; visible: true
 Material.theme: AppTheme.darkControls ? Material.Dark : Material.Light
 Material.accent: AppTheme.accentColor
 font.family: AppTheme.fontFamily
 BrandBackground { anchors.fill: parent }
 Text {
  anchors.centerIn: parent
  text: "KORVinet"
  color: AppTheme.textColor
  font.pixelSize: 28
 }
 AdView {
  objectName: "galleryBanner"
  anchors.bottom: parent.bottom
  width: parent.width
 }
 AdPopupLayer { anchors.fill: parent }
}
)qml";

// Each picture gets a new engine and window. The first wait lets the window appear before the hook
// runs, the second lets the ad come up before the grab.
bool render(const QString &path, const std::function<void(QQuickWindow &)> &setUp)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    settle(150);
    setUp(*window);
    settle(1200);
    const bool ok = window->grabWindow().save(path);
    // The overlay is a singleton that outlives this window, so it is emptied here or the next
    // picture would start with this ad.
    AdOverlay::instance().clearForTests();
    settle(50);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Shows the placement's ad after moving its rotation past `skip` shows.
void showPopup(const QString &placement, int skip = 0)
{
    for (int i = 0; i < skip; ++i) {
        AdService::claimAdSlot(placement);
        AdService::releaseAdSlot(placement);
    }
    QCoro::waitFor(showAdForPlacement(placement));
}

// Moves the rotation on like showPopup, then hands the pick straight to the banner. Without a pick
// the banner is left as it is, and the picture is still written.
void showBanner(QQuickWindow &window, const QString &placement, int skip)
{
    for (int i = 0; i < skip; ++i) {
        AdService::claimAdSlot(placement);
        AdService::releaseAdSlot(placement);
    }
    auto *banner = window.findChild<QQuickItem *>(QStringLiteral("galleryBanner"));
    const std::optional<AdPick> pick = AdService::pickAd(placement);
    if (banner && pick)
        banner->property("viewState").value<AdViewState *>()->setPick(*pick);
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = prepareGallery(argc, argv);
    FakeService fake;
    FakeHost *host = fake.addHost();
    // The host must be in place before loadAds asks for the ads.
    activeHosts() = { host->httpBase() };
    setCurrentHost(host->httpBase());
    Router router { Router::Options {} };
    router.setMounted(true);
    rootNavigatorKey().bind(&router, router.rootNavigator());

    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &lang, const QString &prefix) {
              // The skip counts below assume a rotation that starts from the beginning, so the
              // state of the previous pass is dropped before loading.
              AdService::resetForTests();
              ApiService::instance().clearFetchTimes();
              QCoro::waitFor(AdService::loadAds(std::chrono::seconds(5), lang));
              settle(800); // the pictures reach the cache
              bool ok = true;
              ok &= render(prefix + QStringLiteral("ad_fullscreen.png"),
                  [](QQuickWindow &) { showPopup(QStringLiteral("wakeup"), 1); });
              ok &= render(prefix + QStringLiteral("ad_dialog.png"),
                  [](QQuickWindow &) { showPopup(QStringLiteral("launch")); });
              ok &= render(prefix + QStringLiteral("ad_float.png"),
                  [](QQuickWindow &) { showPopup(QStringLiteral("connect"), 2); });
              ok &= render(prefix + QStringLiteral("ad_banner_image.png"),
                  [](QQuickWindow &w) { showBanner(w, QStringLiteral("home_footer"), 0); });
              ok &= render(prefix + QStringLiteral("ad_banner_text.png"),
                  [](QQuickWindow &w) { showBanner(w, QStringLiteral("home_footer"), 2); });
              return ok;
          });
    // The key holds the address of a local router, so it is unbound before that router is
    // destroyed.
    rootNavigatorKey().unbind(&router);
    return ok ? 0 : 1;
}
