/*
 * Turns a name into navigation or an action. openRoute brings the name to its normal spelling,
 * resolves aliases, then tries home, the page routes, the shell actions and last the link opener;
 * the first match ends the search. Links and the actions with dialog steps run as coroutines
 * started through spawnGuarded, so openRoute does not wait for their answers. The page may be gone
 * when such a coroutine resumes, so those that navigate afterwards hold the router in a QPointer
 * and check it again. RouteOpener gives QML the same path on the root router.
 */
#include "shell/routes/open_route.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/network_repair.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"
#include "shell/routes/shell_actions.h"

#include <QHash>
#include <QPointer>

namespace {

// Without a registered analytics service the event is dropped, so callers need no check of their
// own.
void logEvent(const QString &name, const QVariantMap &parameters = {})
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, parameters);
}

bool mounted(const Router *context)
{
    return context && context->isMounted();
}

struct Alias
{
    QString route;
    QVariantMap params;
};

// Keys are names in their normal spelling, since openRoute looks here after normalizeRouteName.
// For example, "nodes-vip" becomes "nodesVip" and then the "nodes" page with type "vip".
const QHash<QString, Alias> &aliases()
{
    static const QHash<QString, Alias> table = {
        { QStringLiteral("nodesRegular"), { QStringLiteral("nodes"), { { "type", "regular" } } } },
        { QStringLiteral("nodesVip"), { QStringLiteral("nodes"), { { "type", "vip" } } } },
        { QStringLiteral("storeVip"), { QStringLiteral("store"), { { "type", "vip" } } } },
    };
    return table;
}

// An empty map still counts as given params, so it keeps an alias from filling in its own.
bool hasParams(const QVariant &params)
{
    return params.isValid() && !params.isNull();
}

// The branches must cover each name in shellActionNames(): openRoute returns after this call, so a
// listed name without a branch would do nothing and would not reach the link opener either.
void runAction(const QString &name, Router *context, const OpenRouteOptions &options)
{
    if (name == QLatin1String("logout")) {
        spawnGuarded(runLogout(context, options.replace));
    } else if (name == QLatin1String("repairNetwork")) {
        spawnGuarded(runRepairNetwork(context));
    } else if (name == QLatin1String("notice")) {
        spawnGuarded(showNoticesDialog());
        logEvent(QStringLiteral("show_all_notices"));
    } else if (name == QLatin1String("toursReset")) {
        spawnGuarded(runToursReset(context));
    } else if (name == QLatin1String("backupDomain") || name == QLatin1String("deleteAccount")) {
        // A missing wire is reported like any escaped error, never skipped.
        try {
            ShellActions &actions = ServiceRegistry::instance().get<ShellActions>();
            if (name == QLatin1String("backupDomain"))
                actions.showBackupDomain(context);
            else
                actions.confirmDeleteAccount(context);
        } catch (...) {
            // These two actions are called directly rather than through spawnGuarded, so the error
            // has to be caught here before it leaves openRoute.
            GuardedZone::report(std::current_exception());
        }
    }
}

// Takes the name and the router by value, because the coroutine can resume after openRoute has
// returned. With replace, the page closes only once the link opener has finished.
QCoro::Task<> openAsLink(QString name, QPointer<Router> context, bool replace)
{
    LinkOptions options;
    options.context = context;
    options.type = QStringLiteral("launch_url_route");
    co_await openLink(name, options);
    if (replace && context && context->isMounted() && context->canPop())
        context->pop();
}

} // namespace

Router *rootRouteContext()
{
    return rootNavigatorKey().currentRouter();
}

QString normalizeRouteName(const QString &name)
{
    // Built once, on the first call, by spreading each row into one entry per spelling. Only
    // listed spellings change: "storefront" becomes "storeFront", while "StoreFront" is not a key
    // and comes back as it is.
    static const QHash<QString, QString> variants = [] {
        const QList<std::pair<QStringList, QString>> rows = {
            { { "storefront", "store-front" }, "storeFront" },
            { { "nodesregular", "nodes-regular" }, "nodesRegular" },
            { { "nodesvip", "nodes-vip" }, "nodesVip" },
            { { "accountmanage", "account-manage" }, "accountManage" },
            { { "planupgrade", "plan-upgrade" }, "planUpgrade" },
            { { "storevip", "store-vip" }, "storeVip" },
            { { "sharehistory", "share-history" }, "shareHistory" },
            { { "topsites", "top-sites" }, "topSites" },
            { { "livechat", "live-chat" }, "liveChat" },
            { { "telegramgroup", "telegram-group" }, "telegramGroup" },
            { { "tours-reset", "toursreset", "tourReset", "tour-reset", "tourreset" }, "toursReset" },
            { { "bugreport", "bug-report" }, "bugReport" },
            { { "featurerequest", "feature-request" }, "featureRequest" },
            { { "backupdomain", "backup-domain" }, "backupDomain" },
            { { "repairnetwork", "repair-network" }, "repairNetwork" },
            { { "couponcenter", "coupon-center" }, "couponCenter" },
        };
        QHash<QString, QString> table;
        for (const auto &[spellings, normal] : rows)
            for (const QString &spelling : spellings)
                table.insert(spelling, normal);
        return table;
    }();
    return variants.value(name, name);
}

