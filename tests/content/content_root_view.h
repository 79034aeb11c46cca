#pragma once

// A mounted root view for the content services, joined by the app's own
// feature wiring: a router bound as the root navigator and the root view's
// user model, whose user the test chooses by kind and role.
#include "account/user_model.h"
#include "app/feature_wiring.h"
#include "app/root_view_models.h"
#include "core/prefs_store.h"
#include "core/user.h"
#include "platform/clock.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/task_wait.h"

#include <QTemporaryDir>

#include <memory>

class ContentRootView
{
public:
    ContentRootView()
    {
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")));
        // A signed-in user without a plan is "free" only when never a buyer.
        waitOrThrow(prefs->setBool(QStringLiteral("userNeverPurchased"), true));
        users = std::make_unique<UserModel>(nullptr, prefs.get(), nullptr);
        // The app's source of the root view's models, and its feature collaborators.
        registerRootViewModels();
        registerFeatureCollaborators();
        RootModels models;
        models.user = users.get();
        mountedModels = std::make_unique<MountedRootModels>(models);
        Router::Options options;
        RouterRoute home;
        home.path = QStringLiteral("/");
        home.name = QStringLiteral("home");
        home.builder = [](Router &, const RouteState &) {
            return RoutePage { QStringLiteral("Item"), new QObject };
        };
        options.routes = { home };
        router = std::make_unique<Router>(options);
        router->setMounted(true);
        mount();
    }
    ~ContentRootView()
    {
        unmount();
        mountedModels.reset();
    }
    void mount() { rootNavigatorKey().bind(router.get(), router->rootNavigator()); }
    void unmount() { rootNavigatorKey().unbind(router.get()); }

    // "guest": a user that is not signed in; "free": signed in, no plan
    // time; any other kind: signed in with a running plan of that type.
    void showUser(const QString &kind, bool admin = false)
    {
        User user;
        user.token = QStringLiteral("t");
        if (kind != QLatin1String("guest")) {
            user.uid = QStringLiteral("1001");
            user.name = QStringLiteral("alice");
            user.data.insert(QStringLiteral("status"), QStringLiteral("ok"));
        }
        user.type = kind;
        user.endTime = Clock::now().addDays(kind == QLatin1String("free") ? -1 : 30);
        if (admin)
            user.roles.insert(QStringLiteral("admin"));
        users->setUser(user);
    }

    QTemporaryDir dir;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<UserModel> users;
    std::unique_ptr<Router> router;
    std::unique_ptr<MountedRootModels> mountedModels;
};
