// Renders every shared dialog and control in both brands and both languages
// to PNG files, for a look at them as a person would see them:
//   xvfb-run -a <build>/tools/korvinet-gallery [out-dir]
#include "api/api_host_state.h"
#include "api/core_hooks.h"
#include "app/app_graph.h"
#include "app/app_root.h"
#include "app/start_up.h"
#include "connection/network_checks.h"
#include "connection/vpn_model.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/pages/init_page_state.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/controls/clipboard_notice.h"
#include "shell/controls/dns_test_panel_state.h"
#include "shell/controls/port_check_state.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "shell/network/network_repair.h"
#include "shell/network/region_choice_ui.h"
#include "shell/page/loading_overlay_view_state.h"
#include "shell/pages/connection_dialogs.h"
#include "shell/theme/brand_theme.h"
#include "tools/gallery/gallery_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <limits>

// Draws a fixed set of QML scenes in a real window and saves a grab of each. main() sets up the
// app graph once, then makes one pass per brand and language. Page functions such as
// controlsPage() return QML source, windowQml() wraps it in a window, and render() loads it, runs
// an optional callback that opens a dialog or sets a state, grabs the window and cleans up. Brand,
// language, the dialog host's router and the router-ready flag are process-wide, so scenes that
// change the last two must put them back before the next picture.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {

// Sample wording for one language. Both lists in textsFor() fill it by position and the members
// are all QString, so a swapped or inserted member compiles without complaint and shows the wrong
// text in the pictures. Change the order here and in both lists together; a text missing at the
// end becomes an empty string.
struct Texts
{
    QString warningTitle, warningBody, warningExtra, dontShow;
    QString errorTitle, errorBody;
    QString deleteTitle, deleteBody;
    QString loading;
    QString pageTitle, email, emailError, password, submit, signIn, alert, disabled, menuAccount, menuDevices,
        menuHelp, devicesCount, htmlSample, link, copied;
};

// Picks Chinese for exactly "zh_hans"; another code falls through to English. The markup in
// warningExtra and htmlSample is part of the sample, since those two are there to show links,
// alert boxes and lists.
Texts textsFor(const QString &lang)
{
    if (lang == QLatin1String("zh_hans")) {
        return { QStringLiteral("流量即将用完"),
            QStringLiteral("本月剩余流量不足 1 GB，续费后可继续高速连接。"),
            QStringLiteral("<p>套餐详情请查看 <a href=\"https://127.0.0.1/plans\">我的套餐</a>。</p>"),
            QStringLiteral("不再提示"), QStringLiteral("连接失败"),
            QStringLiteral("无法连接到服务器，请检查网络后重试。"), QStringLiteral("删除账号"),
            QStringLiteral("删除后，账号中的套餐和积分将无法恢复。"), QStringLiteral("正在连接服务器…"),
            QStringLiteral("账号设置"), QStringLiteral("邮箱"), QStringLiteral("邮箱格式不正确"),
            QStringLiteral("密码"), QStringLiteral("保存"), QStringLiteral("登录"),
            QStringLiteral("退出登录"), QStringLiteral("暂不可用"), QStringLiteral("我的账号"),
            QStringLiteral("设备管理"), QStringLiteral("帮助中心"), QStringLiteral("3 台"),
            QStringLiteral("<div class=\"alert "
                           "alert-info\">新节点已上线，欢迎体验。</div><ul><li>香港、日本节点提速</li>"
                           "<li>修复若干问题</li></ul><p class=\"text-danger\">旧版本将停止服务。</p>"),
            QStringLiteral("https://127.0.0.1/help"), QStringLiteral("邀请码") };
    }
    return { QStringLiteral("Traffic running low"),
        QStringLiteral("Less than 1 GB is left this month. Renew to keep your fast connection."),
        QStringLiteral("<p>See <a href=\"https://127.0.0.1/plans\">My plans</a> for the details.</p>"),
        QStringLiteral("Don't show this again"), QStringLiteral("Connection failed"),
        QStringLiteral("The server could not be reached. Check your network and try again."),
        QStringLiteral("Delete account"),
        QStringLiteral("Your plans and points cannot be restored once the account is deleted."),
        QStringLiteral("Connecting to the server…"), QStringLiteral("Account settings"),
        QStringLiteral("E-mail"), QStringLiteral("That e-mail address does not look right"),
        QStringLiteral("Password"), QStringLiteral("Save"), QStringLiteral("Sign in"),
        QStringLiteral("Sign out"), QStringLiteral("Not available"), QStringLiteral("My account"),
        QStringLiteral("Devices"), QStringLiteral("Help centre"), QStringLiteral("3 devices"),
        QStringLiteral(
            "<div class=\"alert alert-info\">New nodes are online. Give them a try.</div><ul><li>Faster "
            "Hong Kong and Japan nodes</li><li>Assorted fixes</li></ul><p class=\"text-danger\">Old "
            "versions stop working soon.</p>"),
        QStringLiteral("https://127.0.0.1/help"), QStringLiteral("Invite code") };
}

