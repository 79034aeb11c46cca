/*
 * Builds the models that the connection pages read over a temporary settings file, with no API
 * service or tunnel behind them, and mounts them for the pages to find. SetUp works in dependency
 * order: the registry, settings and analytics, then the app graph, the language model, and last
 * the user, access and node models. Dialogs go to the fixture's own router, where a handler
 * records each popup and then answers it from the event loop. Much of this is process-wide state,
 * so TearDown puts it back, and its order matters as much as that of SetUp.
 */
#pragma once

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/remote_config.h"
#include "app/app_graph.h"
#include "connection/node_model.h"
#include "connection/pages/nodes_page_state.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/user.h"
#include "platform/analytics_memory_sink.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/page_test.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

// Shared models of the connection pages in a temporary settings store, with
// analytics recorded and the popups' dialogs answered by the test's user.
class ConnectionPagesFixture : public PageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ServiceRegistry::instance().resetForTests();
        ServiceRegistry::instance().setAllowReassignment(true);
        // The registry is handed the plain pointer and TearDown does not delete it. The store must
        // outlive users, which is built on it.
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
        ServiceRegistry::instance().registerInstance<PrefsStore>(prefs);
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // Taken before the move below, which leaves sink empty. The pointer is good for as long as
        // the analytics service keeps its sink.
        events = sink.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
        RemoteConfig::resetForTests();
        buildAppGraph(AppBoundaries {}, nullptr);
        // A language model of the test's own, so none keeps a service that dies with it.
        oldLocale = &LocaleModel::instance();
        // TearDown puts the previous model back before it deletes this one, so that instance()
        // does not return a dead object.
        locale = new LocaleModel(nullptr, nullptr, QStringLiteral("en_US"));
        LocaleModel::setInstance(locale);
        users = new UserModel(nullptr, prefs, nullptr);
        access = new AccessModel(nullptr);
        nodes = new NodeModel(nullptr, nullptr);
        NodeModel::Storage storage;
        // Writes end up in secure, where tests can read them. A missing value is stored as an
        // empty string and not removed, so the two look alike there.
        storage.write = [this](QString key, std::optional<QString> value) -> QCoro::Task<bool> {
            secure.insert(key, value.value_or(QString()));
            co_return true;
        };
        storage.contextReady = [] { return false; };
        nodes->setStorage(storage);
        RootModels models;
        models.user = users;
        models.nodes = nodes;
        models.access = access;
        models.locale = &LocaleModel::instance();
        mountedModels = std::make_unique<MountedRootModels>(models);
        // Popups open as dialog routes, as in the app; the test's user reads
        // each one, ticks its box when asked, and dismisses it.
        DialogHost::setRouter(&dialogRouter);
        // The signal may come again while the same popup is on top, and answered keeps that popup
        // from being recorded twice. Dialogs of other types are ignored, so a test has to answer
        // those itself.
        QObject::connect(&DialogHost::instance(), &DialogHost::stackChanged, &answerer, [this] {
            RouterEntry *top = dialogRouter.topEntry();
            auto *popup = top ? qobject_cast<PopupDialogState *>(top->state()) : nullptr;
            if (!popup || answered.contains(popup))
                return;
            answered << popup;
            popups << popup->property("title").toString();
            shownPopups << PopupLook { popup->property("headerView").toString(),
                popup->shownTitleColor().rgba(), popup->dismissLabel(),
                popup->property("checkboxLabel").toString(), popup->hasCheckbox(), popup->checkboxValue() };
            // Dismissing from inside the signal would change the stack while the host is still
            // reporting a change. With popup as the context object, the answer is dropped if the
            // popup goes first.
            QTimer::singleShot(0, popup, [this, popup] {
                if (tickNotShowAgain && popup->hasCheckbox())
                    popup->checkboxReported(*tickNotShowAgain);
                if (answerPopups)
                    popup->dismiss();
            });
        });
    }
    void TearDown() override
    {
        PageTest::TearDown();
        // Comes before the loop, or closing one dialog could bring up another popup to be recorded
        // and answered.
        QObject::disconnect(&DialogHost::instance(), nullptr, &answerer, nullptr);
        while (DialogHost::instance().openCount() > 0)
            DialogHost::instance().popTop();
        // The router is a member of the fixture and the dialog host outlives it, so the host must
        // let go of it here.
        DialogHost::setRouter(nullptr);
        // The mounted set points at the three models deleted next.
        mountedModels.reset();
        delete nodes;
        delete access;
        delete users;
        RemoteConfig::resetForTests();
        // A test may leave another brand or language behind, as the one that loads the pages in
        // each combination does.
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        LocaleModel::setInstance(oldLocale);
        delete locale;
        // Last: the pages still loaded read the graph when the language goes back.
        ServiceRegistry::instance().resetForTests();
    }
    // A signed-in user; "roles" as the server writes them.
    void signIn(const QString &type = QStringLiteral("vip"), const QStringList &roles = {})
    {
        QJsonObject user { { "uid", 1001 }, { "name", "alice" },
            { "access", QJsonObject { { "type", type } } }, { "endtime", "2099-01-02 03:04:05" } };
        const QJsonObject reply { { "status", "ok" }, { "reason", "" },
            { "token", QJsonObject { { "id", "t-1" }, { "token", "tok" } } }, { "user", user } };
        User signedIn = User::fromReply(reply);
        // The roles are added to the parsed user, not to the reply, so they do not pass through
        // fromReply.
        for (const QString &role : roles)
            signedIn.roles.insert(role);
        users->setUser(signedIn);
    }
    static NodePtr node(const QJsonObject &fields) { return Node::sharedFromJson(fields); }
    // Ids and names are counted from 0 on each call: "jp" with a count of 2 gives jp0 and jp1,
    // named jp-0 and jp-1. A second call for the same type and region appends nodes that repeat
    // those ids.
    void addNodes(const QString &type, const QString &region, int count = 1, bool disabled = false)
    {
        for (int i = 0; i < count; ++i) {
            NodePtr n = node({ { "ip", "127.0.0.1" }, { "port", "8443" }, { "type", type },
                { "id", region + QString::number(i) }, { "name", region + "-" + QString::number(i) } });
            n->disabled = disabled;
            (disabled ? nodes->disabledNodesByType : nodes->nodesByType)[type][region] << n;
        }
    }
    void applyConfig(const QJsonObject &config)
    {
        RemoteConfig::applyRemoteConfig(
            { { QStringLiteral("status"), QStringLiteral("ok") }, { QStringLiteral("config"), config } },
            QStringLiteral("en"));
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : events->events)
            names << event.name;
        return names;
    }

    QTemporaryDir dir;
    LocaleModel *oldLocale = nullptr;
    LocaleModel *locale = nullptr;
    PrefsStore *prefs = nullptr;
    AnalyticsMemorySink *events = nullptr;
    UserModel *users = nullptr;
    std::unique_ptr<MountedRootModels> mountedModels;
    AccessModel *access = nullptr;
    NodeModel *nodes = nullptr;
    QMap<QString, QString> secure;
    Router dialogRouter { Router::Options {} };
    QObject answerer;
    // The pointers turn null when a popup is destroyed, so a new popup at the same address is not
    // mistaken for an answered one.
    QList<QPointer<PopupDialogState>> answered;
    // What a popup showed when it opened.
    struct PopupLook
    {
        QString headerView;
        QRgb titleColor;
        QString dismissLabel;
        QString checkboxLabel;
        bool hasCheckbox;
        QVariant checkboxValue;
    };
    // The titles of the popups shown, in order, and how each looked.
    QStringList popups;
    // Plain copies, since the popup may be gone when the test reads them. Entry i belongs to title
    // i in popups, as long as a test does not clear just one of the lists.
    QList<PopupLook> shownPopups;
    // The box's value the user reports before dismissing (none: untouched).
    std::optional<bool> tickNotShowAgain;
    // Set to false, popups are still recorded but stay open until the test or TearDown closes
    // them.
    bool answerPopups = true;
};
