#pragma once

// The app's routes on a mounted router at home, as the root view has them,
// with the shared dialogs on its root navigator and the root view's models
// mounted:
// what the store pages open and the dialogs they show are seen there, and a
// test answers each dialog as it opens.
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_observer.h"
#include "shell/routes/root_models.h"
#include "store/pages/store_page_links.h"
#include "tests/support/mounted_root_models.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

struct ShellPage
{
    QString name;
    QVariantMap params;
    StorePageLinks::Open how;
    QPointer<QObject> state;
};

class StoreShell final : private RouterObserver
{
public:
    // `pages` gets the pages opened from now on, in order; `closed` counts
    // the pages closed.
    StoreShell(RootModels models, std::function<bool()> signedIn, QList<ShellPage> &pages, int &closed);
    ~StoreShell() override;
    StoreShell(const StoreShell &) = delete;
    StoreShell &operator=(const StoreShell &) = delete;

    Router &router() { return *m_router; }

    // Told of each dialog as it opens; its answer closes the dialog (none:
    // the dialog stays open).
    std::function<std::optional<QVariant>(RouterEntry &dialog)> onDialog;
    // Opens a page by route name, as a link of the app would, and returns its
    // state (the router owns it); not recorded in `pages`.
    QObject *open(const QString &route, const QVariantMap &params = {});
    template <class T> T *open(const QString &route, const QVariantMap &params = {})
    {
        return qobject_cast<T *>(open(route, params));
    }
    // The open dialogs shown with that view.
    int openDialogs(const QString &view) const;
    // Closes every open dialog with no answer.
    void closeDialogs();

private:
    void didPush(RouterEntry *route, RouterEntry *previous) override;
    void didPop(RouterEntry *route, RouterEntry *previous) override;
    void didRemove(RouterEntry *route, RouterEntry *previous) override;
    void didReplace(RouterEntry *newRoute, RouterEntry *oldRoute) override;
    void notePage(RouterEntry *entry, StorePageLinks::Open how);

    QList<ShellPage> &m_pages;
    int &m_closed;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<MountedRootModels> m_models;
    // A page pushed in the change that removed others is a "go".
    bool m_removedInChange = false;
};