// Turns text into a quoted QML string literal, so sample wording can be pasted into page source.
// Backslashes must be doubled before quotes are escaped: in the other order the backslash added
// for a quote would itself be doubled, and the quote would end the string early. For example,
// class="alert" becomes "class=\"alert\"", with the outer quotes included.
QString qmlText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Wraps a page body in a 420 by 720 window with the brand's theme and background. The dialog layer
// comes after the body so that it stacks above the page, and render() finds it by the name
// galleryDialogs. The body is joined with + and not with arg(), so percent signs in it stay as
// they are.
QByteArray windowQml(const QString &body)
{
    return (
        QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport "
                       "Korvinet\nApplicationWindow {\n width: 420; height: 720; visible: true\n"
                       " Material.theme: AppTheme.darkControls ? Material.Dark : Material.Light\n"
                       " Material.accent: AppTheme.accentColor\n Material.primary: AppTheme.accentColor\n"
                       " font.family: AppTheme.fontFamily\n BrandBackground { anchors.fill: parent }\n")
        + body
        + QStringLiteral(
            "\n RouterDialogLayer { objectName: \"galleryDialogs\"; anchors.fill: parent }\n}\n"))
        .toUtf8();
}

// One scrolling page with the shared controls side by side in different states: a field with an
// error, a password field, submit buttons with progress 0.08 and 1, and a disabled button and menu
// row. %5 appears three times, so the three submit buttons share one label.
QString controlsPage(const Texts &t)
{
    // The markers are filled in two steps. The first arg() call takes the nine lowest, %1 to %9,
    // and the second takes %10 to %14, so %11 is the device count and %12 the help row. The second
    // call also scans the text put in by the first, so the first nine samples must not contain a
    // percent sign followed by a digit.
    return QStringLiteral(R"qml(
 AppPage {
  anchors.fill: parent
  titleText: %1
  ArrowScrollView {
   anchors.fill: parent
   padding: 20
   Column {
    width: parent.width
    spacing: 14
    AppTextField { hint: %2; errorText: %3; text: "name@example" }
    AppTextField { hint: %4; grey: true; echoMode: TextInput.Password; text: "secret1"
      suffix: Component { Glyph { name: "settings"; size: 20; color: "#8A000000" } } }
    SubmitButton { label: %5; anchors.horizontalCenter: parent.horizontalCenter }
    Row {
     spacing: 12
     anchors.horizontalCenter: parent.horizontalCenter
     SubmitButton { label: %5; progress: 0.08; width: 130 }
     SubmitButton { label: %5; progress: 1 }
    }
    AppButton { width: parent.width; text: %6 }
    AppButton { width: parent.width; kind: "alert"; text: %7 }
    AppButton { width: parent.width; text: %8; enabled: false }
    MenuGroup {
     MenuItemTile { title: %9; leadingIcon: "person_outline" }
     MenuItemTile { title: %10; leadingIcon: "settings"; trailingText: %11 }
     MenuItemTile { title: %12; leadingIcon: "help_outline"; enabled: false }
    }
    Row {
     spacing: 18
     anchors.horizontalCenter: parent.horizontalCenter
     PlanBadge { kind: "free"; width: 40; height: 40 }
     PlanBadge { kind: "regular"; width: 40; height: 40 }
     PlanBadge { kind: "vip"; width: 40; height: 40 }
     PlanIcon { kind: "free"; anchors.verticalCenter: parent.verticalCenter }
     PlanIcon { kind: "regular"; anchors.verticalCenter: parent.verticalCenter }
     PlanIcon { kind: "vip"; anchors.verticalCenter: parent.verticalCenter }
     SmallGlyph { anchors.verticalCenter: parent.verticalCenter }
     CrashErrorGlyph { size: 30; anchors.verticalCenter: parent.verticalCenter }
    }
    BulletLinkRow { link: %13 }
    HtmlText { html: %14 }
   }
  }
 }
)qml")
        .arg(qmlText(t.pageTitle), qmlText(t.email), qmlText(t.emailError), qmlText(t.password),
            qmlText(t.submit), qmlText(t.signIn), qmlText(t.alert), qmlText(t.disabled),
            qmlText(t.menuAccount))
        .arg(qmlText(t.menuDevices), qmlText(t.devicesCount), qmlText(t.menuHelp), qmlText(t.link),
            qmlText(t.htmlSample));
}

