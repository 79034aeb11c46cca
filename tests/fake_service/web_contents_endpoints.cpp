/*
 * Answers web-contents requests with lists of ads, tours, FAQ entries and top sites, and draws the
 * pictures those lists refer to. A request is matched by type and language against lists set by
 * tests, then against the built-in defaults, and the result goes out either as a JSON array or as
 * JSON text. The setters and the handler share one Served object, so a changed setting holds for
 * later requests until reset() replaces it. The picture endpoints do not depend on that state:
 * they paint their PNG anew for each request.
 */
#include "tests/fake_service/web_contents_endpoints.h"

#include "core/helpers.h"
#include "tests/fake_service/fake_types.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

namespace {

// Everything a test can alter about the replies. The initialisers are the defaults, and reset()
// relies on them: a new switch needs its default here to be restored between tests.
struct Served
{
    // Holds only lists set through setItems(); the built-in lists are made on request and never
    // stored here.
    QHash<QString, QJsonArray> items; // "<type>/<lang>"
    bool chineseMissingOnce = true;
    // Turns true when the one-time 404 has been sent. It is one flag for all content types, so a
    // 404 for "ads" uses up the one for "faq" too.
    bool chineseMissingUsed = false;
    bool chineseAsText = true;
    bool defaultTours = false;
};

// Builds the state on first use, which avoids any dependence on the order in which static objects
// are initialised.
Served &served()
{
    static Served s;
    return s;
}

// Builds one item from key and value pairs, for the ads as well as the tours and FAQ entries. Keys
// are read as Latin-1, so keep them ASCII. A key given twice keeps its last value, and the order
// of the pairs is lost because QJsonObject sorts its keys.
QJsonObject ad(std::initializer_list<std::pair<const char *, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &[key, value] : fields)
        o.insert(QString::fromLatin1(key), value);
    return o;
}

// Paints a gradient from the top left to the bottom right corner with a white ring in the middle,
// and returns it encoded as PNG. Like the tour pictures it uses no text, so no fonts are needed.
QByteArray pictureBytes(const QColor &from, const QColor &to, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    // The radius is a quarter of the height: a 360 by 480 picture gets a ring of radius 120 around
    // (180, 240). No brush is set, so only the outline is drawn.
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 4, size.height() / 4);
    // The painter has to let go of the image before it is encoded; the same order is kept in
    // tourPicture().
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps the PNG as a 200 reply. The delay is only noted in the reply here, so this call itself
// does not wait.
FakeReply picture(const QColor &from, const QColor &to, const QSize &size, int delayMs = 0)
{
    FakeReply reply = FakeReply::text(pictureBytes(from, to, size), 200, "image/png");
    reply.delayMs = delayMs;
    return reply;
}

