/*
 * Answers the configuration requests of the fake service on two paths, a v3 one and a legacy one,
 * out of one shared in-memory state. A request goes through `configurations`, which settles the
 * language, to `FakeRemoteConfig::reply`, which copies the values, adds the greeting and wraps
 * them in the shape of the path asked. The setters write into the same state, so a change shows in
 * the next reply of both paths. That state lives as long as the process, so a test that changes it
 * needs `reset` to keep its values out of the next test.
 */
#include "tests/fake_service/config_endpoints.h"

#include "core/helpers.h"
#include "tests/fake_service/fake_types.h"

#include <QJsonArray>

namespace {

// What both paths serve. The member initializers are the defaults, so a plain `Served {}` is a
// complete starting state. `reset` relies on that: give a new field its default here and it is
// reset along with the rest.
struct Served
{
    QJsonObject values = FakeRemoteConfig::defaultValues();
    QJsonObject update = FakeRemoteConfig::defaultUpdate();
    // Milliseconds since 1970, hence the 64 bits: the number is far beyond the 2147483647 a 32-bit
    // int can hold.
    qint64 lastModified = 1766300000000; // 2025-12-21
};

Served &served()
{
    // Built on the first call and not at program start, so the default maps are made only once
    // something asks for them. Later calls return the same object, and the setters change it
    // through this reference.
    static Served s;
    return s;
}

// The body of both routes; they differ only in `legacy`, which picks the envelope. The values and
// the update come from the same state either way.
FakeReply configurations(const FakeRequest &request, bool legacy)
{
    // A missing `lang`, or one that is not a text, reads as empty here and is answered as "en"
    // below.
    const QString lang = request.params.value(QStringLiteral("lang")).toString();
    return FakeReply::json(FakeRemoteConfig::reply(lang.isEmpty() ? QStringLiteral("en") : lang, legacy));
}

// Nothing refers to these two objects by name. They are here for their constructors, which take
// the path and the handler, so they are not leftovers to be removed as unused.
const FakeEndpointRegistration v3Config(
    QStringLiteral("/api/v3/configurations"), [](const FakeRequest &r) { return configurations(r, false); });
// The command is part of the registered text, as the legacy path is told apart by its query and
// not by the path alone.
const FakeEndpointRegistration legacyConfig(QStringLiteral("/light/dispatch/v2?cmd=const"),
    [](const FakeRequest &r) { return configurations(r, true); });

} // namespace

