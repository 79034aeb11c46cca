// Renders the nodes page (user, administrator, masked), the region card on
// the home page and the routing mode page in both brands and languages:
//   xvfb-run -a <build>/tools/korvinet-connection-gallery [out-dir]
#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/config_consts.h"
#include "api/pages/needle_hosts_dialog_state.h"
#include "api/remote_config.h"
#include "app/app_graph.h"
#include "connection/node_model.h"
#include "connection/pages/connection_pages.h"
#include "connection/routing_modes.h"
#include "connection/vpn_model.h"
#include "core/user.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/shell_pages.h"
#include "shell/routes/open_route.h"
#include "shell/routes/route_table.h"
#include "tests/support/mounted_root_models.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// Takes the pictures of the node, home, routing and developer pages from models filled with
// made-up nodes. Main mounts the models once and then changes user, config and routing state
// between pictures, so each picture depends on the calls before it and settings are put back
// before the next pass. Route pages go through render; the developer panel has its own window and
// router in renderDeveloper, which can also scroll it and show a dialog on top. Small helpers
// reach into the window on screen by object name to click or scroll.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
// Fixes the page set to the connection pages. The hook runs with the router, and here it is used
// to click or scroll on the page.
bool render(
    const QString &path, const QStringList &locations, const std::function<void(Router &)> &before = {})
{
    return route_gallery::render(path, locations, &addConnectionPages, before);
}
using route_gallery::settle;

// Scrolls the named view of the window on screen to its end, so a picture
// shows what lies below the first screenful.
QQuickItem *findVisualItem(QQuickItem *item, const QString &name)
{
    // A null item ends the search through the same return as a match. The walk is depth-first over
    // childItems, the visual tree, which also reaches items whose QObject parent is something else
    // and which findChild would miss.
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisualItem(child, name))
            return found;
    return nullptr;
}

// Clicks the named button of the window on screen.
void clickButton(const QString &name)
{
    // Emits the button's clicked signal directly, with no mouse event, so position and focus play
    // no part. A window without the button is skipped.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (QQuickItem *button = quick ? findVisualItem(quick->contentItem(), name) : nullptr)
            QMetaObject::invokeMethod(button, "clicked");
    }
}

void scrollToEnd(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        QQuickItem *view = quick ? findVisualItem(quick->contentItem(), name) : nullptr;
        if (!view)
            continue;
        // The furthest scroll position is the content height less the visible height: 1100 of
        // content in a view of 720 gives 380. Content of 500 would give -220, which is raised to 0
        // so that a short page stays at the top.
        const qreal end = view->property("contentHeight").toReal() - view->height();
        view->setProperty("contentY", std::max<qreal>(0, end));
    }
}
const QByteArray kDeveloperWindow = R"qml(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet
ApplicationWindow {
 width: 420; height: 720; visible: true
 Material.theme: AppTheme.darkControls ? Material.Dark : Material.Light
 Material.accent: AppTheme.accentColor
 Material.primary: AppTheme.accentColor
 font.family: AppTheme.fontFamily
 BrandBackground { anchors.fill: parent }
 Flickable {
  objectName: "developerScroll"
  anchors.fill: parent
  anchors.margins: 16
  contentHeight: panel.implicitHeight
  clip: true
  DeveloperPage { id: panel; width: parent.width; pageState: DeveloperPageState {} }
 }
 RouterDialogLayer { objectName: "rootDialogs"; anchors.fill: parent }
}
)qml";

