#include "app/feature_wiring.h"

#include "app/app_graph.h"
#include "app/help_wiring.h"
#include "app/notification_wiring.h"
#include "app/startup_wiring.h"
#include "app/update_wiring.h"

#include "account/pages/pending_update_check.h"
#include "api/pages/developer_page_state.h"
#include "api/server_discovery.h"
#include "connection/node_model.h"
#include "content/image_prefetch.h"
#include "content/pages/backup_card_saver.h"
#include "content/pages/developer_view.h"
#include "content/pages/update_check.h"
#include "content/root_user.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "share/pages/agent_application.h"
#include "share/pages/poster_notice.h"
#include "share/poster_image_export.h"
#include "shell/controls/network_image_cache.h"
#include "shell/routes/root_models.h"
#include "store/pages/reward_ui.h"
#include "store/pages/rewards_form_actions.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The store's agent application flow, started from the referral page.
class StoreAgentApplication final : public AgentApplication
{
public:
    void start(RewardsFormState *form, UserModel *user) override
    {
        spawnGuarded(startAgentApplication(form, user));
    }
};

// The backup-domain card goes through the poster exporter, and the user
// hears the outcome from the poster pages' snack bar.
class PosterCardSaver final : public BackupCardSaver
{
public:
    QCoro::Task<bool> save(QPointer<QQuickItem> card, QString fileName, QString message) override
    {
        QCoro::Task<bool> saving = PosterImageMixin::saveImageToDownloads(card, fileName);
        const bool saved = co_await std::move(saving);
        if (card)
            PosterNotice::show(card,
                saved ? message : LocaleModel::instance().translate(QStringLiteral("image_save_fail_msg")),
                PosterNotice::kSaveLines);
        co_return saved;
    }
};

// The about page's developer view is the developer page of the API tools.
class ApiDeveloperView final : public DeveloperView
{
public:
    QString view() const override { return QStringLiteral("DeveloperPage"); }
    QObject *makeState(Router *, QObject *parent) override { return new DeveloperPageState(parent); }
};

// The automatic update check an account deletion held back, without the
// configuration refresh (the deletion just reloaded it).
class DeletionUpdateCheck final : public PendingUpdateCheck
{
public:
    void resume() override
    {
        UpdateCheckOptions options;
        options.refreshConfig = false;
        options.manual = false;
        spawnGuarded(UpdateCheck::checkForUpdate(options));
    }
};

// Logos and media go into the window's image cache before they are shown.
class CacheImagePrefetch final : public ImagePrefetch
{
public:
    void prefetch(const QString &address, Kind kind) override
    {
        NetworkImageCache &cache = NetworkImageCache::instance();
        if (kind == Kind::Media)
            cache.fetch(
                QUrl(address), &cache, [](const QImage &) {}, NetworkImageKind::Media);
        else
            cache.fetch(QUrl(address), &cache, [](const QImage &) {});
    }
};

// The ads, tours and notifications are for the root view's user.
class RootViewUser final : public RootUser
{
public:
    UserModel *user() const override { return rootModels().user.data(); }
};

// An item of the shown window that the snack bar can take its engine from.
QPointer<QQuickItem> snackContext()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        for (QQuickItem *item : quick->contentItem()->childItems())
            if (qmlEngine(item))
                return item;
    }
    return {};
}

// The rewards' notices are the poster pages' snack bar over the shown window.
class WindowRewardSnackBar final : public RewardSnackBar
{
public:
    void show(const QString &message) override
    {
        PosterNotice::show(snackContext(), message, PosterNotice::kSaveLines);
    }
};

template <class Interface, class Implementation> void provide()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (registry.isRegistered<Interface>())
        return; // stateless: the one already there does the same
    registry.registerInstance<Interface>(new Implementation);
}

} // namespace

void registerFeatureCollaborators()
{
    provide<AgentApplication, StoreAgentApplication>();
    provide<BackupCardSaver, PosterCardSaver>();
    provide<DeveloperView, ApiDeveloperView>();
    provide<PendingUpdateCheck, DeletionUpdateCheck>();
    provide<ImagePrefetch, CacheImagePrefetch>();
    provide<RootUser, RootViewUser>();
    provide<RewardSnackBar, WindowRewardSnackBar>();

    // The heartbeat's country is the detected country of the node model.
    static QMetaObject::Connection pingCountry;
    QObject::disconnect(pingCountry);
    pingCountry = QObject::connect(&ServerDiscovery::events(), &DiscoveryEvents::pingCountry,
        &ServerDiscovery::events(), [](const QString &country) { NodeModel::setDetectedCountry(country); });
}

void wireFeatures(const AppBoundaries &boundaries, AppShell *shell)
{
    Q_UNUSED(shell);
    registerFeatureCollaborators();
    connectContentStartUp();
    connectUpdates();
    connectNotifications(boundaries.notificationBus.value_or(QDBusConnection::sessionBus()));
    connectMessagesAndHelp();
}