// Takes a request through three steps: the one-time 404, the choice of the list, and the form of
// the reply. With the default settings, "ads" in "zh-hans" over HTTP gets a 404 first; the second
// request finds no list under "ads/zh-hans", takes the "zh_hans" ads and sends them as text under
// "data".
FakeReply webContents(const FakeRequest &request)
{
    const QString type = request.params.value(QStringLiteral("content_type")).toString();
    const QString lang = request.params.value(QStringLiteral("content_language")).toString();
    // This must stay a reference: on a copy the used flag set below would be lost and every
    // "zh-hans" request would fail.
    Served &s = served();
    // Only the hyphenated spelling is refused; "zh_hans" passes. The test comes before the lookup,
    // so even a list set for "zh-hans" is held back once. Tests that want it at once switch the
    // 404 off first.
    if (lang == QLatin1String("zh-hans") && s.chineseMissingOnce && !s.chineseMissingUsed) {
        s.chineseMissingUsed = true;
        return FakeReply::fail(QStringLiteral("not found"), 404);
    }
    // The language is used exactly as the request spells it, so a list set for "zh_hans" is not
    // found by a "zh-hans" request, which then gets the defaults.
    const QString key = type + QLatin1Char('/') + lang;
    // Stays empty when no branch applies, which gives a successful reply with an empty list rather
    // than an error. That happens for "ads" in "fr", for "tour" while the default tours are off,
    // and for an unknown type.
    QJsonArray items;
    // Asks whether the key exists, not whether its list has items, so a test can set an empty
    // array to suppress the defaults.
    if (s.items.contains(key))
        items = s.items.value(key);
    else if (type == QLatin1String("ads") && lang == QLatin1String("en"))
        items = FakeWebContents::defaultAds(lang);
    else if (type == QLatin1String("ads") && lang.startsWith(QLatin1String("zh")))
        items = FakeWebContents::defaultAds(QStringLiteral("zh_hans"));
    else if (type == QLatin1String("tour") && s.defaultTours)
        items = FakeWebContents::defaultTours(
            lang.startsWith(QLatin1String("zh")) ? QStringLiteral("zh_hans") : lang);
    else if (type == QLatin1String("faq"))
        items = FakeWebContents::defaultFaq(
            lang.startsWith(QLatin1String("zh")) ? QStringLiteral("zh_hans") : QStringLiteral("en"));
    else if (type == QLatin1String("top-sites"))
        items = FakeWebContents::defaultTopSites(
            lang.startsWith(QLatin1String("zh")) ? QStringLiteral("zh_hans") : lang);
    // The text form is an HTTP reply's; TCP clients read "content" only.
    if (lang.startsWith(QLatin1String("zh")) && s.chineseAsText && request.transport != QLatin1String("tcp"))
        return FakeReply::json(QJsonObject { { QStringLiteral("data"), encodeJson(items) } });
    // Reached by the other languages, by TCP requests, and by Chinese over HTTP once the text form
    // is switched off. Here the list is a real JSON array.
    return FakeReply::ok({ { QStringLiteral("content"), items } });
}

const FakeEndpointRegistration v3WebContents(QStringLiteral("/api/v3/web-contents"), webContents);

// The path helpers only join constant text, so they can be called here during static
// initialisation. The ads name this picture as "/ads/popup.png"; the registered path has
// "/proxy/web-content" in front, and the two have to be kept in step.
const FakeEndpointRegistration popupPicture(FakeWebContents::imagePath(QStringLiteral("popup.png")),
    [](const FakeRequest &) { return picture(QColor(0xFF0EBA6C), QColor(0xFF0B3D91), QSize(360, 480)); });
const FakeEndpointRegistration bannerPicture(FakeWebContents::imagePath(QStringLiteral("banner.png")),
    [](const FakeRequest &) { return picture(QColor(0xFFF8B500), QColor(0xFFE0457B), QSize(400, 90)); });
const FakeEndpointRegistration fullPicture(FakeWebContents::imagePath(QStringLiteral("full.png")),
    [](const FakeRequest &) { return picture(QColor(0xFF202040), QColor(0xFF0EBA6C), QSize(420, 720)); });
// The name comes from the same helper that ad 106 uses, so the item and its endpoint cannot drift
// apart.
const FakeEndpointRegistration slowPicture(
    FakeWebContents::imagePath(FakeWebContents::slowImageName()), [](const FakeRequest &) {
        return picture(
            QColor(0xFF444444), QColor(0xFF999999), QSize(360, 200), FakeWebContents::kSlowImageMs);
    });

// One picture per tour step: a card in the brand colours.
FakeReply tourPicture(int step, const QColor &colour)
{
    // The canvas starts transparent, so only the card and its dots cover what lies behind the
    // picture.
    QImage image(QSize(420, 720), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::white, 4));
    // The card is centred on (210, 320), the point the dots are laid out around.
    painter.drawRoundedRect(QRect(40, 200, 340, 240), 24, 24);
    // As many dots as the step's number (no fonts in a console process).
    painter.setBrush(Qt::white);
    // Dots are 80 apart and centred as a row: step 3 puts them at x 130, 210 and 290, and step 1
    // puts its only dot at 210. Four dots still fit on the card; a fifth would make the row run
    // over its edges.
    for (int i = 0; i < step; ++i)
        painter.drawEllipse(QPoint(210 - (step - 1) * 40 + i * 80, 320), 24, 24);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return FakeReply::text(bytes, 200, "image/png");
}