// The developer panel as the about page shows it, scrolled to `share` of its
// length (0 top, 1 end), with an optional dialog over it.
bool renderDeveloper(const QString &path, qreal share, const std::function<void()> &before = {})
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kDeveloperWindow);
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    RouteEnv env;
    // The routes see start-up as already finished, as nothing here runs it.
    env.startupCompleted = [] { return true; };
    addShellPages(env);
    Router::Options options;
    options.routes = appRoutes(env);
    Router router(options);
    // The dialog layer draws what the navigator holds, so it is connected before the router
    // starts.
    if (QObject *layer = window->findChild<QObject *>(QStringLiteral("rootDialogs")))
        layer->setProperty("navigator", QVariant::fromValue(router.rootNavigator()));
    router.setMounted(true);
    // Dialogs are shown through this global key and the dialog host, so both must point at the
    // local router before the hook runs.
    rootNavigatorKey().bind(&router, router.rootNavigator());
    DialogHost::setRouter(&router);
    router.start();
    settle(300);
    if (auto *view = window->findChild<QQuickItem *>(QStringLiteral("developerScroll"))) {
        // With a view 688 high (720 less two margins of 16) and 2000 of content, the end is 1312,
        // and a share of 0.45 scrolls to about 590.
        const qreal end = view->property("contentHeight").toReal() - view->height();
        view->setProperty("contentY", std::max<qreal>(0, end * share));
    }
    if (before)
        before();
    settle(600);
    const bool ok = window->grabWindow().save(path);
    // The dialog host outlives this router, so open dialogs are closed while the router is still
    // there, and both global references are dropped before it goes out of scope.
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
    settle(50);
    DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(&router);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void fillDeveloperValues()
{
    activeHosts()
        = QStringList { QStringLiteral("http://127.0.0.1:9401"), QStringLiteral("tcp://127.0.0.1:9402") };
    activeNeedleUrls() = QStringList { QStringLiteral("http://127.0.0.1:9451/notes.html") };
    // Counted back from now, so the probes look a few seconds old whenever the gallery runs.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-4);
    probeResults().set(activeHosts().at(0), ProbeRecord { start, 84, 1, QStringLiteral("http") });
    probeResults().set(activeHosts().at(1), ProbeRecord { start, 0, 0, QStringLiteral("korv") });
    // This address is not among the active hosts, so the panel has a result for a host outside
    // that list too.
    probeResults().set(
        QStringLiteral("http://127.0.0.1:9409"), ProbeRecord { start, 3012, -1, QStringLiteral("http") });
    AppValues::setInstallLinkParams({ { QStringLiteral("sc"), QStringLiteral("spring") } });
}

} // namespace

