#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class ApiService;
class LocaleModel;

// A web site's icon from the API server, as standard base64 image data.
class WebLogos
{
public:
    static constexpr std::chrono::milliseconds kFetchTimeout { 3000 };

    // The server's logo of a site ("" when it has none); raises the server's
    // error or, for a refusal, its reason.
    static QCoro::Task<QString> requestWebLogo(ApiService &api, QString url);
    // A non-empty logo goes to onSuccess; every failure goes through the
    // model's error handling to onError. Never fails outward.
    static QCoro::Task<> loadWebLogo(LocaleModel &model, QString url,
        std::function<void(std::exception_ptr)> onError, std::function<void(const QString &)> onSuccess);
    // loadWebLogo that gives up after `timeout`: false then, and neither
    // callback runs later. Also false when the model goes first.
    static QCoro::Task<bool> loadWebLogoWithin(LocaleModel &model, QString url,
        std::chrono::milliseconds timeout, std::function<void(std::exception_ptr)> onError,
        std::function<void(const QString &)> onSuccess);
    // loadWebLogo with the fetch time-out, then callback(logo, index) exactly
    // once: "" when none came, the request failed or the time ran out.
    static QCoro::Task<> fetchWebLogo(LocaleModel &model, int index, QString url,
        std::function<void(const QString &logo, int index)> callback);

    // The fetch time-out in force (tests shorten it).
    static std::chrono::milliseconds fetchTimeout();
    static void setFetchTimeoutForTests(std::optional<std::chrono::milliseconds> timeout);
};

// The text of the time-out failure.
inline const QString kWebLogoTimeoutMessage = QStringLiteral("web logo fetch timed out");
