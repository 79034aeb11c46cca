// Renders the top-sites directory from the fake service (featured tiles, a
// category's rows, bookmarks in edit mode) in both brands and languages:
//   xvfb-run -a <build>/tools/korvinet-sites-gallery [out-dir]
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "content/pages/bookmarks_page_state.h"
#include "content/pages/content_pages.h"
#include "content/pages/top_sites_panel_state.h"
#include "content/top_sites.h"
#include "platform/router.h"
#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/fake_service.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The import references the plugin's static registration. Without it a static build can link
// without the QML module, and its import then fails at run time.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {

// Depth-first search, parent before children, so the first match in that order wins. It walks
// childItems(), the visual tree, because items made by a Repeater or Loader need not be QObject
// children, where findChild() would look. A null item comes straight back as null.
QQuickItem *findVisualItem(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisualItem(child, name))
            return found;
    return nullptr;
}

// Windows that are not QQuickWindow are skipped. The result is null when no window holds the name,
// so callers must test it.
QQuickItem *onScreen(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            if (QQuickItem *item = findVisualItem(quick->contentItem(), name))
                return item;
    return nullptr;
}

// An empty `before` tests false, so the default leaves the page as it loaded. Otherwise it runs
// after the settle, when there are items to find and change.
bool render(const QString &path, const std::function<void(Router &)> &before = {})
{
    return route_gallery::render(
        path, { QStringLiteral("/topSites") }, &addContentPages, [before](Router &router) {
            route_gallery::settle(800); // the directory and the logos arrive
            if (before)
                before(router);
        });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = prepareGallery(argc, argv);
    FakeService fake;
    FakeHost *host = fake.addHost();
    activeHosts() = { host->httpBase() };
    setCurrentHost(host->httpBase());
    ConfigConsts::set(QStringLiteral("bookmark_default"),
        QStringLiteral(
            R"([{"title":"News","link":"https://news.example"},{"title":"Mail","link":"https://mail.example"},)"
            R"({"title":"Slow","link":"https://slow.example"}])"));
    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &, const QString &prefix) {
              // Both singletons outlive a pass, so they are reset before each brand and language
              // instead of carrying over state from the previous one.
              ApiService::instance().clearFetchTimes();
              TopSites::instance().resetForTests();
              bool ok = true;
              // `&=` does not short-circuit: if this render fails, the next still runs, ok stays
              // false and the exit code is 1.
              ok &= render(prefix + QStringLiteral("top_sites_featured.png"));
              ok &= render(prefix + QStringLiteral("top_sites_tools.png"), [](Router &router) {
                  if (auto *panel = qobject_cast<TopSitesPanelState *>(router.topEntry()->state()))
                      panel->selectCategory(QStringLiteral("tools"));
                  // The bookmarks state is reached through the item's `pageState` property. A
                  // missing item or a property of another type gives null, and the edit toggle is
                  // skipped.
                  if (QQuickItem *section = onScreen(QStringLiteral("bookmarksSection")))
                      if (auto *bookmarks = section->property("pageState").value<BookmarksPageState *>())
                          bookmarks->toggleEdit();
              });
              return ok;
          });
    return ok ? 0 : 1;
}
