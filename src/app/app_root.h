#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "account/access_model.h"
#include "account/user_model.h"
#include "connection/node_model.h"
#include "core/locale_model.h"
#include "platform/app_link_source.h"
#include "platform/router.h"
#include "platform/router_observer.h"
#include "shell/routes/root_models.h"
#include "store/store_model.h"

// The state of the root view: it owns the router for the life of the
// window, hands the shared models down, and queues app links until the
// router is ready.
class AppRootState : public QObject, public RootModelsSource
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Router *router READ router CONSTANT)
    Q_PROPERTY(LocaleModel *localeModel READ localeModel CONSTANT)
    Q_PROPERTY(UserModel *userModel READ userModel CONSTANT)
    Q_PROPERTY(NodeModel *nodeModel READ nodeModel CONSTANT)
    Q_PROPERTY(StoreModel *storeModel READ storeModel CONSTANT)
    Q_PROPERTY(AccessModel *accessModel READ accessModel CONSTANT)
    // The simulated tunnel host answers the VPN channel: the window says so
    // with this notice, in the current language ("" without the simulation).
    Q_PROPERTY(bool tunnelSimulated READ tunnelSimulated CONSTANT)
    Q_PROPERTY(QString simulationNotice READ simulationNotice NOTIFY simulationNoticeChanged)

public:
    explicit AppRootState(QObject *parent = nullptr);
    ~AppRootState() override;

    // The mounted root view's state, or none.
    static AppRootState *current();

    Router *router() const { return m_router; }
    // Models are made when first read and live as long as this state.
    // The process-wide language model; not owned.
    LocaleModel *localeModel() const;
    UserModel *userModel();
    NodeModel *nodeModel();
    StoreModel *storeModel();
    AccessModel *accessModel();
    // The models as code outside the view tree reads them.
    RootModels models() const override;
    bool tunnelSimulated() const;
    QString simulationNotice() const;

    // Lifecycle, driven by the view.
    Q_INVOKABLE void start();
    Q_INVOKABLE void close();

    QCoro::Task<> listenAppLinks();
    // Where links go once the router is ready (the app-link handler).
    using LinkHandler = std::function<void(const QString &link)>;
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    // Tests: a source of their own in place of the per-user socket.
    void setAppLinkSource(AppLinkSource *source);
    AppLinkSource *appLinks() const { return m_appLinks; }
    QStringList pendingLinks() const { return m_pendingLinks; }

Q_SIGNALS:
    void simulationNoticeChanged();

private:
    void onLink(const QString &link);
    void bringWindowToFront();
    void shareContextWithTunnel();
    void shareTokenWithApiCalls();
    void routeSessionErrors();
    void followLocale();
    void followConfigAndLanguage();
    void flushLinks();

    Router *m_router = nullptr;
    std::vector<std::unique_ptr<RouterObserver>> m_analyticsObservers;
    UserModel *m_userModel = nullptr;
    NodeModel *m_nodeModel = nullptr;
    StoreModel *m_storeModel = nullptr;
    AccessModel *m_accessModel = nullptr;
    QPointer<AppLinkSource> m_appLinks;
    QMetaObject::Connection m_linkSubscription;
    QMetaObject::Connection m_pageLog;
    QStringList m_pendingLinks;
    LinkHandler m_linkHandler;
    bool m_started = false;
    QList<int> m_configSteps; // the configuration's apply steps, while started
};