// Shows the HTML view alone with a wider range of markup than the controls page. The added part is
// in English under both languages, because it is there for the styling of its classes and not for
// its wording.
QString htmlPage(const Texts &t)
{
    // The d-none paragraph holds the word "hidden", so if that word turns up in the picture the
    // class was not honoured. The quotes around the attributes are escaped later by qmlText().
    const QString sample = t.htmlSample
        + QStringLiteral(
            "<h3>Release notes</h3><div class=\"alert alert-success\">Payment received.</div>"
            "<div class=\"alert alert-warning\">Your plan ends in 3 days.</div>"
            "<div class=\"alert alert-danger\">This node is under maintenance.</div>"
            "<div class=\"alert\">A plain notice in the brand colours.</div>"
            "<p class=\"text-align-center\"><span class=\"text-success\">success</span> · "
            "<span class=\"text-info\">info</span> · <span class=\"text-warning\">warning</span> · "
            "<span class=\"text-primary\">primary</span></p>"
            "<p class=\"d-none\">hidden</p><p>Questions? <a href=\"mailto:help@example.invalid\">"
            "Write to us</a>.</p>");
    // Both texts go in through a single arg() call, which does not rescan what it inserts, so a
    // percent sign in the HTML sample cannot be taken for a marker.
    return QStringLiteral(R"qml(
 AppPage {
  anchors.fill: parent
  titleText: %1
  ArrowScrollView {
   anchors.fill: parent
   padding: 20
   HtmlText { width: parent.width; html: %2 }
  }
 }
)qml")
        .arg(qmlText(t.pageTitle), qmlText(sample));
}

// Brand and theme images on one page, which also serves as the backdrop for many of the dialog
// pictures.
QString iconPage()
{
    // Returned without arg(), so the double-brace markers in the path templates reach the image
    // items unchanged. The view starts scrolled down by 200, so the top of the column lies outside
    // the picture.
    return QStringLiteral(R"qml(
 AppPage {
  anchors.fill: parent
  ArrowScrollView {
   anchors.fill: parent
   padding: 20
   contentY: 200
   Column {
    width: parent.width
    spacing: 16
    FutureAssetImage { width: parent.width; height: 120; pathTemplate: "assets/images/alias/{{source}}/logo{{lang}}.png" }
    FutureAssetImage { width: parent.width; height: 260; pathTemplate: "assets/images/themes/{{theme}}/connection.png" }
    FutureAssetImage { width: parent.width; height: 260; pathTemplate: "assets/images/themes/{{theme}}/connection_global.png" }
    FutureAssetImage { width: parent.width; height: 90; pathTemplate: "assets/images/alias/{{source}}/brand{{lang}}.png" }
    ErrorImage { anchors.horizontalCenter: parent.horizontalCenter }
    FutureAssetImage { width: parent.width; height: 160; pathTemplate: "assets/images/themes/{{theme}}/loading.png" }
   }
  }
 }
)qml");
}

