// Renders the home popup (with and without link), the notice bar, the expiry
// notice, the mailbox and a message, the FAQ with an open entry, the contact
// and help pages and the backup-domain card, in both brands and languages:
//   xvfb-run -a <build>/tools/korvinet-help-gallery [out-dir]
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "app/app_graph.h"
#include "content/faq_loader.h"
#include "content/in_app_messages.h"
#include "content/pages/content_pages.h"
#include "content/pages/in_app_messages_page_state.h"
#include "core/app_values.h"
#include "core/secure_storage.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "shell/pages/home_notices.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "tests/core/keychain_doubles.h"
#include "tests/support/mounted_root_models.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

// Fills the app's models and settings with sample content, then draws the real routes that show
// it. Each picture names the routes to open, adds the content pages, and may pass a callback that
// gets the router and opens a notice or message on the current page. Settings, messages and FAQ
// entries live outside the single picture and carry over to the next one, so the order of the
// steps in main() decides what is visible.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {

using route_gallery::render;
using route_gallery::settle;

// Reads the page state from the current entry's "state" property. The result is null when there is
// no current page, when the property is not set, or when the state is of another type, so callers
// test it before use.
template <class T> T *stateOf(Router &router)
{
    RouterEntry *entry = router.currentPage();
    return entry ? qobject_cast<T *>(entry->property("state").value<QObject *>()) : nullptr;
}

// Builds one mailbox entry. A negative daysAgo leaves the date unset, 0 means now and 2 means two
// days back; an empty route leaves the route field untouched.
InAppMessage message(int id, const QString &title, const QString &body, int daysAgo, QString route = {})
{
    InAppMessage m;
    m.id = id;
    m.title = title;
    m.message = body;
    if (daysAgo >= 0)
        m.date = QDateTime::currentDateTime().addDays(-daysAgo);
    if (!route.isEmpty())
        m.route = route;
    return m;
}

