// Renders the side menu, the account menu, the settings page, the languages
// page, the country page with its picker searched, and a tour step with and
// without "previous", in both brands and languages:
//   xvfb-run -a <build>/tools/korvinet-settings-gallery [out-dir]
#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/remote_config.h"
#include "app/app_graph.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "connection/pages/connection_pages.h"
#include "connection/vpn_model.h"
#include "core/user.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/page/tour_overlay_state.h"
#include "shell/pages/country_page_state.h"
#include "shell/routes/remote_menus.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/web_contents_endpoints.h"
#include "tests/support/mounted_root_models.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

// The static plugin behind "import Korvinet" in the shared window source; without it the window
// would not load.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
using route_gallery::settle;

// Adds the connection pages to the shared render(), so that their routes can be pushed in these
// pictures too.
bool render(
    const QString &path, const QStringList &locations, const std::function<void(Router &)> &before = {})
{
    return route_gallery::render(path, locations, &addConnectionPages, before);
}

// Puts the sample user into the model. It is parsed from a reply like one from the service, and
// uid 7 and the token "tok" match the account main() adds to the fake, so a refresh finds the same
// user.
void signIn(UserModel &users)
{
    User user = User::fromReply(
        QJsonObject { { "status", "ok" }, { "token", QJsonObject { { "id", "t" }, { "token", "tok" } } },
            { "user",
                QJsonObject { { "uid", 7 }, { "name", "+86 138 0013 8000" }, { "point", 1280 },
                    { "access", QJsonObject { { "type", "vip" }, { "link", 3 } } },
                    { "endtime", "2030-06-30 00:00:00" } } } });
    // Set by hand after parsing: two devices in use, with 3 as the link value both in the reply
    // and in the access record.
    user.deviceCount = 2;
    Access access;
    access.link = 3;
    user.access = access;
    users.setUser(user);
    users.notifyListeners();
}

// The tour overlay over the settings page, at step `step`; `awkward` puts
// the controls far in from the left edge and the skip button on top of them.
std::function<void(Router &)> tourAt(const QString &base, int step, bool awkward = false)
{
    // Captures copies, because the returned function runs later, inside render(), when the
    // arguments of tourAt() are gone.
    return [base, step, awkward](Router &) {
        QList<TourStep> steps;
        for (const char *name : { "step1.png", "step2.png", "step3.png" }) {
            TourStep s;
            // A full address on the fake host, so the step's picture is really loaded over
            // loopback.
            s.media = base + FakeWebContents::tourImagePath(QString::fromLatin1(name));
            s.fit = QStringLiteral("contain");
            // Only the given values are fixed; std::nullopt leaves the others of the box unset.
            s.skip = TourBox { 24, std::nullopt, std::nullopt, 16 };
            s.controller = TourBox { std::nullopt, 30, std::nullopt, std::nullopt };
            if (awkward) {
                s.skip = TourBox { std::nullopt, 40, std::nullopt, 30 };
                s.controller = TourBox { std::nullopt, 30, 200, std::nullopt };
            }
            steps << s;
        }
        // The number is read as 0xAARRGGBB, which gives red 11, green 61 and blue 145. This QColor
        // constructor ignores the alpha byte.
        auto *state = new TourOverlayState(steps, QColor(0xFF0B3D91), 0.85, QString(), QString());
        // The state is passed as a parameter, not captured. The lambda object is gone once the
        // statement ends, while the coroutine stays suspended as long as the overlay is open;
        // parameters are kept in the coroutine's own frame.
        spawnGuarded([](TourOverlayState *s) -> QCoro::Task<> {
            // show() yields a QVariant that is of no use here. Waiting for it inside this wrapper
            // gives spawnGuarded() a task without a result.
            QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("TourOverlay"), s);
            co_await std::move(shown);
        }(state));
        settle(100);
        // step counts from zero: 0 stays on the first step, 1 calls next() once and shows the
        // second.
        for (int i = 0; i < step; ++i)
            state->next();
        // Leaves time for the step's image to load and for the overlay to come to rest.
        settle(900);
    };
}

