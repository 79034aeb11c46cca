/*
 * Drives a Router without any view and checks the stacks it keeps. Most tests build the same small
 * route tree, navigate by go, push and pop, and compare the entries of the root and shell
 * navigators with the expected view names. Further tests cover redirects, results handed back by
 * pages and dialogs, guards that may refuse a pop or answer late, and the observers told about
 * each change. Navigation takes effect during the call itself, so the stacks are read straight
 * after it; the event loop runs only for tasks and clean-up.
 */
#include "platform/router.h"
#include "platform/router_route_aware.h"
#include "platform/router_route_observer.h"
#include "platform/router_screen_view_observer.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A page state that remembers its route's fortunes.
class Probe : public QObject, public RouterRouteAware
{
public:
    QStringList events;
    void didPush() override { events << "push"; }
    void didPop() override { events << "pop"; }
    void didPushNext() override { events << "covered"; }
    void didPopNext() override { events << "uncovered"; }
};

// The returned builder keeps its own copy of the view name and makes a new state object on each
// call, so a page that is built again never shares its state with the earlier one.
RoutePageBuilder page(const QString &view)
{
    return [view](Router &, const RouteState &) { return RoutePage { view, new QObject }; };
}

RouterRoute route(const QString &path, const QString &name, QList<RouterRoute> children = {})
{
    RouterRoute r;
    r.path = path;
    r.name = name;
    // A route without a name shows its path as the view, which lets the tables tell "/home" from
    // the page named "home".
    r.builder = page(name.isEmpty() ? path : name);
    r.children = std::move(children);
    return r;
}

// The shape of the app's tree: a top-level page, then a shell holding
// "/home" and "/" with children.
QList<RouterRoute> sampleRoutes()
{
    // Child paths carry no leading slash and are joined to their parent, so "a" under "/" answers
    // to "/a" and stacks over "home". "/home" has no children and is a sibling of "/", not another
    // name for it.
    return {
        route("/init", "init"),
        RouterRoute::shell(
            page("shell"), { route("/home", ""), route("/", "home", { route("a", "a"), route("b", "b") }) }),
    };
}

// Lists the views from the bottom of the stack to the top, so the last one is the page on screen.
QStringList views(const RouterNavigator *navigator)
{
    QStringList out;
    for (const RouterEntry *entry : navigator->entries())
        out << entry->view();
    return out;
}

// Handling one event may post another, so a single pass could leave work behind. The fixed count
// keeps the helper from hanging on events that go on posting more.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Step
{
    enum Op { Go, Push, Replace, Pop } op;
    // Not read for Pop; the table passes an empty string there.
    QString location;
};

struct StackCase
{
    const char *label;
    QList<Step> steps;
    // Both stacks are listed bottom first. An empty shell list means that no shell page is left.
    QStringList root;
    QStringList shell;
    QString location;
    bool canPop;
};

class RouterStacks : public ::testing::TestWithParam<StackCase>
{
};

TEST_P(RouterStacks, FollowTheNavigation)
{
    const StackCase &c = GetParam();
    Router::Options options;
    options.routes = sampleRoutes();
    options.errorBuilder = page("error");
    Router router(options);
    // The steps run back to back with no event processing between them, so each one must leave the
    // stacks ready for the next.
    for (const Step &step : c.steps) {
        switch (step.op) {
        case Step::Go:
            router.go(step.location);
            break;
        case Step::Push:
            router.push(step.location);
            break;
        case Step::Replace:
            router.pushReplacement(step.location);
            break;
        case Step::Pop:
            router.pop();
            break;
        }
    }
    EXPECT_EQ(views(router.rootNavigator()), c.root);
    // views() dereferences its argument, so shellNavigator() has to return a navigator even when
    // no shell is on screen, as after going to "/init".
    EXPECT_EQ(views(router.shellNavigator()), c.shell);
    EXPECT_EQ(router.location(), c.location);
    EXPECT_EQ(router.canPop(), c.canPop);
    drain();
}