// Makes a new map on each call, so a caller may change its copy freely. `Served` starts from it,
// and after `setValues` it is the way to get the starting values back without a full `reset`.
QJsonObject FakeRemoteConfig::defaultValues()
{
    // Nearly everything is text, numbers and switches too ("15", "true", "on"), so a client has to
    // convert it. Menus are JSON inside a text: their raw literals are split over several lines
    // and joined by the compiler, so brackets balance only across the pieces. Backslashes in
    // ordinary literals are doubled: the split tunnel rule reads `(?:^|.*\.)korvinet\.test$`,
    // which takes "korvinet.test" and "a.korvinet.test" but not "mykorvinet.test". In
    // `welcome_note` the client receives a backslash followed by "n", and the entity as written,
    // not a line break and a space.
    return {
        { QStringLiteral("api_version"), QStringLiteral("3") },
        { QStringLiteral("config_update_interval"), QStringLiteral("15") },
        { QStringLiteral("domain_check_period"), QStringLiteral("2") },
        { QStringLiteral("popup_display_limit"), QStringLiteral("3") },
        { QStringLiteral("enable_coupon"), QStringLiteral("true") },
        { QStringLiteral("checkin_status"), QStringLiteral("on") },
        { QStringLiteral("official_web_domain"), fakeWebLink(QString()) },
        { QStringLiteral("session_timeout_duration"), QStringLiteral("30") },
        { QStringLiteral("req_append_clipboard_data"), QStringLiteral("u|sc") },
        { QStringLiteral("default_routing_mode"), QStringLiteral("split") },
        { QStringLiteral("routing_modes"),
            encodeJson(QJsonObject { { QStringLiteral("split_app"), QStringLiteral("false") },
                { QStringLiteral("split_domain"), QStringLiteral("fixed") } }) },
        { QStringLiteral("split_tunnel_rules"), QStringLiteral("(?:^|.*\\.)korvinet\\.test$") },
        { QStringLiteral("split_routing_domain_included_rules"), QStringLiteral(".*\\.(?:test|example)$") },
        { QStringLiteral("split_routing_domain_excluded_rules"), QStringLiteral(".*\\.local$") },
        { QStringLiteral("split_routing_cidr_included_rules"),
            QStringLiteral("10.8.0.0/16, 192.0.2.10 | 2001:db8::1") },
        { QStringLiteral("split_routing_popular_sites"),
            encodeJson(QJsonArray {
                QJsonObject { { QStringLiteral("name"), QStringLiteral("Google") },
                    { QStringLiteral("aliasURL"),
                        QJsonArray { QStringLiteral("google.com"), QStringLiteral("gstatic.com") } },
                    { QStringLiteral("matchType"), QStringLiteral("contains") } },
                QJsonObject { { QStringLiteral("name"), QStringLiteral("Example") },
                    { QStringLiteral("aliasURL"), QJsonArray { QStringLiteral("example.test") } },
                    { QStringLiteral("matchType"), QStringLiteral("wildcard") } } }) },
        // The country button hides for users in these countries only.
        { QStringLiteral("country_icon_hidden"), QStringLiteral("kp|cu") },
        { QStringLiteral("nodes_notice_bar"),
            QStringLiteral("Tokyo and Frankfurt nodes are back at full speed.") },
        { QStringLiteral("nodes_notice_bar_link"), fakeWebLink(QStringLiteral("/news")) },
        { QStringLiteral("max_extra_devices"), QStringLiteral("20") },
        { QStringLiteral("menu_font_scale"), QStringLiteral("1") },
        { QStringLiteral("menu_region_margin"), QStringLiteral("16") },
        { QStringLiteral("menu_vertical_padding"), QStringLiteral("6") },
        { QStringLiteral("country_setting_hidden"), QStringLiteral("") },
        { QStringLiteral("contact_menu_width"), QStringLiteral("120") },
        { QStringLiteral("app_review_switch"),
            encodeJson(QJsonObject { { QStringLiteral("status"), QStringLiteral("off") },
                { QStringLiteral("macos"), QStringLiteral("all") } }) },
        { QStringLiteral("acc_deletion_status"),
            encodeJson(QJsonObject { { QStringLiteral("status"), QStringLiteral("on") },
                { QStringLiteral("macos"), QStringLiteral(">0.9") } }) },
        { QStringLiteral("guest_mode_status"), QStringLiteral("on") },
        { QStringLiteral("update_all_channel"), QStringLiteral("check") },
        // One of each kind: immediate, delayed, disabled, removed, for
        // signed-in users only, not for guests, and one whose period cannot
        // be read (skipped on its own).
        { QStringLiteral("notification_list"),
            encodeJson(QJsonArray {
                QJsonObject { { QStringLiteral("id"), QStringLiteral("welcome-2026") },
                    { QStringLiteral("title"), QStringLiteral("Welcome") },
                    { QStringLiteral("payload"), QStringLiteral("New servers in Tokyo are online.") },
                    { QStringLiteral("url"), QStringLiteral("#nodes") } },
                QJsonObject { { QStringLiteral("id"), 2 },
                    { QStringLiteral("title"), QStringLiteral("We miss you") },
                    { QStringLiteral("payload"), QStringLiteral("Your plan is waiting.") },
                    { QStringLiteral("url"), QStringLiteral("#store") },
                    { QStringLiteral("delay_time"), QStringLiteral("3") },
                    { QStringLiteral("delay_unit"), QStringLiteral("days") } },
                QJsonObject { { QStringLiteral("id"), 3 }, { QStringLiteral("title"), QStringLiteral("Off") },
                    { QStringLiteral("disabled"), QStringLiteral("on") } },
                QJsonObject {
                    { QStringLiteral("id"), 4 }, { QStringLiteral("disabled"), QStringLiteral("remove") } },
                QJsonObject { { QStringLiteral("id"), 5 },
                    { QStringLiteral("title"), QStringLiteral("Members") },
                    { QStringLiteral("include"), QStringLiteral("loggedin") } },
                QJsonObject { { QStringLiteral("id"), 6 },
                    { QStringLiteral("title"), QStringLiteral("Sign up") },
                    { QStringLiteral("exclude"),
                        QJsonArray { QStringLiteral("guest"), QStringLiteral("anonymous") } } },
                QJsonObject { { QStringLiteral("id"), 7 },
                    { QStringLiteral("title"), QStringLiteral("Broken") },
                    { QStringLiteral("start_time"), QStringLiteral("soon") } } }) },
        { QStringLiteral("node_region_masking"), QStringLiteral(R"({"seo":"1","*":"0"})") },
        { QStringLiteral("anonymous_start_page"), QStringLiteral(R"({"seo":"signup","*":null})") },
        { QStringLiteral("internet_test_status"),
            encodeJson(QJsonObject { { QStringLiteral("status"), QStringLiteral("on") },
                { QStringLiteral("domains"),
                    QJsonArray { QStringLiteral("http://127.0.0.1:9461/generate_204") } },
                { QStringLiteral("on_fail_action"), QStringLiteral("notify") } }) },
        { QStringLiteral("new_relic_log_events"),
            encodeJson(QJsonObject { { QStringLiteral("domain_error_single"), true },
                { QStringLiteral("domain_error_group"), true } }) },
        // Menus and the links they open, all on loopback.
        { QStringLiteral("bottom_navbar_menus"),
            QStringLiteral(R"([{"route":"topSites"},{"route":"store"},{"route":"home"},)"
                           R"({"route":"helpMenu"},{"route":"setting"}])") },
        { QStringLiteral("home_appbar_action_menus"),
            QStringLiteral(R"([{"route":"notice"},{"route":"inAppMessage"}])") },
        { QStringLiteral("menu_regions"),
            QStringLiteral(
                R"([[{"route":"account"}],[{"route":"store"},{"route":"couponCenter"}],)"
                R"([{"route":"share"},{"route":"refer"}],)"
                R"([{"route":"contact"},{"route":"topSites"},{"route":"setting"},{"route":"about"}]])") },
        { QStringLiteral("contact_menus"),
            QStringLiteral(R"([{"route":"notice"},{"route":"faq"},{"route":"liveChat"},{"route":"telegram"},)"
                           R"({"route":"website"},{"route":"repairNetwork"},{"route":"bugReport"}])") },
        { QStringLiteral("live_chat_link"), fakeWebLink(QStringLiteral("/chat")) },
        { QStringLiteral("contact_telegram"), fakeWebLink(QStringLiteral("/telegram")) },
        { QStringLiteral("contact_telegram_group"), fakeWebLink(QStringLiteral("/telegram-group")) },
        { QStringLiteral("contact_website"), fakeWebLink(QStringLiteral("/")) },
        { QStringLiteral("feature_request_link"), fakeWebLink(QStringLiteral("/ideas")) },
        { QStringLiteral("bug_report_link"), fakeWebLink(QStringLiteral("/bugs")) },
        { QStringLiteral("home_popup"), QStringLiteral("New servers in Tokyo and Frankfurt are online.") },
        { QStringLiteral("shop_popup"), QStringLiteral("Yearly plans are 20% off this week.") },
        { QStringLiteral("shop_popup_link"), fakeWebLink(QStringLiteral("/offers")) },
        { QStringLiteral("payment_methods"), QStringLiteral("alipay|wechat|usdt") },
        { QStringLiteral("rec_payment_methods"), QStringLiteral("alipay") },
        // The home notices, the FAQ's "more" link and the backup address.
        { QStringLiteral("home_popup_link"), fakeWebLink(QStringLiteral("/news")) },
        { QStringLiteral("popup_display_limit"), QStringLiteral("3") },
        { QStringLiteral("home_notice_bar"),
            QStringLiteral(
                "Scheduled maintenance on Sunday 02:00-03:00 UTC; connections may drop briefly.") },
        { QStringLiteral("home_notice_bar_link"), fakeWebLink(QStringLiteral("/status")) },
        { QStringLiteral("faq_link"), fakeWebLink(QStringLiteral("/faq")) },
        { QStringLiteral("backup_domain"), fakeWebLink(QStringLiteral("/backup")) },
        { QStringLiteral("contact_menu_vertical_padding"), QStringLiteral("24") },
        { QStringLiteral("help_menus"),
            QStringLiteral(
                R"([[{"route":"notice"},{"route":"faq"},{"route":"repairNetwork"}],)"
                R"([{"route":"liveChat"},{"route":"telegram","color":"0xFF229ED9"}],)"
                R"([{"route":"website"},{"route":"backupDomain"}],[],)"
                R"([{"route":"bugReport","title":"Report a problem on {{platform}}"},{"route":"toursReset"}]])") },
        { QStringLiteral("hub_domains"), QStringLiteral("") },
        { QStringLiteral("hub_needles"), QStringLiteral("") },
        { QStringLiteral("notification_list"), QStringLiteral("[]") },
        { QStringLiteral("support_email"), QStringLiteral("support@korvinet.invalid") },
        { QStringLiteral("welcome_note"), QStringLiteral("Fast lines,\\nfewer&nbsp;waits.") },
    };
}

