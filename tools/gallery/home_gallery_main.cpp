// Renders the home page in its tunnel and plan states, and the
// account-required dialog, and the footer ad inline and anchored (ads from a
// fake host on loopback), in both brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-home-gallery [out-dir]
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "app/app_graph.h"
#include "connection/vpn_model.h"
#include "content/ad_service.h"
#include "content/in_app_messages.h"
#include "core/app_values.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "shell/controls/network_image_cache.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/pages/home_page_state.h"
#include "shell/pages/shell_pages.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/route_table.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/mounted_root_models.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// The QML module is linked in statically, so nothing would pull it into the program without this.
// It must stay outside the namespace below, because it declares a symbol that the linker looks up
// at global scope.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {

using route_gallery::kWindow;
using route_gallery::settle;

// The input for one picture. The defaults give a signed-in user with 12 days and one hour left, so
// a shot names only what differs. The first five fields are filled by position in main(), so
// changing their order changes those shots.
struct Shot
{
    QString name;
    QString statusKey;
    bool connected = false;
    int internet = 0;
    bool global = false;
    // Seconds of plan time (negative: no user record), traffic (none: unlimited).
    qint64 secondsLeft = 86400 * 12 + 3600;
    std::optional<double> flow = 3.2e9;
    // Flips the plan card once before the grab.
    bool dataSide = false;
    bool accountDialog = false;
    // Unread messages of the mailbox button's badge (the bar shows the button always).
    int unread = 0;
    // The footer's ad: none, the inline one or the anchored one.
    enum class Footer { None, Inline, Anchored } footer = Footer::None;
};

// The footer ads the fake host gave for the language being drawn.
QList<AdItemPtr> &loadedFooterAds()
{
    // Kept apart from the list in AdService, because keepFooterAds() cuts that list down for each
    // shot and needs a full copy to refill it from.
    static QList<AdItemPtr> ads;
    return ads;
}

// Leaves the footer placement only the ads of the shot's kind.
void keepFooterAds(Shot::Footer footer)
{
    // A reference into the live map, so the edits below change what the page is given. A language
    // without footer ads gets an empty entry here.
    QList<AdItemPtr> &ads
        = AdService::adsByLanguage()[AppValues::currentLanguage()][QStringLiteral("home_footer")];
    // Starts from nothing each time. After an Inline shot the list holds no anchored ads, so
    // filtering it again for an Anchored shot would leave it empty.
    ads.clear();
    for (const AdItemPtr &ad : loadedFooterAds()) {
        const bool anchored = ad->behavior.contains(QStringLiteral("anchor"));
        // With None no ad passes. Otherwise the two flags must agree: Anchored keeps ads whose
        // behavior contains "anchor", Inline keeps the others.
        if (footer != Shot::Footer::None && anchored == (footer == Shot::Footer::Anchored))
            ads << ad;
    }
}

User userFor(const Shot &shot)
{
    User user;
    user.uid = QStringLiteral("7");
    user.name = QStringLiteral("alice");
    user.token = QStringLiteral("tok");
    user.data.insert(QStringLiteral("status"), QStringLiteral("ok"));
    user.type = QStringLiteral("regular");
    // Counted from the moment of the render, so the time left does not shrink as earlier pictures
    // use up time.
    user.endTime = Clock::now().addSecs(shot.secondsLeft);
    user.flow = shot.flow;
    return user;
}