// Builds the FAQ in the nested form the model holds: a list of categories, each with a title and a
// list of items, each item with title, body and links. The first item's title is also used in
// main() to choose the entry to open, so the two must stay the same in both languages.
QVariantList faq(bool zh)
{
    const auto t = [zh](const char *en, const char *cn) { return QString::fromUtf8(zh ? cn : en); };
    const auto item = [](const QString &title, const QString &body, const QVariantList &links = {}) {
        return QVariant(QVariantMap { { "title", title }, { "body", body }, { "field_links", links } });
    };
    return {
        QVariantMap { { "category", t("Getting started", "入门") },
            { "items",
                QVariantList {
                    item(t("How do I connect?", "如何连接？"),
                        t("<p>Press the big button on the home page. The ring turns green once "
                          "the tunnel is up.</p>",
                            "<p>点击首页的大按钮即可，连接成功后圆环变为绿色。</p>"),
                        { QVariantMap { { "title", t("Open the store", "打开商店") }, { "uri", "store" } },
                            QVariantMap { { "title", t("Contact us", "联系我们") }, { "uri", "contact" } } }),
                    item(t("Which region should I pick?", "应该选择哪个地区？"),
                        t("<p>The nearest one is usually fastest.</p>",
                            "<p>通常最近的地区速度最快。</p>")) } } },
        QVariantMap { { "category", t("Plans &amp; payment", "套餐与支付") },
            { "items",
                QVariantList { item(t("Can I get a refund?", "可以退款吗？"),
                    t("<p>Within 7 days of purchase, yes.</p>", "<p>购买 7 天内可以。</p>")) } } },
    };
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The pages take the graph's collaborators.
    buildAppGraph(AppBoundaries {}, nullptr);
    const QString out = prepareGallery(argc, argv);
    // Secure storage is backed by a scripted keychain, so the pictures do not depend on a keychain
    // being present on the machine.
    ServiceRegistry::instance().registerInstance(new SecureStorage(std::make_shared<ScriptedKeychain>()));
    // Declared before mountedModels, so it is destroyed after it; the mounted set holds a plain
    // pointer to this object.
    UserModel users;
    RootModels models;
    models.user = &users;
    const MountedRootModels mountedModels(models);
    // The FAQ shown is the one put in the model; no load runs.
    ApiService::instance().inFlight()[kFaqKey] = true;
    const auto pages = [](RouteEnv &env) { addContentPages(env); };

    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &lang, const QString &prefix) {
              const bool zh = lang == QLatin1String("zh_hans");
              const auto t = [zh](const char *en, const char *cn) { return QString::fromUtf8(zh ? cn : en); };
              bool ok = true;
              // These settings are process-wide and are set anew in each pass, because their
              // wording depends on the language and the end of the previous pass has cleared or
              // changed them.
              ConfigConsts::set("home_popup",
                  t("New servers in Tokyo and Frankfurt are online. <b>Try them today.</b>",
                      "东京和法兰克福的新服务器已上线，<b>快来体验。</b>"));
              ConfigConsts::set("home_popup_link", "http://127.0.0.1:9451/news");
              ConfigConsts::set("home_notice_bar",
                  t("Scheduled maintenance on Sunday 02:00-03:00 UTC; connections may drop briefly.",
                      "周日 02:00-03:00 (UTC) 例行维护，连接可能短暂中断。"));
              // Shared by both popup pictures. With no route given the current page is the home
              // page; if it were another page, stateOf() would return null and the picture would
              // be taken without a popup.
              const auto popup = [](Router &router) {
                  if (auto *home = stateOf<HomePageState>(router))
                      spawnGuarded(home->notices()->showHomePopup());
              };
              ok &= render(prefix + "home_popup_link.png", {}, pages, popup);
              // The link changes from a web address to a page name, and that is the one difference
              // between the two popup pictures.
              ConfigConsts::set("home_popup_link", "store");
              ok &= render(prefix + "home_popup_plain.png", {}, pages, popup);
              // Emptied so that the home popup does not compete with the expiry notice in the next
              // picture. The notice bar is still set and stays.
              ConfigConsts::set("home_popup", "");
              ok &= render(prefix + "home_expiry_notice.png", {}, pages, [&](Router &router) {
                  User user;
                  user.uid = "1001";
                  user.name = "alice";
                  user.token = "tok";
                  user.type = "vip";
                  user.data = QJsonObject { { "status", "ok" } };
                  // Three days and five hours, 277200 seconds from now. The spare hours matter:
                  // with exactly three days, the moments that pass before the notice is drawn
                  // would leave slightly less than three. The app's own clock is used so that both
                  // sides count from the same time.
                  user.endTime = Clock::now().addSecs(3 * 86400 + 5 * 3600);
                  UserModel paid;
                  paid.setUser(user);
                  if (auto *home = stateOf<HomePageState>(router))
                      spawnGuarded(home->notices()->showExpiryNotice(&paid));
              });
              // Taken away so the bar does not show in the later pictures; the backup-domain card
              // is drawn over the home page too.
              ConfigConsts::remove("home_notice_bar");

              // Three kinds of entry: HTML dated today, plain text two days old, and one without
              // date or route. The detail picture opens index 0, so the entry with the richest
              // body should stay first.
              InAppMessages::of(users).setInAppMessages({
                  message(1, t("New regions are online", "新地区已上线"),
                      t("<p>We added <b>Tokyo</b> and <b>Frankfurt</b>. Pick one on the regions page.</p>",
                          "<p>新增 <b>东京</b> 和 <b>法兰克福</b>，可在地区页面选择。</p>"),
                      0, "nodes"),
                  message(2, t("Your coupon is waiting", "您有一张优惠券"),
                      t("A coupon for 20% off was added to your account. It is valid for 14 days.",
                          "一张八折优惠券已发放到您的账户，有效期 14 天。"),
                      2, "couponCenter"),
                  message(3, t("Welcome aboard", "欢迎加入"), t("Thanks for joining.", "感谢加入。"), -1),
              });
              ok &= render(prefix + "messages.png", { "/inAppMessage" }, pages);
              ok &= render(prefix + "message_detail.png", { "/inAppMessage" }, pages, [](Router &router) {
                  if (auto *page = stateOf<InAppMessagesPageState>(router))
                      page->openMessage(0);
              });
              // Stored under the language of this pass, before the FAQ page is opened, as no load
              // will fill it in.
              LocaleModel::instance().faq.insert(lang, faq(zh));
              // The title is percent-encoded because its own question mark, spaces and Chinese
              // characters must not be read as part of the address. In English the route becomes
              // /faq?title=How%20do%20I%20connect%3F, which names the entry to show open.
              ok &= render(prefix + "faq.png",
                  { QStringLiteral("/faq?title=")
                      + QString::fromUtf8(QUrl::toPercentEncoding(t("How do I connect?", "如何连接？"))) },
                  pages);
              ok &= render(prefix + "contact.png", { "/contact" }, pages);
              ok &= render(prefix + "help.png", { "/helpMenu" }, pages);
              // Opened through openRoute() on this picture's own router, on top of the home page,
              // and not as a route in the list.
              ok &= render(prefix + "backup_domain.png", {}, pages,
                  [](Router &router) { openRoute(QStringLiteral("backupDomain"), &router); });
              return ok;
          });
    return ok ? 0 : 1;
}
