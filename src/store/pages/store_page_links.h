#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// How the checkout and payment pages open pages by name and links: the
// shared openers, which tests replace.
struct StorePageLinks
{
    enum class Open { Push, Replace, Go };
    struct LinkOptions
    {
        bool placeholdersFilled = false;
        QString type; // the analytics event name
        QJsonObject extraParams;
        // Filled with the launcher's own answer when the link went to it.
        std::shared_ptr<std::optional<bool>> launcherAnswer;
    };

    // `context` is the calling page state (none: the root view).
    std::function<void(QObject *context, const QString &name, const QVariantMap &params, Open how)> openRoute;
    std::function<QCoro::Task<bool>(QString link, LinkOptions options)> openLink;
    std::function<QCoro::Task<bool>(QString link, bool placeholdersFilled)> canOpenLink;
    // Pops the page of `context` when it is the current one.
    std::function<void(QObject *context)> closePage;
    // Fills a link's placeholders; "{{token}}" only where the opener's token
    // rule allows it.
    std::function<QString(const QString &link, const QVariantMap &extras)> fillLink;
};

StorePageLinks &storePageLinks();
// Back to the shared openers (tests).
void resetStorePageLinks();