// The network checks as a page would place them.
QString checksPage()
{
    // showDnsPhase() looks the panel up by the name galleryDns. If the two names drift apart the
    // pictures are still saved and count as successes, but the panel keeps its own default state
    // in all four phases.
    return QStringLiteral(R"qml(
 AppPage {
  anchors.fill: parent
  ArrowScrollView {
   anchors.fill: parent
   padding: 20
   Column {
    width: parent.width
    spacing: 24
    DnsTestPanel { objectName: "galleryDns"; width: parent.width }
    PortCheckButton { anchors.horizontalCenter: parent.horizontalCenter }
   }
  }
 }
)qml");
}

// Gives the page's DNS panel a state in the given phase.
void showDnsPhase(QQuickWindow *window, const QString &phase)
{
    // findChild gives null when the page has no such panel; the function then returns quietly and
    // the page is drawn as loaded.
    QObject *panel = window->findChild<QObject *>(QStringLiteral("galleryDns"));
    if (!panel)
        return;
    // The panel is the state's QObject parent, so the state is deleted along with the panel when
    // render() drops its engine. "idle" matches none of the branches below and shows the state as
    // freshly made.
    auto *state = new DnsTestPanelState(panel);
    if (phase == QLatin1String("running"))
        state->beginRun();
    if (phase == QLatin1String("results")) {
        state->beginRun();
        // Five results, the third of them infinite, so one picture holds finished lookups next to
        // one without a time. The timeout phase fills the whole list of five with that same value.
        state->finishRun({ 12, 18, std::numeric_limits<double>::infinity(), 9, 27 });
    }
    if (phase == QLatin1String("timeout")) {
        state->beginRun();
        state->finishRun(QList<double>(5, std::numeric_limits<double>::infinity()));
    }
    // The state is handed over after it has reached its phase, so the panel is given the finished
    // state and does not have to follow the run step by step.
    panel->setProperty("panelState", QVariant::fromValue(state));
}

// Builds the crash screen with fixed sample values for the stage and the crash text, while the
// label, title and message come from crashScreenTexts() in the requested language.
QString crashPage(const QString &lang)
{
    // The gallery's code for Chinese is changed to zh_CN for this lookup; "en" is passed on as it
    // is.
    const QVariantMap texts
        = crashScreenTexts(lang == QLatin1String("zh_hans") ? QStringLiteral("zh_CN") : lang);
    return QStringLiteral(
        " CrashScreen { anchors.fill: parent; errorLabel: %1; stageText: \"8.0\"; titleText: %2;"
        " messageText: %3; crashText: \"ss:120:9: storage unavailable\" }\n")
        .arg(qmlText(texts.value("errorLabel").toString()), qmlText(texts.value("titleText").toString()),
            qmlText(texts.value("messageText").toString()));
}