using S = Step;
// The pop cases depend on what lies below the shell. After "/init" and a push of "/", root holds
// init and shell, and the shell holds home; popping home takes the emptied shell away and leaves
// init. After a plain go to "/", nothing lies below the shell, so the same pop changes nothing and
// canPop is false.
INSTANTIATE_TEST_SUITE_P(Table, RouterStacks,
    ::testing::Values(StackCase { "top-level page", { { S::Go, "/init" } }, { "init" }, {}, "/init", false },
        StackCase {
            "child stacks over its parent", { { S::Go, "/a" } }, { "shell" }, { "home", "a" }, "/a", true },
        StackCase { "back from a child lands on the parent", { { S::Go, "/a" }, { S::Pop, "" } }, { "shell" },
            { "home" }, "/", false },
        StackCase { "unnamed /home is its own page", { { S::Go, "/home" } }, { "shell" }, { "/home" },
            "/home", false },
        StackCase { "push inside the shell", { { S::Go, "/a" }, { S::Push, "/b?x=1" } }, { "shell" },
            { "home", "a", "b" }, "/b?x=1", true },
        StackCase { "push replacing the top", { { S::Go, "/a" }, { S::Replace, "/b" } }, { "shell" },
            { "home", "b" }, "/b", true },
        StackCase { "go replaces everything", { { S::Go, "/a" }, { S::Push, "/b" }, { S::Go, "/init" } },
            { "init" }, {}, "/init", false },
        StackCase { "push from a top-level page brings the shell up",
            { { S::Go, "/init" }, { S::Push, "/a" } }, { "init", "shell" }, { "home", "a" }, "/a", true },
        StackCase { "pop of the last shell page leaves the shell",
            { { S::Go, "/init" }, { S::Push, "/" }, { S::Pop, "" } }, { "init" }, {}, "/init", false },
        StackCase { "unknown location shows the error page", { { S::Go, "/a" }, { S::Go, "/nowhere" } },
            { "error" }, {}, "/nowhere", false },
        StackCase { "pushed unknown location stacks the error page", { { S::Go, "/a" }, { S::Push, "/a/b" } },
            { "shell", "error" }, { "home", "a" }, "/a/b", true },
        StackCase { "pop with nothing to pop does nothing", { { S::Go, "/" }, { S::Pop, "" } }, { "shell" },
            { "home" }, "/", false }),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "go replaces
        // everything" becomes "go_replaces_everything". Labels must stay different from each other
        // after the replacement. The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = info.param.label;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(RouterCore, GoKeepsPagesThatStayOnScreen)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    router.go("/a");
    // Entries are compared by address, not by view name: a shell or home page rebuilt under the
    // same name would have lost its state, and only the address shows that.
    const RouterEntry *shell = router.rootNavigator()->top();
    const RouterEntry *home = router.shellNavigator()->entries().first();
    const RouterEntry *a = router.currentPage();
    router.go("/b");
    EXPECT_EQ(router.rootNavigator()->top(), shell);
    EXPECT_EQ(router.shellNavigator()->entries().first(), home);
    router.go("/b?tab=2"); // the page of the location is made anew for new arguments
    EXPECT_EQ(router.currentPage()->uri(), "/b?tab=2");
    EXPECT_NE(router.currentPage(), a);
    EXPECT_EQ(router.shellNavigator()->entries().first(), home);
    drain();
}

TEST(RouterCore, NamedLocations)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    EXPECT_EQ(router.namedLocation("home"), "/");
    EXPECT_EQ(router.namedLocation("a"), "/a");
    EXPECT_EQ(router.namedLocation("b", { { "type", "vip" } }), "/b?type=vip");
    EXPECT_EQ(router.namedLocation("missing"), "");
}

// A top-level redirect "/rN" -> "/r(N+1)" up to the target, with a
// route-level redirect on the way; the extra travels through all of them.
TEST(RouterCore, RedirectChainsStopAfterFive)
{
    struct Case
    {
        int target;
        bool reachesTarget;
    };
    // Target 5 takes exactly five steps: r0 to r1 by the top-level redirect, r1 to r2 by the
    // route's own, then r2 to r3, r3 to r4 and r4 to r5. Target 6 would need a sixth, so the error
    // page is shown instead. Target 0 needs no redirect at all.
    for (const Case c :
        { Case { 0, true }, Case { 4, true }, Case { 5, true }, Case { 6, false }, Case { 9, false } }) {
        Router::Options options;
        for (int i = 0; i <= 9; ++i)
            options.routes << route(QStringLiteral("/r%1").arg(i), QStringLiteral("r%1").arg(i));
        // The route-level redirect takes the step from r1 to r2.
        options.routes[1].redirect = [c](Router &, const RouteState &) -> std::optional<QString> {
            return c.target > 1 ? std::optional<QString>("/r2") : std::nullopt;
        };
        // The redirect writes here through a reference, so the list is declared before the router
        // and outlives it.
        QVariantList extrasSeen;
        options.redirect = [c, &extrasSeen](Router &, const RouteState &state) -> std::optional<QString> {
            extrasSeen << state.extra;
            // Dropping the two characters of "/r" leaves the number: "/r4" gives 4.
            const int n = state.path.mid(2).toInt();
            // At r1 the top-level redirect stands aside, so the step to r2 can only come from the
            // route's own redirect.
            if (n >= c.target || n == 1)
                return std::nullopt;
            return QStringLiteral("/r%1").arg(n + 1);
        };
        options.errorBuilder = page("error");
        Router router(options);
        const QVariantMap extra { { "k", 7 } };
        router.go("/r0", extra);
        const RouterEntry *top = router.currentPage();
        ASSERT_NE(top, nullptr);
        if (c.reachesTarget) {
            EXPECT_EQ(top->view(), QStringLiteral("r%1").arg(c.target)) << c.target;
            EXPECT_EQ(top->routeState().extra, QVariant(extra));
        } else {
            EXPECT_EQ(top->view(), "error") << c.target;
        }
        for (const QVariant &seen : extrasSeen)
            EXPECT_EQ(seen, QVariant(extra));
        drain();
    }
}

