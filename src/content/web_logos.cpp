/*
 * Fetches a site's logo from the API server and can stop waiting for it after a time limit. The
 * plain load turns exceptions into an error callback. The bounded load runs it as a separate task
 * and sleeps until the load, the timer or the end of the model wakes it. Load and waiter share a
 * small state object, because the load may outlive the waiter.
 */
#include "content/web_logos.h"

#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/first_of.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace {

const QString kWebLogoPath = QStringLiteral("/api/v3/web-logo");

std::optional<std::chrono::milliseconds> &timeoutOverride()
{
    static std::optional<std::chrono::milliseconds> value;
    return value;
}

ApiService &logoApi()
{
    return ApiService::instance();
}

// Where a bounded load stands: whether it is over, and whether its
// callbacks may still run.
struct BoundedLoad
{
    bool finished = false;
    bool abandoned = false;
};

} // namespace

std::chrono::milliseconds WebLogos::fetchTimeout()
{
    return timeoutOverride().value_or(kFetchTimeout);
}

void WebLogos::setFetchTimeoutForTests(std::optional<std::chrono::milliseconds> timeout)
{
    timeoutOverride() = timeout;
}

QCoro::Task<QString> WebLogos::requestWebLogo(ApiService &api, QString url)
{
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("url"), url } };
    options.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> request = api.request(kWebLogoPath, options);
    const QJsonObject reply = co_await std::move(request);
    co_return textOfJson(okDataOf(reply).value(QStringLiteral("base64_logo")));
}

QCoro::Task<> WebLogos::loadWebLogo(LocaleModel &model, QString url,
    std::function<void(std::exception_ptr)> onError, std::function<void(const QString &)> onSuccess)
{
    QPointer<LocaleModel> guard(&model);
    std::exception_ptr failure;
    QString logo;
    try {
        QCoro::Task<QString> request = requestWebLogo(logoApi(), url);
        logo = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without the model there is nobody to handle the error, so the failure is dropped and
        // onError does not run.
        if (guard)
            guard->handleError(failure, onError);
        co_return;
    }
    // An empty logo is neither success nor failure: no callback runs.
    if (!logo.isEmpty() && onSuccess)
        onSuccess(logo);
}

QCoro::Task<bool> WebLogos::loadWebLogoWithin(LocaleModel &model, QString url,
    std::chrono::milliseconds timeout, std::function<void(std::exception_ptr)> onError,
    std::function<void(const QString &)> onSuccess)
{
    auto load = std::make_shared<BoundedLoad>();
    const std::shared_ptr<FirstOf> woken = FirstOf::until(&model);
    woken->fireAfter(timeout);
    // The callbacks only run while the caller still waits.
    auto failed = [load, onError](std::exception_ptr error) {
        if (!load->abandoned && onError)
            onError(error);
    };
    auto found = [load, onSuccess](const QString &logo) {
        if (!load->abandoned && onSuccess)
            onSuccess(logo);
    };
    // The lambda captures nothing on purpose. Captures live in the lambda object, which is gone
    // after this statement, while parameters are kept in the coroutine's frame for as long as it
    // runs.
    spawnGuarded([](LocaleModel *model, QString url, std::function<void(std::exception_ptr)> failed,
                     std::function<void(const QString &)> found, std::shared_ptr<BoundedLoad> load,
                     std::shared_ptr<FirstOf> woken) -> QCoro::Task<> {
        QCoro::Task<> run = loadWebLogo(*model, url, std::move(failed), std::move(found));
        co_await std::move(run);
        // Set before the wake-up, so a waiter resumed by it already sees the load as finished.
        load->finished = true;
        woken->fire();
    }(&model, url, std::move(failed), std::move(found), load, woken));
    co_await FirstOf::Awaiter { woken.get() };
    // From here on a late answer is ignored. With a limit of 3000 ms and a reply after 3500 ms,
    // the caller gets false at 3000 and neither callback runs at 3500.
    load->abandoned = true;
    // True means only that the load ended, which includes an error or an empty logo.
    co_return load->finished;
}

QCoro::Task<> WebLogos::fetchWebLogo(
    LocaleModel &model, int index, QString url, std::function<void(const QString &logo, int index)> callback)
{
    // Shared because the load can still hold the callback after this coroutine has ended; a
    // reference to a local would dangle.
    auto logo = std::make_shared<QString>();
    QCoro::Task<bool> load = loadWebLogoWithin(
        model, url, fetchTimeout(), [](std::exception_ptr) {},
        [logo](const QString &found) { *logo = found; });
    // The result is not needed: the text stays empty in every case that brought no logo.
    co_await std::move(load);
    if (callback)
        callback(*logo, index);
}