// Draws one shot with its own engine and router and returns whether the PNG was saved. The user,
// the messages and the ads live outside this call, so they are set first and replace what the shot
// before left there.
bool render(const QString &path, const Shot &shot, UserModel &users)
{
    // Only a negative value removes the user. Zero would still give a user, with a plan that ends
    // right now.
    if (shot.secondsLeft < 0)
        users.setUser(std::nullopt);
    else
        users.setUser(userFor(shot));
    QList<InAppMessage> messages;
    for (int i = 0; i < shot.unread; ++i) {
        InAppMessage message;
        message.id = i + 1;
        message.title = QStringLiteral("Message %1").arg(i + 1);
        messages << message;
    }
    // Set even when the list is empty, which clears the unread messages of the shot before.
    InAppMessages::of(users).setInAppMessages(messages);
    keepFooterAds(shot.footer);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kWindow);
    // A window that failed to load leaves no root object. Nothing global points at a router yet,
    // so there is nothing to undo.
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    RouteEnv env;
    env.startupCompleted = [] { return true; };
    env.translate = [](const QString &key) { return LocaleModel::instance().translate(key); };
    addShellPages(env);
    Router::Options options;
    // The routes are built from env, so addShellPages() has to fill it first.
    options.routes = appRoutes(env);
    options.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
    Router router(options);
    // The names match the objectName values in kWindow. Both views share one navigator, so pages
    // and dialogs come from the same router.
    for (const char *name : { "rootStack", "rootDialogs" })
        if (QObject *view = window->findChild<QObject *>(QString::fromLatin1(name)))
            view->setProperty("navigator", QVariant::fromValue(router.rootNavigator()));
    router.setMounted(true);
    // The key and the dialog host outlive this call but the router does not, so both are detached
    // again before returning.
    rootNavigatorKey().bind(&router, router.rootNavigator());
    DialogHost::setRouter(&router);
    router.start();
    settle(300);
    // Looked up only after the event loop has run, since the page is created once the router has
    // started. It stays null when another page is shown.
    auto *page = window->findChild<QQuickItem *>(QStringLiteral("homePage"));
    auto *home = page ? page->property("pageState").value<HomePageState *>() : nullptr;
    if (home)
        home->showStateForPreview(shot.statusKey, shot.connected, shot.internet, shot.global);
    if (home && shot.dataSide && home->planCard())
        home->planCard()->toggle();
    // Started but not waited for: the picture is taken while the dialog is still open, and the
    // loop after the grab closes it.
    if (shot.accountDialog)
        spawnGuarded(showAccountRequiredDialog(&router));
    // Far enough into a spin that the arcs have moved.
    settle(900);
    if (!home)
        std::printf("no home page at %s\n", qPrintable(router.location()));
    // Without a home page nothing is grabbed, so another page is never saved under this name.
    const bool ok = home && window->grabWindow().save(path);
    // Dialogs are closed while the router is still attached, and the short settle lets their
    // coroutines finish before it goes away.
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
    settle(50);
    DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(&router);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = prepareGallery(argc, argv);
    // The home page takes the start-up's and the shell's collaborators too.
    buildAppGraph(AppBoundaries {}, nullptr);
    FakeService fake;
    FakeHost *host = fake.addHost();
    // Both the host list and the current host point at the fake, which lives until main() returns
    // and so can answer during the whole run.
    activeHosts() = { host->httpBase() };
    setCurrentHost(host->httpBase());
    ServiceRegistry::instance().registerInstance<VpnModel>(new VpnModel);
    UserModel users;
    RootModels models;
    models.user = &users;
    // Needs a name: a temporary would be destroyed at the end of the statement, before the first
    // picture.
    const MountedRootModels mountedModels(models);
    // Waits until the menu is set, so that the first picture already has both actions.
    QCoro::waitFor(setHomeActionMenu(QStringLiteral(R"([{"route":"notice"},{"route":"inAppMessage"}])")));
    std::vector<Shot> shots;
    auto add = [&](Shot shot) { shots.push_back(std::move(shot)); };
    add({ QStringLiteral("home_disconnected"), QStringLiteral("disconnected") });
    add({ QStringLiteral("home_connecting"), QStringLiteral("connecting") });
    add({ QStringLiteral("home_connected_split"), QStringLiteral("connected"), true, 1, false });
    add({ QStringLiteral("home_connected_global"), QStringLiteral("connected"), true, 1, true });
    add({ QStringLiteral("home_unverified"), QStringLiteral("connected"), true, -1, false });
    add({ QStringLiteral("home_disconnecting"), QStringLiteral("disconnecting"), true, 1, false });
    Shot signedOut { QStringLiteral("home_signed_out"), QStringLiteral("disconnected") };
    signedOut.secondsLeft = -1;
    add(signedOut);
    Shot countdown { QStringLiteral("home_card_countdown"), QStringLiteral("disconnected") };
    // 5 * 3600 + 187 = 18187 seconds, which is 5 hours, 3 minutes and 7 seconds: less than a day.
    countdown.secondsLeft = 5 * 3600 + 187;
    add(countdown);
    Shot red { QStringLiteral("home_card_data_red"), QStringLiteral("disconnected") };
    // Zero is a real amount, with no data left, and differs from the empty value of the next shot,
    // which means unlimited.
    red.flow = 0.0;
    add(red);
    Shot unlimited { QStringLiteral("home_card_unlimited"), QStringLiteral("disconnected") };
    unlimited.flow = std::nullopt;
    unlimited.dataSide = true;
    add(unlimited);
    Shot dialog { QStringLiteral("home_account_required"), QStringLiteral("disconnected") };
    dialog.secondsLeft = -1;
    dialog.accountDialog = true;
    add(dialog);
    Shot footerInline { QStringLiteral("home_footer_inline"), QStringLiteral("disconnected") };
    footerInline.footer = Shot::Footer::Inline;
    add(footerInline);
    Shot footerAnchored { QStringLiteral("home_footer_anchored"), QStringLiteral("disconnected") };
    footerAnchored.footer = Shot::Footer::Anchored;
    add(footerAnchored);
    // One count with a single digit and one with three, to show the badge at both widths.
    for (const int count : { 3, 128 }) {
        Shot unread { QStringLiteral("home_unread_%1").arg(count), QStringLiteral("disconnected") };
        unread.unread = count;
        add(unread);
    }

    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &lang, const QString &prefix) {
              // One process draws each brand and language in turn, so ads and fetch times from the
              // round before are dropped ahead of the new load.
              AdService::resetForTests();
              ApiService::instance().clearFetchTimes();
              QCoro::waitFor(AdService::loadAds(std::chrono::seconds(5), lang));
              // Copied before the first render() call, which already cuts the original down.
              loadedFooterAds() = AdService::adsByLanguage()[lang][QStringLiteral("home_footer")];
              settle(800); // the pictures reach the cache
              bool ok = true;
              // The &= operator does not short-circuit, so one failed picture does not keep the
              // later ones from being drawn.
              for (const Shot &shot : shots)
                  ok &= render(prefix + shot.name + QStringLiteral(".png"), shot, users);
              return ok;
          });
    return ok ? 0 : 1;
}
