// Renders the in-app web page over the fake service's start page, in both
// brands and languages, with the address bar at rest and while editing:
//   xvfb-run -a <build>/tools/korvinet-web-gallery [out-dir]
#include "api/api_host_state.h"
#include "content/pages/content_pages.h"
#include "content/pages/web_page_state.h"
#include "platform/router.h"
#include "platform/web_engine_sandbox.h"
#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/fake_service.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

// Keeps the statically linked QML module in the binary so that its import resolves at run time.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

int main(int argc, char **argv)
{
    // Must come before the engine starts, since Chromium refuses to run as root with its sandbox
    // on.
    if (disableWebEngineSandboxForRoot())
        std::printf("running as root: the web view's sandbox is off\n");
    // Qt requires this call before the application object is constructed, because it sets up
    // OpenGL context sharing.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    const QString out = prepareGallery(argc, argv);
    FakeService fake;
    FakeHost *host = fake.addHost();
    activeHosts() = { host->httpBase() };
    setCurrentHost(host->httpBase());
    // The page address travels inside the route's own query, giving `/webPage?initUrl=<host
    // base>/web/start`. FullyEncoded percent-encodes spaces and non-ASCII characters, so the route
    // stays a plain encoded string.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("initUrl"), host->httpBase() + QStringLiteral("/web/start"));
    const QString location = QStringLiteral("/webPage?") + query.toString(QUrl::FullyEncoded);
    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &, const QString &prefix) {
              // The web page loads asynchronously, so the callback waits before the picture of the
              // address bar at rest.
              bool ok = route_gallery::render(prefix + QStringLiteral("web_page.png"), { location },
                  &addContentPages, [](Router &) { route_gallery::settle(1500); });
              ok &= route_gallery::render(prefix + QStringLiteral("web_page_editing.png"), { location },
                  &addContentPages, [](Router &router) {
                      route_gallery::settle(1500);
                      // Focus is set through the page state once the content has settled, so no
                      // input event is needed. If the top entry holds another state type, the cast
                      // gives null and the bar stays as it was.
                      if (auto *page = qobject_cast<WebPageState *>(router.topEntry()->state()))
                          page->setFocused(true);
                  });
              return ok;
          });
    // One failed render in any pass is meant to reach the caller as exit code 1.
    return ok ? 0 : 1;
}
