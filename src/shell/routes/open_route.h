#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <functional>

class Router;

struct OpenRouteOptions
{
    // A name that is neither a route nor an action goes to the link opener.
    bool openUnknownAsLink = true;
    // The page's argument map, handed over as the router's extra value.
    QVariant params;
    // Push in place of the current page; after a link or a sign-out, close it.
    bool replace = false;
    // Navigate to the page's location, replacing the whole stack.
    bool go = false;
};

// Opens a page or runs a shell action by name; returns at once. The actions
// built above the shared UI go through the registered ShellActions. A context
// that is none or not mounted does nothing. The root router serves as
// context through rootRouteContext().
void openRoute(const QString &name, Router *context, OpenRouteOptions options = {});
// The root navigator's router while a root view draws it, else none.
Router *rootRouteContext();

// Exact, case-sensitive spellings of the camel-case names; any other text
// comes back as it is.
QString normalizeRouteName(const QString &name);
// The shell actions that are not routes.
const QStringList &shellActionNames();

// The answer of an upsell prompt: true opens the store (with params),
// "share" the referral page, anything else nothing.
void openUpsellTarget(Router *context, const QVariant &result, const QVariant &params = {});

// The dialog steps of the actions, awaitable for tests; openRoute starts
// them without waiting.
QCoro::Task<> showNoticesDialog();
QCoro::Task<> runToursReset(Router *context);
QCoro::Task<> runRepairNetwork(Router *context);
QCoro::Task<> runLogout(Router *context, bool replace);

// openRoute for QML, on the root navigator.
class RouteOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE void open(
        const QString &name, const QVariant &params = {}, bool replace = false, bool go = false);
    Q_INVOKABLE QString normalize(const QString &name) const { return normalizeRouteName(name); }
};
