/*
 * Carries a pay reply on to the payment page along one of two paths. handleCheckoutReply builds
 * the route parameters, then opens the page itself in QR mode or spawns launchThenOpenPayment,
 * which waits for the launcher before opening the same route with an added linkOpened value.
 * showCheckoutFailed stands apart and shares no state with them.
 */
#include "store/pages/checkout_reply.h"

#include "api/api_service.h"
#include "core/dialog_presenter.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "store/pages/store_page_links.h"

#include <QColor>
#include <QPointer>
#include <QUrl>

QString payLinkShortForm(const QString &url)
{
    const QUrl uri(url, QUrl::StrictMode);
    // A valid URL can still lack a scheme or a host, as a relative path does, so each part is
    // checked before the text is built from them.
    if (uri.isValid() && !uri.scheme().isEmpty() && !uri.host().isEmpty())
        return uri.scheme() + QStringLiteral("://") + uri.host() + portSuffix(uri);
    return url.left(20);
}

namespace {
// The payment page learns whether the pay link opened, so it never claims a
// browser window that is not there.
QCoro::Task<> launchThenOpenPayment(QPointer<QObject> page, bool hadPage, QString url,
    StorePageLinks::LinkOptions options, QVariantMap params, StorePageLinks::Open how)
{
    // Shared, because options is moved into openLink while this coroutine still reads the answer
    // after the await. An answer that was not set counts as not opened.
    auto answer = std::make_shared<std::optional<bool>>();
    options.launcherAnswer = answer;
    QCoro::Task<bool> launch = StorePageLinks::openLink(url, std::move(options));
    // Handed to the launcher and taken by it: a link opened in the app instead opened no browser.
    const bool opened = co_await std::move(launch) && answer->value_or(false);
    // A page destroyed during the launch ends the flow, while a call that began without a page
    // goes on with a null one.
    if (hadPage && !page)
        co_return;
    params.insert(QStringLiteral("linkOpened"), opened);
    StorePageLinks::openRoute(page.data(), QStringLiteral("paymentPending"), params, how);
}
} // namespace

void handleCheckoutReply(
    QObject *page, const std::optional<QString> &fromOid, const QString &method, QJsonObject reply)
{
    const QJsonValue payurl = reply.value(QStringLiteral("payurl"));
    if (payurl.isUndefined() || payurl.isNull())
        return;
    // Has to come before toVariantMap() copies the reply, or the payment page would miss the
    // method. A method the reply already names wins.
    if (!reply.contains(QStringLiteral("method")) || reply.value(QStringLiteral("method")).isNull())
        reply.insert(QStringLiteral("method"), method);
    const QString url = jsonText(payurl);
    const bool qrcode = jsonText(reply.value(QStringLiteral("mode"))).toLower() == QLatin1String("qrcode");
    const QJsonObject shortForm { { QStringLiteral("url"), payLinkShortForm(url) } };
    QVariantMap params { { QStringLiteral("payment"), reply.toVariantMap() },
        { QStringLiteral("qrcode"), qrcode } };
    if (fromOid)
        params.insert(QStringLiteral("fromOid"), *fromOid);
    const StorePageLinks::Open how = fromOid ? StorePageLinks::Open::Replace : StorePageLinks::Open::Push;
    if (qrcode) {
        ApiService::instance().logEvent(QStringLiteral("payment_link"), shortForm);
        StorePageLinks::openRoute(page, QStringLiteral("paymentPending"), params, how);
        return;
    }
    StorePageLinks::LinkOptions options;
    options.type = QStringLiteral("launch_url_payment_link");
    options.extraParams = shortForm;
    spawnGuarded(
        launchThenOpenPayment(page, page != nullptr, url, std::move(options), std::move(params), how));
}

// The message is taken by value so that it lives in the coroutine frame across the await.
QCoro::Task<> showCheckoutFailed(QString message)
{
    DialogPresenter *presenter = DialogPresenter::current();
    if (!presenter)
        co_return;
    DialogPresenter::Message dialog { QStringLiteral("error"),
        LocaleModel::instance().translate(QStringLiteral("checkout_failed")), QColor(Qt::red), message };
    QCoro::Task<QVariant> shown = presenter->showMessage(dialog);
    co_await std::move(shown);
}
