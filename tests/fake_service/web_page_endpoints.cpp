// Plain HTML pages for the in-app web view: a start page with links of
// several schemes, a second page to move back and forth between, and the
// search page that shows its query.
#include "tests/fake_service/fake_types.h"

#include <QUrlQuery>

namespace {

// Links as full-width bands at fixed heights, so a test can click them.
#define kBand "position:fixed;left:0;width:100%;height:80px;display:block;"

FakeReply html(const QString &title, const QString &body)
{
    const QString page = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>")
        + title.toHtmlEscaped() + QStringLiteral("</title></head><body style=\"font-family:sans-serif\">")
        + body + QStringLiteral("</body></html>");
    return FakeReply::text(page.toUtf8(), 200, "text/html; charset=utf-8");
}

FakeReply startPage(const FakeRequest &)
{
    return html(QStringLiteral("Start page"),
        QStringLiteral(
            "<h1>Start page</h1>"
            "<p><a id=\"next\" href=\"/web/next\">Next page</a></p>"
            "<p><a id=\"mail\" href=\"mailto:help@example.com\" style=\"" kBand
            "top:200px\">Write to us</a></p>"
            "<p><a id=\"file\" href=\"file:///etc/hostname\" style=\"" kBand
            "top:320px\">A local file</a></p>"
            "<p><a id=\"window\" href=\"/web/next\" target=\"_blank\">Next in a new window</a></p>"));
}

FakeReply nextPage(const FakeRequest &)
{
    return html(QStringLiteral("Next page"),
        QStringLiteral("<h1>Next page</h1><p><a id=\"start\" href=\"/web/start\">Start page</a></p>"));
}

FakeReply searchPage(const FakeRequest &request)
{
    const QString query = request.params.value(QStringLiteral("q")).toString();
    return html(QStringLiteral("Search: ") + query,
        QStringLiteral("<h1>Results for ") + query.toHtmlEscaped() + QStringLiteral("</h1>"));
}

const FakeEndpointRegistration start(QStringLiteral("/web/start"), startPage);
const FakeEndpointRegistration next(QStringLiteral("/web/next"), nextPage);
const FakeEndpointRegistration search(QStringLiteral("/search"), searchPage);

} // namespace