// The update block that goes out beside the values, kept apart from them because each envelope
// gives it a key of its own. `Served` starts from it.
QJsonObject FakeRemoteConfig::defaultUpdate()
{
    // Versions are texts, so "1.0.0" keeps its three parts.
    return { { QStringLiteral("version"), QStringLiteral("1.0.0") },
        { QStringLiteral("manual_check_version"), QStringLiteral("") },
        { QStringLiteral("force_version"), QStringLiteral("0") },
        { QStringLiteral("message"), QStringLiteral("Faster start-up and fewer reconnects.") },
        { QStringLiteral("url"), fakeWebLink(QStringLiteral("/files/korvinet_mac.pkg")) } };
}

void FakeRemoteConfig::setValues(const QJsonObject &values)
{
    // Replaces the whole map without merging: passing a single key leaves just that key, plus the
    // greeting `reply` adds. Use `setValue` to change one entry and keep the others.
    served().values = values;
}

// Hands out a copy, without the greeting. Changing it has no effect until it is given back through
// `setValues`.
QJsonObject FakeRemoteConfig::values()
{
    return served().values;
}

void FakeRemoteConfig::setValue(const QString &key, const QJsonValue &value)
{
    // Adds the key or overwrites it. The stamp does not move by itself, so a test that needs the
    // change to look newer calls `setLastModified` as well.
    served().values.insert(key, value);
}

