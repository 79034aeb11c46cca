#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

// How the checkout and payment pages open pages by name and links: the
// shared route and link openers.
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
    static void openRoute(QObject *context, const QString &name, const QVariantMap &params, Open how);
    static QCoro::Task<bool> openLink(QString link, LinkOptions options);
    static QCoro::Task<bool> canOpenLink(QString link, bool placeholdersFilled);
    // Pops the page of `context` when it is the current one.
    static void closePage(QObject *context);
    // Fills a link's placeholders; "{{token}}" only where the opener's token
    // rule allows it.
    static QString fillLink(const QString &link, const QVariantMap &extras);
};