// Keeps the event loop turning for at least ms milliseconds. A plain sleep would block this
// thread, and timers, animations and queued calls would stand still, so the grab would show a
// half-finished scene.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Draws one scene and saves it to path, returning false when the QML does not load or the image
// cannot be saved. The optional callback gets the window after the page has had time to settle,
// and may open dialogs through DialogHost or change items. It runs before render() returns, so it
// may capture the caller's locals by reference.
bool render(const QString &path, const QString &body, const std::function<void(QQuickWindow *)> &before = {})
{
    // A fresh engine for each picture, so that no item or property left by one scene shows up in
    // the next.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(windowQml(body));
    // Broken page source ends here with no root object. This early return comes before the router
    // is installed, so there is nothing to undo, and it does not print the FAILED line below.
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // Dialogs are drawn as in the app: routes on the root navigator, over
    // the pages in its dialog layer.
    Router router { Router::Options {} };
    // The layer needs the root navigator before the callback runs, because the dialogs opened
    // there are routes on that navigator.
    if (QObject *layer = window->findChild<QObject *>(QStringLiteral("galleryDialogs")))
        layer->setProperty("navigator", QVariant::fromValue(router.rootNavigator()));
    // The host is given the address of a local router. It must be set back to null before this
    // function returns, or the host would keep a pointer to a destroyed object.
    DialogHost::setRouter(&router);
    // Lets bindings, loaders and first layout finish, so that the callback finds a complete page,
    // such as the items searched for in the copy notice picture.
    settle(150);
    if (before)
        before(window);
    // Time for opening animations and queued work started by the callback to finish before the
    // grab.
    settle(600);
    const bool ok = window->grabWindow().save(path);
    // Dialogs are closed after the grab, while the router still exists. The loop runs no events,
    // so it ends only because popTop() lowers openCount() straight away.
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
    // Lets the closing dialogs finish while the host still has its router; only then is the router
    // taken away.
    settle(50);
    DialogHost::setRouter(nullptr);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The connect control's dialogs.
bool renderConnectionDialogs(const QString &prefix)
{
    // Results are joined with &=, which does not short-circuit as && would, so the remaining
    // pictures are still drawn after one fails.
    bool ok = true;
    ok &= render(prefix + QStringLiteral("connection_error.png"), iconPage(), [](QQuickWindow *) {
        DialogHost::instance().show(
            QStringLiteral("PopupDialog"), connectionErrorDialog(QStringLiteral("1003")));
    });
    ok &= render(prefix + QStringLiteral("no_location.png"), iconPage(), [](QQuickWindow *) {
        DialogHost::instance().show(QStringLiteral("PopupDialog"), noLocationDialog());
    });
    ok &= render(prefix + QStringLiteral("plan_expired.png"), iconPage(), [](QQuickWindow *) {
        DialogHost::instance().show(QStringLiteral("LocationUpsellDialog"), planExpiredDialog(true));
    });
    // Same dialog as above with the flag turned off, which gives the picture named for a guest.
    ok &= render(prefix + QStringLiteral("plan_expired_guest.png"), iconPage(), [](QQuickWindow *) {
        DialogHost::instance().show(QStringLiteral("LocationUpsellDialog"), planExpiredDialog(false));
    });
    ok &= render(prefix + QStringLiteral("vpn_access_error.png"), iconPage(), [](QQuickWindow *) {
        DialogHost::instance().show(QStringLiteral("PopupDialog"), vpnAccessErrorDialog(QStringLiteral("5")));
    });
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before windows, fonts or the event loop are used. It needs a display, which is
    // why the usage line at the top runs the program under xvfb-run.
    QGuiApplication app(argc, argv);
    // The pages take the graph's collaborators.
    buildAppGraph(AppBoundaries {}, nullptr);
    // Has to run before the first render(): it chooses the Qt Quick Controls style, which Qt
    // expects before a file importing Controls is loaded, and keeps the start-up page from
    // beginning its work.
    const QString out = prepareGallery(argc, argv);
    // Runs four passes, two brands by two languages, of 28 pictures each. With "shots" as the
    // output folder, the last pass writes names such as shots/tesmo_zh_hans_controls.png. A
    // picture that loads takes at least 150 + 600 + 50 ms, so the full 112 need about a minute and
    // a half.
    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &brand, const QString &lang, const QString &prefix) {
              // The brand is already applied to the process-wide settings and the theme when this
              // is called, so the drawing code has no use for its name.
              Q_UNUSED(brand);
              bool ok = true;
              const Texts t = textsFor(lang);

              // As in renderConnectionDialogs(), a failed picture turns ok false but does not stop
              // the ones after it.
              ok &= render(prefix + QStringLiteral("controls.png"), controlsPage(t));
              ok &= render(prefix + QStringLiteral("assets.png"), iconPage());
              ok &= render(prefix + QStringLiteral("html.png"), htmlPage(t));
              // The popup with its optional parts switched on together: icon, coloured title,
              // extra HTML paragraph, close button and checkbox.
              ok &= render(prefix + QStringLiteral("popup_warning.png"), iconPage(), [&](QQuickWindow *) {
                  auto *s = new PopupDialogState;
                  s->setHeaderView(QStringLiteral("WarningDialogIcon"));
                  // The value is read as alpha, red, green, blue, so the leading FF means fully
                  // opaque and FBC02D is the amber. fromRgba() keeps the alpha byte, while the
                  // plain QColor constructor for such a value ignores it.
                  s->setTitleColor(QColor::fromRgba(0xFFFBC02D));
                  s->setTitle(t.warningTitle);
                  s->setMessage(t.warningBody);
                  s->setExtraParagraphs({ t.warningExtra });
                  s->setCloseButton(true);
                  s->setCheckboxLabel(t.dontShow);
                  s->setCheckboxValue(false);
                  // Does nothing on purpose: the box is only looked at here, and no one ticks it.
                  s->setCheckboxHandler([](bool) {});
                  DialogHost::instance().show(QStringLiteral("PopupDialog"), s);
              });
              ok &= render(prefix + QStringLiteral("popup_error.png"), iconPage(), [&](QQuickWindow *) {
                  auto *s = new PopupDialogState;
                  s->setHeaderView(QStringLiteral("ErrorImage"));
                  s->setTitle(t.errorTitle);
                  s->setMessage(t.errorBody);
                  s->setFullWidthDismiss(true);
                  DialogHost::instance().show(QStringLiteral("PopupDialog"), s);
              });
              ok &= render(prefix + QStringLiteral("app_dialog.png"), controlsPage(t), [&](QQuickWindow *) {
                  auto *s = new AppDialogState;
                  s->setTitle(t.deleteTitle);
                  s->setContentTexts({ t.deleteBody });
                  // Opaque red for the confirm button, as the sample action is deleting an
                  // account.
                  s->setConfirmColor(QColor::fromRgba(0xFFF44336));
                  s->setShowCancel(true);
                  DialogHost::instance().show(QStringLiteral("AppDialog"), s);
              });
              ok &= render(
                  prefix + QStringLiteral("loading_overlay.png"), controlsPage(t), [&](QQuickWindow *) {
                      auto *s = new LoadingOverlayViewState;
                      s->setMessage(t.loading);
                      s->setHideDismiss(true);
                      DialogHost::instance().show(QStringLiteral("LoadingOverlayView"), s, false);
                  });
              // This helper opens its dialog by itself, so there is no call to DialogHost::show()
              // here; render() still closes it through the host afterwards.
              ok &= render(prefix + QStringLiteral("region_upsell_vip.png"), iconPage(), [](QQuickWindow *) {
                  showLocationUpsellDialog(QStringLiteral("vip"), QStringLiteral("free"));
              });
              ok &= render(prefix + QStringLiteral("region_upsell_svip.png"), iconPage(), [](QQuickWindow *) {
                  showLocationUpsellDialog(QStringLiteral("svip"), QStringLiteral("vip"));
              });
              ok &= render(prefix + QStringLiteral("region_no_server.png"), iconPage(), [](QQuickWindow *) {
                  DialogHost::instance().show(QStringLiteral("PopupDialog"), regionNoServerDialog());
              });
              ok &= renderConnectionDialogs(prefix);
              // The pages as the app's root view shows them.
              routerReady().resetForTests();
              ok &= render(prefix + QStringLiteral("init_page.png"),
                  QStringLiteral(" AppRoot { anchors.fill: parent }\n"));
              // As the demonstration shows it: the simulated tunnel's notice on top.
              SimulatedTunnelHost::installForApp(QString::fromLatin1(VpnModel::kChannelName));
              ok &= render(prefix + QStringLiteral("init_page_simulated.png"),
                  QStringLiteral(" AppRoot { anchors.fill: parent }\n"));
              // The host is installed process-wide, so it must go before the next picture. Left in
              // place, its notice would also appear in the plain init_page.png of the following
              // pass.
              SimulatedTunnelHost::removeAppHostForTests();
              // /luckySpin stands for an address that leads to the not-found page. The router is
              // marked ready first, since the reset above left it waiting, and then told to go
              // there. If no root state is current the navigation is skipped and the picture shows
              // whatever page is up.
              ok &= render(prefix + QStringLiteral("not_found_page.png"),
                  QStringLiteral(" AppRoot { anchors.fill: parent }\n"), [](QQuickWindow *) {
                      routerReady().complete();
                      if (AppRootState *root = AppRootState::current())
                          root->router()->go(QStringLiteral("/luckySpin"));
                  });
              // Takes back the complete() from the callback above, so the ready mark does not
              // carry over into later scenes.
              routerReady().resetForTests();
              ok &= render(prefix + QStringLiteral("crash_screen.png"), crashPage(lang));
              ok &= render(
                  prefix + QStringLiteral("copy_notice.png"), controlsPage(t), [&](QQuickWindow *window) {
                      // Any view of the page will do as the asking context.
                      QQuickItem *context = nullptr;
                      // Looks two levels down, at the children of the content item's children, and
                      // keeps the first one that belongs to a QML engine. Items made by C++ alone
                      // have no engine, so qmlEngine() returns null for them and they are passed
                      // over. If none qualifies, context stays null.
                      const auto items = window->contentItem()->childItems();
                      for (QQuickItem *item : items) {
                          const auto inner = item->childItems();
                          for (QQuickItem *child : inner) {
                              if (!context && qmlEngine(child))
                                  context = child;
                          }
                      }
                      copyToClipboard(context, QStringLiteral("KV-2931"), t.copied);
                  });
              // Each word serves both as the phase given to showDnsPhase() and as part of the file
              // name, for example dns_test_idle.png. Renaming one here without changing
              // showDnsPhase() would quietly draw the idle panel.
              for (const char *phase : { "idle", "running", "results", "timeout" }) {
                  const QString name = QString::fromLatin1(phase);
                  ok &= render(prefix + QStringLiteral("dns_test_") + name + QStringLiteral(".png"),
                      checksPage(), [name](QQuickWindow *window) { showDnsPhase(window, name); });
              }
              ok &= render(prefix + QStringLiteral("port_check.png"), checksPage(), [](QQuickWindow *) {
                  auto *s = new PortCheckDialogState;
                  // Two ports with one false and one true flag, so that a single picture shows
                  // both outcomes.
                  s->setReport(localPortReport({ 1234, 9876 }, { false, true }));
                  DialogHost::instance().show(QStringLiteral("PortCheckDialog"), s);
              });
              ok &= render(prefix + QStringLiteral("repair_confirm.png"), iconPage(), [](QQuickWindow *) {
                  // The dialog's result comes through a coroutine, which must not hold up this
                  // callback, or render() would not get to the grab. So it is started on its own
                  // and left waiting while the picture is taken. The lambda captures nothing, and
                  // should stay that way: the closure is a temporary, gone after this statement,
                  // and captures would be gone too when the coroutine resumes.
                  spawnGuarded([]() -> QCoro::Task<> {
                      QCoro::Task<QVariant> dialog = NetworkRepair::showRepairNetworkDialog(RepairContext {});
                      co_await std::move(dialog);
                  }());
              });
              for (const bool success : { true, false }) {
                  ok &= render(prefix
                          + (success ? QStringLiteral("repair_success.png")
                                     : QStringLiteral("repair_failed.png")),
                      iconPage(), [success](QQuickWindow *) {
                          DialogHost::instance().show(
                              QStringLiteral("PopupDialog"), repairNetworkResultDialog(success));
                      });
              }
              return ok;
          });
    // A single failed picture in one of the passes is enough for exit code 1, so a script can tell
    // without reading the printed lines.
    return ok ? 0 : 1;
}