// The file names have to match those in the "field_medias" of defaultTours(), which gives them as
// "/tours/step1.png" and so on.
const FakeEndpointRegistration tourPicture1(FakeWebContents::tourImagePath(QStringLiteral("step1.png")),
    [](const FakeRequest &) { return tourPicture(1, QColor(0xFF0EBA6C)); });
const FakeEndpointRegistration tourPicture2(FakeWebContents::tourImagePath(QStringLiteral("step2.png")),
    [](const FakeRequest &) { return tourPicture(2, QColor(0xFFF8B500)); });
const FakeEndpointRegistration tourPicture3(FakeWebContents::tourImagePath(QStringLiteral("step3.png")),
    [](const FakeRequest &) { return tourPicture(3, QColor(0xFF0B3D91)); });

// One logo for each "field_logo" path in defaultTopSites(). The paths are spelled out here without
// a helper, so renaming a logo means changing both places.
const FakeEndpointRegistration siteLogos[] = {
    { QStringLiteral("/proxy/web-content/top-sites/news.png"),
        [](const FakeRequest &) { return picture(QColor(0xFFE53935), QColor(0xFFFF8A65), QSize(96, 96)); } },
    { QStringLiteral("/proxy/web-content/top-sites/video.png"),
        [](const FakeRequest &) { return picture(QColor(0xFF3949AB), QColor(0xFF4FC3F7), QSize(96, 96)); } },
    { QStringLiteral("/proxy/web-content/top-sites/mail.png"),
        [](const FakeRequest &) { return picture(QColor(0xFF00897B), QColor(0xFFAED581), QSize(96, 96)); } },
    { QStringLiteral("/proxy/web-content/top-sites/maps.png"),
        [](const FakeRequest &) { return picture(QColor(0xFFF9A825), QColor(0xFF8D6E63), QSize(96, 96)); } },
};

} // namespace

QString FakeWebContents::tourImagePath(const QString &name)
{
    return QStringLiteral("/proxy/web-content/tours/") + name;
}

// Affects only requests without a list of their own: tours given through setItems() are served
// whether this is on or off.
void FakeWebContents::setDefaultToursServed(bool on)
{
    served().defaultTours = on;
}

// The language changes just one thing, the label of the next step in tour 302; the rest is the
// same for every language.
QJsonArray FakeWebContents::defaultTours(const QString &lang)
{
    // An exact test: "zh" or "zh-hans" would give the English label, which is why webContents()
    // maps every language starting with "zh" to "zh_hans" before the call.
    const bool zh = lang == QLatin1String("zh_hans");
    const QString audiences = QStringLiteral("anonymous|guest|new|free|free_purchased|vip|regular");
    // The configuration is JSON text inside a paragraph tag, with its numbers and colour as
    // strings, so a client has to remove the markup before it can parse it. Tour 302 carries the
    // same kind of text without the tag.
    const QString extra = QStringLiteral(
        R"(<p>{"backgroundColor":"0xFF0B3D91","backgroundOpacity":"0.85","fit":"contain",)"
        R"("skipPosition":{"top":"24","right":"16"},"controllerPosition":{"bottom":"30"}}</p>)");
    // All items share one audience list, so none stands out by audience. Tours 304, 306, 307 and
    // 308 each have a single oddity: the broken configuration, the lowest version, the highest
    // version and the excluded channels. Keep it to one per item, so that a failing test points to
    // one rule. Tour 302 also differs from 301 in giving its opacity as a word, not a number.
    return {
        ad({ { "nid", "301" }, { "field_app_page", "home" }, { "field_target", audiences },
            { "field_medias", "/tours/step1.png|/tours/step2.png" }, { "field_extra_config", extra } }),
        ad({ { "nid", "302" }, { "field_app_page", "home" }, { "field_target", audiences },
            { "field_medias", "/tours/step3.png" }, { "field_next_step_page", "setting" },
            { "field_next_step_label", QString::fromUtf8(zh ? "<b>看看设置</b>" : "<b>On to settings</b>") },
            // The steps before it put the controls at the same places, so
            // they stay put from step to step.
            { "field_extra_config",
                R"({"fit":"cover","backgroundOpacity":"dim","skipPosition":{"top":"24","right":"16"},)"
                R"("controllerPosition":{"bottom":"30"}})" } }),
        ad({ { "nid", "303" }, { "field_app_page", "setting" }, { "field_target", audiences },
            { "field_medias", QStringLiteral("/tours/step1.png|/tours/") + missingImageName() },
            { "field_extra_config", extra } }),
        ad({ { "nid", "304" }, { "field_app_page", "account" }, { "field_target", audiences },
            { "field_medias", "/tours/step2.png" }, { "field_extra_config", "{broken" } }),
        ad({ { "nid", "" }, { "field_app_page", "home" }, { "field_target", audiences },
            { "field_medias", "/tours/step1.png" } }),
        ad({ { "nid", "306" }, { "field_app_page", "home" }, { "field_target", audiences },
            { "field_min_version", "99.0.0" }, { "field_medias", "/tours/step1.png" } }),
        ad({ { "nid", "307" }, { "field_app_page", "home" }, { "field_target", audiences },
            { "field_max_version", "0.1" }, { "field_medias", "/tours/step1.png" } }),
        ad({ { "nid", "308" }, { "field_app_page", "home" }, { "field_target", audiences },
            { "field_exclude_channels", "*" }, { "field_medias", "/tours/step1.png" } }),
    };
}