TEST(RouterCore, FailingBuilderShowsTheErrorPage)
{
    Router::Options options;
    RouterRoute broken = route("/broken", "broken");
    // The exception must not escape from go(): the router catches it and puts the error page in
    // place of the broken one.
    broken.builder = [](Router &, const RouteState &) -> RoutePage { throw std::runtime_error("bad args"); };
    options.routes = { broken };
    options.errorBuilder = page("error");
    Router router(options);
    router.go("/broken");
    EXPECT_EQ(router.currentPage()->view(), "error");
}

TEST(RouterCore, PopResultsAndDialogResults)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    router.go("/a");

    // The page is pushed before the task is awaited, so the pop below finds "/b" on top and its
    // value completes the task.
    auto pushed = router.pushForResult("/b");
    router.pop(QVariant(42));
    EXPECT_EQ(QCoro::waitFor(std::move(pushed)), QVariant(42));

    // A dialog closes itself with a value; the page below is untouched.
    auto confirm = router.showDialog(RoutePage { "Dialog", new QObject });
    ASSERT_TRUE(router.topEntry()->isDialog());
    EXPECT_EQ(router.location(), "/a");
    router.topEntry()->close(true);
    EXPECT_EQ(QCoro::waitFor(std::move(confirm)), QVariant(true));

    // Popping a dialog (a dismissal) gives no value and leaves the page.
    auto dismissed = router.showDialog(RoutePage { "Dialog", new QObject });
    router.pop();
    EXPECT_FALSE(QCoro::waitFor(std::move(dismissed)).isValid());
    EXPECT_EQ(views(router.shellNavigator()), QStringList({ "home", "a" }));

    // Dialogs by name, built from their arguments.
    router.registerDialog("ask", [](Router &, const QVariantMap &args) {
        auto *state = new QObject;
        state->setObjectName(args.value("title").toString());
        return RoutePage { "Dialog", state };
    });
    // The object name proves that the arguments reached the builder, and the entry carries the
    // registered name, not the view's.
    auto named = router.showDialog(QStringLiteral("ask"), QVariantMap { { "title", "T" } });
    EXPECT_EQ(router.topEntry()->state()->objectName(), "T");
    EXPECT_EQ(router.topEntry()->name(), "ask");
    router.topEntry()->close("share");
    EXPECT_EQ(QCoro::waitFor(std::move(named)), QVariant("share"));
    // An unregistered name must complete with an invalid value; a task left pending would block
    // waitFor for good.
    EXPECT_FALSE(QCoro::waitFor(router.showDialog(QStringLiteral("unknown"))).isValid());
}

TEST(RouterCore, PendingResultsCompleteWhenTheRouterGoes)
{
    Router::Options options;
    options.routes = sampleRoutes();
    // Held by pointer so that the router can be destroyed while both tasks are still waiting.
    auto router = std::make_unique<Router>(options);
    router->go("/a");
    auto pending = router->pushForResult("/b");
    auto dialog = router->showDialog(RoutePage { "Dialog", new QObject });
    router.reset();
    // At once: no event loop may run after the router goes.
    EXPECT_TRUE(pending.isReady());
    EXPECT_TRUE(dialog.isReady());
    EXPECT_FALSE(QCoro::waitFor(std::move(pending)).isValid());
    EXPECT_FALSE(QCoro::waitFor(std::move(dialog)).isValid());
}

TEST(RouterCore, MaybePopAsksTheTopRoute)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    router.go("/a");
    bool allow = false;
    // The guard reads the flag by reference, so the same guard refuses the first attempt and
    // allows the second. A refusal returns false and leaves the page where it is.
    router.currentPage()->setPopGuard([&allow]() -> QCoro::Task<bool> { co_return allow; });
    EXPECT_FALSE(QCoro::waitFor(router.maybePop()));
    EXPECT_EQ(router.location(), "/a");
    allow = true;
    EXPECT_TRUE(QCoro::waitFor(router.maybePop()));
    EXPECT_EQ(router.location(), "/");
    EXPECT_FALSE(QCoro::waitFor(router.maybePop())); // nothing left to pop
}