// The country picker, opened and searched.
void pickerSearched(Router &router)
{
    // Takes the page state from the router's current entry. If another page is on top, the cast
    // gives null and the picture is taken without the picker.
    RouterEntry *page = router.currentPage();
    auto *state = page ? qobject_cast<CountryPageState *>(page->state()) : nullptr;
    if (!state)
        return;
    state->openPicker();
    // The search text follows the language so that it can match the country names in the list.
    const bool zh = LocaleModel::instance().language() == QLatin1String("zh_hans");
    state->countries()->setFilter(zh ? QString::fromUtf8("亚") : QStringLiteral("an"));
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The pages take the graph's collaborators.
    buildAppGraph(AppBoundaries {}, nullptr);
    const QString out = prepareGallery(argc, argv);
    FakeService fake;
    FakeHost *host = fake.addHost();
    // Sends requests to the fake host, which stays alive until main() returns.
    activeHosts() = { host->httpBase() };
    setCurrentHost(host->httpBase());
    // The account the pictures show; the account menu refreshes it from the fake.
    FakeAccount account;
    // The same uid, name, end date and limit of 3 as in signIn(), so that the refresh does not
    // change what the pictures show.
    account.uid = QStringLiteral("7");
    account.name = QStringLiteral("+86 138 0013 8000");
    account.end = QStringLiteral("2030-06-30 00:00:00");
    account.deviceLimit = 3;
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    // Both tokens belong to the one account; "tok" is the one signIn() uses.
    FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok"));
    FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok-2"));
    auto *vpn = new VpnModel;
    ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
    UserModel users { nullptr, nullptr, nullptr };
    AccessModel access { nullptr };
    NodeModel nodes { nullptr, nullptr };
    RootModels root;
    root.user = &users;
    root.nodes = &nodes;
    root.access = &access;
    root.locale = &LocaleModel::instance();
    // The models are declared before this object, so they are destroyed after it. It has a name so
    // that it lasts for the whole run.
    const MountedRootModels mountedModels(root);
    // The value of acc_deletion_status is itself JSON held in a string, not a nested object.
    RemoteConfig::applyRemoteConfig(
        { { "status", "ok" },
            { "config", QJsonObject { { "acc_deletion_status", R"({"status":"on","macos":"all"})" } } } },
        QStringLiteral("en"));
    // An outer list of groups, each a list of entries. The couponCenter entry is marked with
    // valid_route false, so the menu is given one such entry as well.
    spawnGuarded(
        setSideMenu(QStringLiteral(R"([[{"route":"account"}],[{"route":"store"},)"
                                   R"({"route":"couponCenter","valid_route":false}],)"
                                   R"([{"route":"share"},{"route":"setting"},{"route":"about"}]])")));
    spawnGuarded(
        setAccountMenu(QStringLiteral(R"([[{"route":"myPlans"},{"route":"share"},{"route":"unbind"}],)"
                                      R"([{"route":"accountManage"},{"route":"deleteAccount"}]])")));
    // The two menu tasks were started without waiting for them, so the event loop runs here to let
    // them finish before the first picture.
    settle(200);
    NodeModel::loadCountryValues(QStringLiteral("JP_JP"));
    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &, const QString &prefix) {
              bool ok = true;
              // The round before ended with a signed-in user, and menu.png is meant to show the
              // menu without one.
              users.setUser(std::nullopt);
              users.notifyListeners();
              ok &= render(prefix + QStringLiteral("menu.png"), { QStringLiteral("/menu") });
              // Holds for the rest of this round: the pictures from here on have a user.
              signIn(users);
              ok &= render(prefix + QStringLiteral("account_menu.png"), { QStringLiteral("/accountMenu") });
              ok &= render(prefix + QStringLiteral("settings.png"), { QStringLiteral("/setting") });
              ok &= render(prefix + QStringLiteral("languages.png"), { QStringLiteral("/languages") });
              ok &= render(prefix + QStringLiteral("country.png"), { QStringLiteral("/country") });
              ok &= render(prefix + QStringLiteral("country_picker.png"), { QStringLiteral("/country") },
                  &pickerSearched);
              // The host's address is read here and copied into the step function, and the tour
              // opens over the settings page.
              ok &= render(prefix + QStringLiteral("tour_first.png"), { QStringLiteral("/setting") },
                  tourAt(host->httpBase(), 0));
              ok &= render(prefix + QStringLiteral("tour_second.png"), { QStringLiteral("/setting") },
                  tourAt(host->httpBase(), 1));
              ok &= render(prefix + QStringLiteral("tour_awkward_first.png"), { QStringLiteral("/setting") },
                  tourAt(host->httpBase(), 0, true));
              ok &= render(prefix + QStringLiteral("tour_awkward_second.png"), { QStringLiteral("/setting") },
                  tourAt(host->httpBase(), 1, true));
              return ok;
          });
    // The exit code is 0 only when the pictures succeeded, so a script can tell a failed run.
    return ok ? 0 : 1;
}