// Any language other than "zh_hans" gets the English titles and bodies, so a request in "fr" still
// receives a full list, unlike one for ads.
QJsonArray FakeWebContents::defaultTopSites(const QString &lang)
{
    const bool zh = lang == QLatin1String("zh_hans");
    auto t
        = [zh](const char *en, const char *cn) { return zh ? QString::fromUtf8(cn) : QString::fromUtf8(en); };
    // Does the same as ad(), with the same limits on its keys.
    auto site = [](std::initializer_list<std::pair<const char *, QJsonValue>> fields) {
        QJsonObject o;
        for (const auto &[key, value] : fields)
            o.insert(QString::fromLatin1(key), value);
        return o;
    };
    // The first three sites spell the promoted mark in three ways: "true", "1" and "on". The bar
    // separates several values in one field: site 201 has two links and two categories. Site 206
    // has no link at all, 207 names another app and 208 excludes channels by a pattern. Some
    // titles hold character references or tags, so they are not plain text as sent.
    return {
        site({ { "nid", "201" }, { "title", t("Daily &amp; News", "每日新闻") }, { "promote", "true" },
            { "field_category", "news&amp;media|reading" }, { "field_logo", "/top-sites/news.png" },
            { "field_links",
                fakeWebLink(QStringLiteral("/news")) + QLatin1Char('|')
                    + fakeWebLink(QStringLiteral("/news-mirror")) },
            { "body",
                t("<p>Headlines, <a href=\"/news/today\">today</a>.</p>",
                    "<p>今日<a href=\"/news/today\">头条</a>。</p>") } }),
        // The same promoted site once more: listed once under "featured".
        site({ { "nid", "202" }, { "title", t("Daily &amp; News", "每日新闻") }, { "promote", "1" },
            { "field_category", "featured" }, { "field_logo", "/top-sites/news.png" },
            { "field_links", fakeWebLink(QStringLiteral("/news")) } }),
        site({ { "nid", "203" }, { "title", t("<b>Video</b> Hub", "<b>视频</b>中心") }, { "promote", "on" },
            { "field_category", "video|news&amp;media" }, { "field_logo", "/top-sites/video.png" },
            { "field_links", fakeWebLink(QStringLiteral("/video")) },
            { "body", t("<p>Films and clips.</p>", "<p>电影与短片。</p>") } }),
        site({ { "nid", "204" }, { "title", t("Mail", "邮箱") }, { "field_category", "tools" },
            { "field_logo", "/top-sites/mail.png" }, { "field_links", fakeWebLink(QStringLiteral("/mail")) },
            { "body", t("<p>Your inbox.</p>", "<p>你的收件箱。</p>") } }),
        site({ { "nid", "205" }, { "title", t("Maps", "地图") }, { "field_category", "tools|reading" },
            { "field_logo", "/top-sites/maps.png" },
            { "field_links", fakeWebLink(QStringLiteral("/maps")) } }),
        site({ { "nid", "206" }, { "title", t("No link", "无链接") }, { "field_category", "tools" } }),
        site({ { "nid", "207" }, { "title", "Other app only" }, { "field_apps", "otherapp" },
            { "field_category", "tools" } }),
        site({ { "nid", "208" }, { "title", "Not for store channels" },
            { "field_exclude_channels", "store*" }, { "field_category", "tools" } }),
    };
}

