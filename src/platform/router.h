#pragma once

#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "platform/router_route.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class RouterObserver;

// A router with named routes, one shell route, redirects and typed extras.
// It keeps two navigators: the root one (top-level pages, the shell,
// dialogs) and the shell's (the pages shown inside the shell). QML only draws
// their stacks.
class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router is built by the root view")
    Q_PROPERTY(RouterNavigator *rootNavigator READ rootNavigator CONSTANT)
    Q_PROPERTY(RouterNavigator *shellNavigator READ shellNavigator CONSTANT)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(bool mounted READ isMounted WRITE setMounted NOTIFY mountedChanged)

public:
    struct Options
    {
        QList<RouterRoute> routes;
        RouteRedirect redirect; // evaluated before the routes' own
        int redirectLimit = 5;
        RoutePageBuilder errorBuilder; // no match, too many redirects, failed builder
        QList<RouterObserver *> rootObservers;
        QList<RouterObserver *> shellObservers;
        QString initialLocation = QStringLiteral("/");
    };

    // One navigation, resolved: the matched chain (shell first when there is
    // one) with one state per route, or an error.
    struct Match
    {
        QString uri;
        QVariant extra;
        QList<const RouterRoute *> chain;
        QList<RouteState> states;
        QString error;
        int redirects = 0;
        bool isError() const { return !error.isEmpty(); }
        const RouteState &leaf() const { return states.last(); }
    };

    using DialogBuilder = std::function<RoutePage(Router &, const QVariantMap &args)>;
    struct DialogOptions
    {
        QString name;
        bool dismissible = true; // a tap outside closes it with no value
    };

    explicit Router(Options options, QObject *parent = nullptr);
    ~Router() override;

    RouterNavigator *rootNavigator() const { return m_root; }
    RouterNavigator *shellNavigator() const { return m_shell; }

    // Navigates to the initial location; call once the views can follow.
    void start();

    // The location of the named route, with the query; empty when unknown.
    QString namedLocation(const QString &name, const QMap<QString, QString> &query = {}) const;
    Match resolve(const QString &location, const QVariant &extra = {});

    // Replaces the stacks with the location's pages.
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void goNamed(const QString &name, const QVariant &extra = {});
    // Adds the location's page on top; a child of the shell stacks inside it.
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    QCoro::Task<QVariant> pushForResult(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void pushReplacement(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE bool canPop() const;
    Q_INVOKABLE void pop(const QVariant &result = {});
    // Pops unless the top route's guard refuses; true when it popped.
    QCoro::Task<bool> maybePop(QVariant result = {});
    // For a back button in QML: maybePop without waiting.
    Q_INVOKABLE void back();
    // Pops until the predicate holds for the top route or nothing can pop.
    void popUntil(const std::function<bool(const RouterEntry &)> &predicate);

    // Dialogs are routes on the root navigator, drawn over the pages; their
    // view gets the state as "dialogState". The task completes with the value
    // the dialog is closed with (RouterEntry::close, or pop), none when it is
    // dismissed or the router goes.
    QCoro::Task<QVariant> showDialog(RoutePage page, DialogOptions options);
    QCoro::Task<QVariant> showDialog(RoutePage page) { return showDialog(page, DialogOptions()); }
    void registerDialog(const QString &name, DialogBuilder builder);
    QCoro::Task<QVariant> showDialog(const QString &name, const QVariantMap &args = {});

    // The location of the page on top (dialogs aside).
    QString location() const { return m_location; }
    // The page on top (dialogs aside), and the top route including dialogs.
    RouterEntry *currentPage() const;
    RouterEntry *topEntry() const;

    // Whether the root view that draws this router is on screen.
    bool isMounted() const { return m_mounted; }
    void setMounted(bool mounted);

Q_SIGNALS:
    void locationChanged();
    void mountedChanged();

private:
    Match matchLocation(const QString &location) const;
    RouterEntry *makeEntry(const Match &match, int index);
    RouterEntry *makeErrorEntry(const Match &match);
    RouterEntry *shellEntry() const;
    bool shellOnTop() const;
    RouterEntry *pushMatch(const QString &location, const QVariant &extra, bool replace);
    void adopt(RouterEntry *entry);
    void updateLocation();

    Options m_options;
    RouterNavigator *m_root;
    RouterNavigator *m_shell;
    QHash<QString, DialogBuilder> m_dialogs;
    QString m_location;
    bool m_mounted = false;
};