const QStringList &shellActionNames()
{
    static const QStringList names
        = { "logout", "repairNetwork", "notice", "toursReset", "backupDomain", "deleteAccount" };
    return names;
}

void openRoute(const QString &rawName, Router *context, OpenRouteOptions options)
{
    if (!mounted(context))
        return;
    QString name = normalizeRouteName(rawName);
    // Params from the caller replace those of the alias as a whole; the two maps are not merged.
    if (const auto alias = aliases().constFind(name); alias != aliases().constEnd()) {
        name = alias->route;
        if (!hasParams(options.params))
            options.params = alias->params;
    }
    // Home is reached with goNamed whatever replace and go say.
    if (name == QLatin1String("home")) {
        context->goNamed(name, options.params);
        return;
    }
    // Pages are looked up before actions, so a name in both lists would open the page. When both
    // flags are set, go outranks replace.
    if (pageRouteNames().contains(name)) {
        if (options.go)
            context->goNamed(name, options.params);
        else if (options.replace)
            context->pushReplacement(context->namedLocation(name), options.params);
        else
            context->push(context->namedLocation(name), options.params);
        return;
    }
    if (shellActionNames().contains(name)) {
        runAction(name, context, options);
        return;
    }
    if (options.openUnknownAsLink)
        spawnGuarded(openAsLink(name, QPointer<Router>(context), options.replace));
}

// The type is tested before the value because QVariant would also convert the text "true" to true.
// An invalid variant matches neither branch, and params are handed on only to the store.
void openUpsellTarget(Router *context, const QVariant &result, const QVariant &params)
{
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool()) {
        OpenRouteOptions options;
        options.params = params;
        openRoute(QStringLiteral("store"), context, options);
    } else if (result.metaType() == QMetaType::fromType<QString>()
        && result.toString() == QLatin1String("share")) {
        openRoute(QStringLiteral("share"), context);
    }
}

QCoro::Task<> showNoticesDialog()
{
    // Read when the action runs, so the latest configuration shows.
    QStringList paragraphs;
    // The home text comes first. Blank values are skipped, but a kept value is not trimmed.
    for (const QString &key : { QStringLiteral("home_popup"), QStringLiteral("shop_popup") }) {
        const QString value = configValue(key);
        if (!value.trimmed().isEmpty())
            paragraphs << value;
    }
    if (paragraphs.isEmpty())
        paragraphs << translated(QStringLiteral("no_notice"));
    auto *state = new PopupDialogState;
    state->setTitle(translated(QStringLiteral("notice_contact_title")));
    // takeFirst needs a non-empty list, which the fallback above ensures. With both texts set, the
    // home text becomes the message and the shop text the one extra paragraph.
    state->setMessage(paragraphs.takeFirst());
    state->setExtraParagraphs(paragraphs);
    co_await DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
}

QCoro::Task<> runToursReset(Router *rawContext)
{
    // The dialog can stay open longer than the router lives. The QPointer is then null, and the
    // check at the end skips the navigation.
    QPointer<Router> context(rawContext);
    auto *state = new AppDialogState;
    state->setTitle(translated(QStringLiteral("tours_reset")));
    const QString message = translated(QStringLiteral("tours_reset_msg"), QString());
    if (!message.isEmpty()) {
        state->setContentTexts({ message });
        state->setContentEmphasis(true);
    }
    state->setConfirmLabel(translated(QStringLiteral("reset")));
    const QVariant answer = co_await DialogHost::instance().show(QStringLiteral("AppDialog"), state);
    if (!(answer.metaType() == QMetaType::fromType<bool>() && answer.toBool()))
        co_return;
    // The event goes out at once; the way home waits for the removal, so
    // the tours show again there.
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>()) {
        QCoro::Task<bool> removal = prefs->remove(QStringLiteral("tours"));
        logEvent(QStringLiteral("tours_reset"));
        co_await std::move(removal);
    } else {
        logEvent(QStringLiteral("tours_reset"));
    }
    if (context && context->isMounted())
        context->goNamed(QStringLiteral("home"));
}

QCoro::Task<> runRepairNetwork(Router *rawContext)
{
    QPointer<Router> context(rawContext);
    RepairContext repairContext;
    // The lambda holds its own copy of the QPointer, so it can still be asked after the router is
    // destroyed and then answers false.
    repairContext.mounted = [context] { return context && context->isMounted(); };
    // The menu's repair reports its failure: only the host-failure dialog's
    // retry keeps it quiet.
    QCoro::Task<> flow = NetworkRepair::confirmAndRepair(std::move(repairContext));
    co_await std::move(flow);
}

QCoro::Task<> runLogout(Router *rawContext, bool replace)
{
    QPointer<Router> context(rawContext);
    // The sign-out is awaited before the page closes. Without a user model that step is skipped,
    // and replace still closes the page.
    if (UserModel *users = rootModels().user)
        co_await users->logout();
    if (replace && context && context->isMounted() && context->canPop())
        context->pop();
}

// openUnknownAsLink keeps its default, so an unknown name from QML goes to the link opener. With
// no root router, openRoute returns at once.
void RouteOpener::open(const QString &name, const QVariant &params, bool replace, bool go)
{
    OpenRouteOptions options;
    options.params = params;
    options.replace = replace;
    options.go = go;
    openRoute(name, rootRouteContext(), options);
}