void FakeRemoteConfig::setUpdate(const QJsonObject &update)
{
    // Replaces the block whole, like `setValues`; to alter one field, start from `defaultUpdate()`
    // and pass the result.
    served().update = update;
}

void FakeRemoteConfig::setLastModified(qint64 ms)
{
    // Taken as given, without a check against the old stamp, so a test can also move it back.
    served().lastModified = ms;
}

void FakeRemoteConfig::reset()
{
    // Assigns into the existing object, so values, update and stamp return to their defaults in
    // one step. The two routes stay registered, as they are not part of this state.
    served() = Served {};
}

// Builds the full reply body from the state as it is at the time of the call; nothing is cached
// between requests.
QJsonObject FakeRemoteConfig::reply(const QString &lang, bool legacy)
{
    // A copy, so the greeting added next stays out of the stored values and one request's language
    // cannot leak into another's reply.
    QJsonObject values = served().values;
    // The one value that depends on the language. Only the exact text "zh_hans" gives the Chinese
    // greeting; "en", "de" or "zh_Hans" give "Welcome". It is inserted last, so it also replaces a
    // `welcome_title` that a test has set.
    values.insert(QStringLiteral("welcome_title"),
        lang == QLatin1String("zh_hans") ? QStringLiteral("欢迎使用") : QStringLiteral("Welcome"));
    // One stamp serves the three sections, so they always look changed together; a test cannot age
    // the translations alone.
    const QJsonObject lastModified { { QStringLiteral("config"), served().lastModified },
        { QStringLiteral("translation"), served().lastModified },
        { QStringLiteral("ads"), served().lastModified } };
    // The legacy shape nests values and update under `const`, as `const.kv` and `const.update`,
    // while the newer one has them at the top as `config` and `app_update`. Status and stamps sit
    // at the top in both, so a field meant for both paths has to be added to each return.
    if (legacy) {
        return { { QStringLiteral("status"), QStringLiteral("ok") },
            { QStringLiteral("const"),
                QJsonObject {
                    { QStringLiteral("kv"), values }, { QStringLiteral("update"), served().update } } },
            { QStringLiteral("last_modified"), lastModified } };
    }
    return { { QStringLiteral("status"), QStringLiteral("ok") }, { QStringLiteral("config"), values },
        { QStringLiteral("app_update"), served().update },
        { QStringLiteral("last_modified"), lastModified } };
}