// Gives the path under which a picture is served, not the shorter "/ads/" form the items carry.
QString FakeWebContents::imagePath(const QString &name)
{
    return QStringLiteral("/proxy/web-content/ads/") + name;
}

QString FakeWebContents::slowImageName()
{
    return QStringLiteral("slow.png");
}

// No endpoint here is registered under this name, neither for ads nor for tours. Ad 107 and tour
// 303 depend on that, so do not add a picture with this name.
QString FakeWebContents::missingImageName()
{
    return QStringLiteral("missing.png");
}

// The language must be exactly "zh_hans" to get Chinese. Ads 108 to 115 have the same English
// title in both languages.
QJsonArray FakeWebContents::defaultAds(const QString &lang)
{
    const bool zh = lang == QLatin1String("zh_hans");
    // Both texts are read as UTF-8, which the Chinese ones need.
    const auto t = [zh](const char *en, const char *cn) { return QString::fromUtf8(zh ? cn : en); };
    // Has no "admin" entry; ads 108 and 109 spell out their own audiences to cover that case.
    const QString audiences = QStringLiteral("anonymous|guest|new|free|free_purchased|vip|regular");
    // Numbers are sent as text, as in a frequency of "2", with one exception: the highest version
    // of ad 115 is the JSON number 0.1, while tour 307 has the text "0.1". Ad 105 gathers odd
    // values: a frequency of "abc", a display time of "-5" and a configuration whose quotes are
    // character references. Ads 110 and 111 bring the types "video" and "admob". Ids are unique
    // within one content type only: top sites and FAQ entries both count from 201.
    return {
        ad({ { "nid", "101" }, { "title", t("Go further with VIP", "升级 VIP，畅享更快线路") },
            { "field_type", "image_media" }, { "field_remote_media", "/ads/popup.png" },
            { "field_link", "/store" }, { "field_region", "launch|connect" }, { "field_target", audiences },
            { "field_behavior", "" }, { "field_frequency", "2" }, { "field_display_time", "3" },
            { "field_auto_dismiss_time", "10" }, { "field_apps", "korvinet|tesmo" },
            { "body", t("<p>Faster lines for <b>VIP</b></p>", "<p><b>VIP</b> 专享高速线路</p>") } }),
        ad({ { "nid", "102" }, { "title", t("Invite friends &amp; earn", "邀请好友，赚取积分") },
            { "field_type", "text" }, { "field_region", "connect|wakeup|login|signup|guest" },
            { "field_target", audiences }, { "field_behavior", "dialog_float" }, { "field_frequency", "1" },
            { "field_display_time", "0" }, { "field_auto_dismiss_time", "0" }, { "field_link", "#share" },
            { "body",
                t("<h3>Invite friends</h3><p>Each friend who joins adds days to your plan. "
                  "<a href=\"internal:help/invite\">How it works</a></p><img src=\"/ads/banner.png\">",
                    "<h3>邀请好友</h3><p>每邀请一位好友加入，您的套餐即可延长。"
                    "<a href=\"internal:help/invite\">了解详情</a></p><img src=\"/ads/banner.png\">") } }),
        ad({ { "nid", "103" }, { "title", t("Night owl offer", "夜猫子专享") }, { "field_type", "image" },
            { "field_remote_media", "/ads/full.png" }, { "field_region", "wakeup|checkin" },
            { "field_target", audiences }, { "field_behavior", "dialog_fullscreen|cover" },
            { "field_display_time", "5" }, { "field_auto_dismiss_time", "0" }, { "field_link", "/store" } }),
        ad({ { "nid", "104" }, { "title", t("Home banner", "首页横幅") }, { "field_type", "image_media" },
            { "field_remote_media", "/ads/banner.png" }, { "field_region", "home_footer|top_sites_header" },
            { "field_target", audiences }, { "field_behavior", "anchor|cover" }, { "field_frequency", "3" },
            { "field_display_time", "1" },
            { "field_link", fakeWebLink(QStringLiteral("/promo?u={{uid}}")) } }),
        ad({ { "nid", "105" }, { "title", t("Tips for faster browsing", "加速小贴士") },
            { "field_type", "text" }, { "field_region", "home_footer" }, { "field_target", audiences },
            { "field_frequency", "abc" }, { "field_display_time", "-5" },
            { "field_extra_config", "{&quot;bg&quot;:&quot;#ffffff&quot;}" },
            { "body",
                t("<p>Pick the nearest region for the lowest delay. <a href=\"/help\">More tips</a></p>",
                    "<p>选择最近的地区可获得最低延迟。<a href=\"/help\">更多技巧</a></p>") } }),
        ad({ { "nid", "106" }, { "title", t("Slow picture", "加载较慢的图片") }, { "field_type", "image" },
            { "field_remote_media", QStringLiteral("/ads/") + slowImageName() }, { "field_region", "signup" },
            { "field_target", audiences }, { "field_display_time", "2" } }),
        ad({ { "nid", "107" }, { "title", t("Missing picture", "缺失的图片") }, { "field_type", "image" },
            { "field_remote_media", QStringLiteral("/ads/") + missingImageName() },
            { "field_region", "login" }, { "field_target", audiences }, { "field_display_time", "1" },
            { "body",
                t("<p>The picture is missing; this text shows instead.</p>",
                    "<p>图片缺失，显示此文字。</p>") } }),
        ad({ { "nid", "108" }, { "title", "Admins only" }, { "field_type", "text" },
            { "field_region", "launch" }, { "field_target", "admin|free|vip" },
            { "body", "<p>Staff build</p>" } }),
        ad({ { "nid", "109" }, { "title", "Not for admins" }, { "field_type", "text" },
            { "field_region", "checkin" }, { "field_target", "free|admin_exclude" },
            { "body", "<p>Check in daily</p>" } }),
        ad({ { "nid", "110" }, { "title", "Video" }, { "field_type", "video" }, { "field_region", "connect" },
            { "field_target", audiences } }),
        ad({ { "nid", "111" }, { "title", "AdMob" }, { "field_type", "admob" }, { "field_region", "connect" },
            { "field_target", audiences } }),
        ad({ { "nid", "112" }, { "title", "Other app" }, { "field_type", "text" },
            { "field_apps", "Other|MyApp" }, { "field_region", "connect" }, { "field_target", audiences } }),
        ad({ { "nid", "113" }, { "title", "Store channels" }, { "field_type", "text" },
            { "field_exclude_channels", "store*|korvinet" }, { "field_region", "connect" },
            { "field_target", audiences } }),
        ad({ { "nid", "114" }, { "title", "Future build" }, { "field_type", "text" },
            { "field_min_version", "99.0.0" }, { "field_region", "connect" },
            { "field_target", audiences } }),
        ad({ { "nid", "115" }, { "title", "Old build" }, { "field_type", "text" },
            { "field_max_version", 0.1 }, { "field_region", "connect" }, { "field_target", audiences } }),
    };
}