// The pop result is the caller's value even when the guard answers later,
// after the caller's own copy is gone.
TEST(RouterCore, MaybePopKeepsItsResultWhileTheGuardThinks)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    router.go("/a");
    auto pushed = router.pushForResult("/b");
    router.currentPage()->setPopGuard([]() -> QCoro::Task<bool> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        co_return true;
    });
    const QString text = QStringLiteral("a result too long to fit in any small-string buffer");
    auto popping = router.maybePop(QVariant(text));
    EXPECT_TRUE(QCoro::waitFor(std::move(popping)));
    // maybePop itself only tells whether a pop took place; the value goes to whoever pushed the
    // page.
    EXPECT_EQ(QCoro::waitFor(std::move(pushed)), QVariant(text));
    EXPECT_EQ(router.location(), "/a");
}

// A guard still thinking when its page is taken away (a link opening
// elsewhere) finishes with what it captured, and nothing pops.
TEST(RouterCore, AGuardOutlivesItsPage)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    router.go("/a");
    router.push("/b");
    const QString expected = QStringLiteral("a capture too long to fit in any small-string buffer");
    QString seen;
    // A coroutine lambda reads its captures from the closure object, not from its own frame. The
    // router therefore has to keep the closure alive until the guard finishes, even after the
    // entry that held it is deleted; otherwise reading expected after the wait would touch freed
    // memory.
    router.currentPage()->setPopGuard([expected, &seen]() -> QCoro::Task<bool> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await timer;
        seen = expected;
        co_return true;
    });
    QPointer<RouterEntry> page(router.currentPage());
    auto popping = router.maybePop();
    router.go("/");
    // Delivers only the deferred deletions, so the old page goes now while the guard's timer has
    // not yet been handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(seen.isEmpty()); // still thinking
    // The guard answers true, but its page is gone, so the result is false and the home page
    // stays.
    EXPECT_FALSE(QCoro::waitFor(std::move(popping)));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(router.location(), "/");
}

TEST(RouterCore, PopUntilStopsAtTheMatchingRoute)
{
    Router::Options options;
    options.routes = sampleRoutes();
    Router router(options);
    router.go("/a");
    router.push("/b");
    router.push("/a?again=1");
    (void)router.showDialog(RoutePage { "Dialog", new QObject });
    // The name alone would stop too early, as the topmost page is also called "a". Requiring the
    // uri "/a" closes the dialog and removes "/a?again=1" and "/b".
    router.popUntil([](const RouterEntry &entry) { return entry.name() == "a" && entry.uri() == "/a"; });
    EXPECT_EQ(router.location(), "/a");
    EXPECT_TRUE(router.rootNavigator()->dialogs().isEmpty());
    // A test that matches nothing still leaves the bottom page, so the stack is not emptied.
    router.popUntil([](const RouterEntry &) { return false; });
    EXPECT_EQ(router.location(), "/");
    drain();
}

TEST(RouterCore, RouteObserversTellSubscribedPages)
{
    // The options hold plain pointers to the observers, so these are declared before the router
    // and destroyed after it.
    RouterRouteObserver shellObserver;
    QStringList screens;
    RouterScreenViewObserver screenViews([&screens](const QString &name) { screens << name; });
    Router::Options options;
    options.routes = sampleRoutes();
    options.shellObservers = { &shellObserver, &screenViews };
    options.rootObservers = { &screenViews };
    Router router(options);
    router.go("/a");

    Probe probe;
    // Subscribing reports didPush at once although the page is already there, which is why the
    // events begin with "push".
    shellObserver.subscribe(&probe, router.currentPage());
    router.push("/b");
    router.pop();
    (void)router.showDialog(RoutePage { "Dialog", new QObject }); // on the root navigator
    router.pop();
    // This pop removes the subscribed page itself: it gets "pop" and its subscription ends, so the
    // count below is zero.
    router.pop();
    EXPECT_EQ(probe.events, QStringList({ "push", "covered", "uncovered", "pop" }));
    EXPECT_EQ(shellObserver.subscriberCount(), 0);
    // Pages only: the shell and the dialog are no screens.
    EXPECT_EQ(screens, QStringList({ "home", "a", "b", "a", "home" }));
    drain();
}

// A go that swaps or drops pages above a kept page tells it only when its
// own cover changes: once covered, once uncovered.
TEST(RouterCore, GoTellsAKeptPageOnlyWhenItsCoverChanges)
{
    RouterRouteObserver shellObserver;
    Router::Options options;
    options.routes = sampleRoutes();
    options.shellObservers = { &shellObserver };
    Router router(options);
    router.go("/");
    Probe home;
    shellObserver.subscribe(&home, router.currentPage());
    // This go covers home. The swap to "/b" and the push of "/a" happen above that cover and tell
    // home nothing; the last go drops both pages at once and gives a single "uncovered".
    router.go("/a");
    router.go("/b");
    router.push("/a");
    router.go("/");
    EXPECT_EQ(home.events, QStringList({ "push", "covered", "uncovered" }));
    EXPECT_EQ(router.shellNavigator()->depth(), 1);
    drain();
}

} // namespace