namespace {

struct Models
{
    UserModel users { nullptr, nullptr, nullptr };
    AccessModel access { nullptr };
    NodeModel nodes { nullptr, nullptr };
};

void addNode(
    NodeModel &nodes, const QString &type, const QString &region, const QString &name, bool disabled = false)
{
    // All the nodes share address, port and provider; type, region and name tell them apart.
    NodePtr node = Node::sharedFromJson(QJsonObject { { "ip", "127.0.0.1" }, { "port", "8443" },
        { "type", type }, { "id", name }, { "name", name }, { "provider", "lab" }, { "tls_mode", "tls13" } });
    // The flag on the node and the map it is filed in must agree: a disabled node goes to
    // disabledNodesByType, the others to nodesByType, both keyed by type and then region.
    node->disabled = disabled;
    node->totalMs = 84;
    node->delayMs = 31;
    (disabled ? nodes.disabledNodesByType : nodes.nodesByType)[type][region] << node;
}

// Builds a new user on each call, so signIn(users, false) after an administrator's picture also
// takes the admin role away.
void signIn(UserModel &users, bool admin)
{
    User user = User::fromReply(QJsonObject { { "status", "ok" },
        { "token", QJsonObject { { "id", "t" }, { "token", "tok" } } },
        { "user",
            QJsonObject { { "uid", 7 }, { "name", "alice" }, { "access", QJsonObject { { "type", "vip" } } },
                { "endtime", "2099-01-01 00:00:00" } } } });
    if (admin)
        user.roles.insert(QStringLiteral("admin"));
    users.setUser(user);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The pages take the graph's collaborators.
    buildAppGraph(AppBoundaries {}, nullptr);
    const QString out = prepareGallery(argc, argv);
    // The registered instance is the one the pages look up, and the pointer is kept to switch its
    // routing state between pictures below.
    auto *vpn = new VpnModel;
    ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
    Models models;
    RootModels root;
    root.user = &models.users;
    root.nodes = &models.nodes;
    root.access = &models.access;
    root.locale = &LocaleModel::instance();
    const MountedRootModels mountedModels(root);
    NodeModel &nodes = models.nodes;
    // The region de, used for the disabled nodes, has no weight here, so a region missing from the
    // table is covered too.
    nodes.regionWeights = { { "jp", 1 }, { "us", 2 }, { "us_la", 2 }, { "sg", 3 } };
    for (const char *type : { "free", "regular", "vip" }) {
        addNode(nodes, type, "jp", QStringLiteral("jp-1"));
        addNode(nodes, type, "us", QStringLiteral("us-1"));
        addNode(nodes, type, "us_la", QStringLiteral("la-1"));
        addNode(nodes, type, "sg", QStringLiteral("sg-1"));
        addNode(nodes, type, "de", QStringLiteral("de-1"), true);
    }
    // Needs the loop above to have run, since first() must not be called on an empty list.
    nodes.selection = NodeSelection { "vip", "jp", nodes.nodesByType["vip"]["jp"].first() };
    const bool ok = forEachBrandAndLanguage(
        out, [&](const QString &, const QString &lang, const QString &prefix) {
            bool ok = true;
            const bool zh = lang == QLatin1String("zh_hans");
            // The notice comes from config and not from the translations, so it is set anew in the
            // language of each pass.
            ConfigConsts::set(QStringLiteral("nodes_notice_bar"),
                zh ? QStringLiteral("新节点已上线，欢迎体验。")
                   : QStringLiteral("New nodes are online: give them a try."));
            signIn(models.users, false);
            ok &= render(prefix + QStringLiteral("home_card.png"), {});
            ok &= render(prefix + QStringLiteral("nodes_user.png"), { QStringLiteral("/nodes?type=vip") });
            // The choice is kept outside the page, so it is cleared again after the dialog's
            // picture; otherwise it would carry over to the administrator's list.
            NodeModel::setChosenCountry(QStringLiteral("jp"));
            ok &= render(prefix + QStringLiteral("nodes_country_dialog.png"),
                { QStringLiteral("/nodes?type=vip") },
                [](Router &) { clickButton(QStringLiteral("nodesCountryButton")); });
            NodeModel::setChosenCountry(QString());
            signIn(models.users, true);
            ok &= render(prefix + QStringLiteral("nodes_admin.png"), { QStringLiteral("/nodes?type=vip") });
            signIn(models.users, false);
            // The masking rule is a JSON text inside the JSON config, hence a raw string and not a
            // nested object. It applies to the two masked pictures.
            RemoteConfig::applyRemoteConfig(
                { { "status", "ok" },
                    { "config", QJsonObject { { "node_region_masking", R"({"*":"1"})" } } } },
                lang);
            ok &= render(prefix + QStringLiteral("nodes_masked.png"), { QStringLiteral("/nodes?type=vip") });
            ok &= render(prefix + QStringLiteral("home_card_masked.png"), {});
            // Turns the rule off through the same path, as the config stays in force for later
            // pictures and the next pass.
            RemoteConfig::applyRemoteConfig(
                { { "status", "ok" },
                    { "config", QJsonObject { { "node_region_masking", R"({"*":"0"})" } } } },
                lang);
            ok &= render(prefix + QStringLiteral("routing_mode.png"), { QStringLiteral("/routingMode") });
            // The modes are first stored and then applied to the VPN model, before a filter from
            // them is chosen for the two rules pictures.
            setRoutingModesConfig({ { "split_app", "false" }, { "split_domain", "dynamic" } });
            applyRoutingModesConfig(vpn);
            vpn->setGlobalMode(false);
            vpn->setFilter(QStringLiteral("domain_included"));
            ok &= render(
                prefix + QStringLiteral("routing_mode_rules.png"), { QStringLiteral("/routingMode") });
            ok &= render(prefix + QStringLiteral("routing_mode_rules_lower.png"),
                { QStringLiteral("/routingMode") },
                [](Router &) { scrollToEnd(QStringLiteral("routingModeScroll")); });
            // The next pass takes its home card and first routing picture without setting the
            // mode, so it is put back here.
            vpn->setGlobalMode(true);

            fillDeveloperValues();
            ok &= renderDeveloper(prefix + QStringLiteral("developer_top.png"), 0);
            ok &= renderDeveloper(prefix + QStringLiteral("developer_probes.png"), 0.45);
            ok &= renderDeveloper(prefix + QStringLiteral("developer_end.png"), 1);
            // The hook is a plain function and cannot await the dialog, so the task is started on
            // its own and the picture is taken while the dialog is open.
            ok &= renderDeveloper(prefix + QStringLiteral("developer_needle_hosts.png"), 1, [] {
                QString view = QStringLiteral("NeedleHostsDialog");
                spawnGuarded(DialogHost::instance().show(std::move(view),
                    new NeedleHostsDialogState(QStringLiteral("http://127.0.0.1:9451/notes.html"),
                        { QStringLiteral("http://127.0.0.1:9401"),
                            QStringLiteral("tcp://127.0.0.1:9402") })));
            });
            return ok;
        });
    return ok ? 0 : 1;
}