// As with the ads, only "zh_hans" selects Chinese, but webContents() passes "en" for every
// language that does not start with "zh", so the FAQ is never empty by default.
QJsonArray FakeWebContents::defaultFaq(const QString &lang)
{
    const bool zh = lang == QLatin1String("zh_hans");
    const auto t = [zh](const char *en, const char *cn) { return QString::fromUtf8(zh ? cn : en); };
    // The links of entry 201 are two JSON objects joined by a comma without the brackets of an
    // array, so the text does not parse as it stands. Entry 203 adds a link without a title, and
    // 204 holds text that is no JSON at all. Entry 202 has a second body in "field_app_content",
    // worded differently from "body" so that a test can tell which one is shown.
    return {
        ad({ { "nid", "201" }, { "field_category", t("Getting started", "入门") },
            { "title", t("How do I connect?", "如何连接？") }, { "field_apps", "korvinet|tesmo" },
            { "body",
                t("<p>Press the big button on the home page. <a href=\"/help/connect\">Read more</a></p>",
                    "<p>点击首页的大按钮即可。<a href=\"/help/connect\">了解更多</a></p>") },
            { "field_links",
                t(R"({"title":"Open the store","uri":"/store"},{"title":"Contact us","uri":"internal:contact"})",
                    R"({"title":"打开商店","uri":"/store"},{"title":"联系我们","uri":"internal:contact"})") } }),
        ad({ { "nid", "202" }, { "field_category", t("Getting started", "入门") },
            { "title", t("Which region should I pick?", "应该选择哪个地区？") }, { "field_apps", "" },
            { "body", t("<p>The nearest one is usually fastest.</p>", "<p>通常最近的地区速度最快。</p>") },
            { "field_app_content",
                t("<p>Open <b>Regions</b> and pick the one marked <i>fastest</i>.</p>",
                    "<p>打开<b>地区</b>，选择标为<i>最快</i>的一项。</p>") } }),
        ad({ { "nid", "203" }, { "field_category", t("Plans &amp; payment", "套餐 &amp; 支付") },
            { "title", t("Can I get a refund?", "可以退款吗？") },
            { "body", t("<p>Within 7 days of purchase, yes.</p>", "<p>购买 7 天内可以。</p>") },
            { "field_links",
                t(R"({"title":"Refund form","uri":"/refund"},{"uri":"/no-title"})",
                    R"({"title":"退款申请","uri":"/refund"},{"uri":"/no-title"})") } }),
        ad({ { "nid", "204" }, { "field_category", t("Plans &amp; payment", "套餐 &amp; 支付") },
            { "title", t("Why was my payment declined?", "为什么支付失败？") },
            { "body",
                t("<p>Your bank may block foreign payments.</p>", "<p>您的银行可能限制了境外支付。</p>") },
            { "field_links", "{not json" } }),
        ad({ { "nid", "205" }, { "field_category", t("Sibling app", "姊妹应用") },
            { "title", t("Only for the other brand", "仅限另一品牌") }, { "field_apps", "tesmo" },
            { "body", "<p>Shown by tesmo only.</p>" } }),
        ad({ { "nid", "206" }, { "field_category", t("Getting started", "入门") },
            { "title", t("Where is the &quot;kill switch&quot;?", "&quot;断网保护&quot;在哪里？") },
            { "field_apps", "korvinet" }, { "body", t("<p>Under Settings.</p>", "<p>在设置中。</p>") } }),
    };
}

// The key must be formed as in webContents(), and the language spelled as the request will spell
// it. A second call for the same pair replaces the first list.
void FakeWebContents::setItems(const QString &contentType, const QString &lang, const QJsonArray &items)
{
    served().items.insert(contentType + QLatin1Char('/') + lang, items);
}

// Either value also clears the used flag, so switching this on again after the 404 was sent makes
// the next "zh-hans" request fail once more.
void FakeWebContents::setFirstNormalisedChineseMissing(bool on)
{
    served().chineseMissingOnce = on;
    served().chineseMissingUsed = false;
}

// Has no effect on TCP requests, which get the array under "content" either way.
void FakeWebContents::setChineseAsText(bool on)
{
    served().chineseAsText = on;
}

// Drops all lists set by tests, switches the default tours off and makes the one-time 404 due
// again, so the next "zh-hans" request is refused even if an earlier one already was.
void FakeWebContents::reset()
{
    served() = Served {};
}
