/*
 * Drives a ServiceRegistry through registration, dependencies, readiness signals, failures and
 * teardown, with empty types as the keys. The factories are mostly short coroutines that sleep,
 * add a name to a trace and return a new object, so the trace shows the order in which they got
 * there. Tests register first, then wait on waitFor or allReady through waitOrThrow, which brings
 * a failed task's exception back into the test. A type that is unknown or not ready yet makes get
 * throw.
 */
#include "platform/service_registry.h"
#include "tests/support/task_wait.h"

#include <QCoroTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {
struct Prefs
{
};
struct Package
{
};
struct Analytics
{
};
struct Vpn
{
};
struct Broken
{
};
// Counts its live instances.
struct Counted
{
    // Shared by the whole process. A single test makes instances, so it can compare the count with
    // a fixed number.
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

// The name is added after the sleep, so the trace tells when a factory got through, not when it
// started. The list must outlive the task, which uses the pointer after it resumes.
template <class T>
QCoro::Task<T *> later(QStringList *trace, const char *name, std::chrono::milliseconds delay = 5ms)
{
    co_await QCoro::sleepFor(delay);
    trace->append(QString::fromLatin1(name));
    co_return new T;
}

// Throws after a suspension, so the failure arrives through the task and not from the call that
// started it.
QCoro::Task<Broken *> failing()
{
    co_await QCoro::sleepFor(5ms);
    throw TracedException(QStringLiteral("disk on fire"));
}
} // namespace

TEST(ServiceRegistry, FactoriesRunOnlyAfterTheirDependenciesAreReady)
{
    ServiceRegistry registry;
    QStringList trace;
    // Far apart, so a stalled machine cannot swap the two.
    registry.registerAsync<Prefs>([&] { return later<Prefs>(&trace, "prefs", 200ms); });
    registry.registerAsync<Package>([&] { return later<Package>(&trace, "package", 1ms); });
    // Analytics sleeps for 1 ms only. Started at registration, it would be in the trace long
    // before prefs at 200 ms, so its later place shows that the factory was held back.
    registry.registerAsync<Analytics>([&] { return later<Analytics>(&trace, "analytics", 1ms); },
        { ServiceRegistry::key<Package>(), ServiceRegistry::key<Prefs>() });
    registry.registerWithDependencies<Vpn>(
        [&] {
            trace << QStringLiteral("vpn");
            return new Vpn;
        },
        { ServiceRegistry::key<Prefs>() });
    // The event loop has not run since the registrations, so no sleep can have ended yet.
    EXPECT_FALSE(registry.isReady<Vpn>());
    EXPECT_THROW(registry.get<Vpn>(), ServiceRegistryError);

    waitOrThrow(registry.allReady());
    // A missing name has index -1, which would pass the less-than checks below; the size is
    // therefore asserted first.
    ASSERT_EQ(trace.size(), 4) << trace.join(',').toStdString();
    // Package is quicker than prefs, yet analytics waits for both; vpn only for prefs.
    EXPECT_LT(trace.indexOf("package"), trace.indexOf("prefs"));
    EXPECT_LT(trace.indexOf("prefs"), trace.indexOf("analytics"));
    EXPECT_LT(trace.indexOf("prefs"), trace.indexOf("vpn"));
    EXPECT_TRUE(registry.isReady<Analytics>());
    EXPECT_NO_THROW(registry.get<Vpn>());
}

TEST(ServiceRegistry, SelfSignallingServiceIsReadyOnlyAfterItsSignal)
{
    ServiceRegistry registry;
    QStringList trace;
    // The last argument leaves readiness to the service's own signal; the factory's return is then
    // not enough.
    registry.registerAsync<Prefs>([&] { return later<Prefs>(&trace, "prefs"); }, {}, true);
    registry.registerWithDependencies<Vpn>([] { return new Vpn; }, { ServiceRegistry::key<Prefs>() });

    bool waited = false;
    // The captures live in the lambda object and not in the coroutine's frame, so waiter must stay
    // in scope until its task has ended.
    auto waiter = [&]() -> QCoro::Task<> {
        co_await registry.waitFor<Vpn>();
        waited = true;
    };
    auto pending = waiter();
    // The factory needs 5 ms. After 30 ms the waiter would have resumed if creation alone counted
    // as ready.
    waitOrThrow(QCoro::sleepFor(30ms));
    EXPECT_EQ(trace, QStringList { "prefs" }); // created ...
    EXPECT_FALSE(registry.isReady<Prefs>()); // ... but not signalled
    EXPECT_FALSE(waited);
    EXPECT_THROW(registry.get<Prefs>(), ServiceRegistryError);

    // This one signal frees prefs, then vpn, which depends on it, and then the waiter on vpn.
    registry.signalReady<Prefs>();
    waitOrThrow(std::move(pending));
    EXPECT_TRUE(waited);
    EXPECT_TRUE(registry.isReady<Prefs>());
}

TEST(ServiceRegistry, SignalBeforeTheFactoryReturnsCounts)
{
    ServiceRegistry registry;
    registry.registerAsync<Prefs>(
        [&]() -> QCoro::Task<Prefs *> {
            // There is no instance yet at this point. The signal has to be remembered until the
            // factory returns, or the wait below would not be met.
            registry.signalReady<Prefs>();
            co_return new Prefs;
        },
        {}, true);
    waitOrThrow(registry.waitFor<Prefs>());
    EXPECT_TRUE(registry.isReady<Prefs>());
}

TEST(ServiceRegistry, FailingFactoryFailsItsWaitersAndItsDependents)
{
    ServiceRegistry registry;
    registry.registerAsync<Broken>(&failing);
    bool dependentRan = false;
    registry.registerWithDependencies<Vpn>(
        [&] {
            dependentRan = true;
            return new Vpn;
        },
        { ServiceRegistry::key<Broken>() });
    registry.registerInstance(new Package);

    // Pointers to the two instantiations let one loop check both waits: the dependent's must carry
    // the message of the factory that failed, not one of its own.
    for (auto wait : { &ServiceRegistry::waitFor<Broken>, &ServiceRegistry::waitFor<Vpn> }) {
        try {
            waitOrThrow((registry.*wait)());
            ADD_FAILURE() << "the wait should fail";
        } catch (const TracedException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("disk on fire"));
        }
    }
    EXPECT_THROW(waitOrThrow(registry.allReady()), TracedException);
    EXPECT_FALSE(dependentRan);
    EXPECT_FALSE(registry.isReady<Broken>());
    EXPECT_TRUE(registry.isReady<Package>());
}

TEST(ServiceRegistry, AllReadyFailsEvenWhileAnotherEntryIsStillPending)
{
    ServiceRegistry registry;
    registry.registerInstance(new Prefs, true); // never signals
    registry.registerAsync<Broken>(&failing);
    // Prefs stays pending for good, so a wait that looked at the entries one after another could
    // hang on it; the failure has to cut the wait short.
    EXPECT_THROW(waitOrThrow(registry.allReady()), TracedException);
}

// Entries dropped before they became ready fail whoever waits for them, at
// once: the event loop may never run again to resume them.
TEST(ServiceRegistry, WaitersFailAtOnceWhenTheirEntryIsDropped)
{
    for (const bool reset : { false, true }) {
        SCOPED_TRACE(reset ? "reset" : "destroyed");
        auto registry = std::make_unique<ServiceRegistry>();
        QStringList trace;
        registry->registerInstance(new Prefs, true); // never signals
        registry->registerAsync<Vpn>(
            [&] { return later<Vpn>(&trace, "vpn", 1ms); }, { ServiceRegistry::key<Prefs>() });
        registry->registerInstance(new Package);
        // All three waits are suspended inside the registry when its entries go, and are looked at
        // only through their own tasks afterwards.
        QCoro::Task<> prefs = registry->waitFor<Prefs>();
        QCoro::Task<> dependent = registry->waitFor<Vpn>();
        QCoro::Task<> all = registry->allReady();
        if (reset)
            registry->resetForTests();
        else
            registry.reset();
        // Nothing runs the event loop between the drop and these checks, so the drop itself must
        // have finished the tasks.
        EXPECT_TRUE(prefs.isReady());
        EXPECT_TRUE(dependent.isReady());
        EXPECT_TRUE(all.isReady());
        EXPECT_THROW(waitOrThrow(std::move(prefs), 100ms), ServiceRegistryError);
        EXPECT_THROW(waitOrThrow(std::move(dependent), 100ms), ServiceRegistryError);
        EXPECT_THROW(waitOrThrow(std::move(all), 100ms), ServiceRegistryError);
        EXPECT_TRUE(trace.isEmpty()) << "a factory whose dependency never came does not run";
    }
}

TEST(ServiceRegistry, MisuseIsReportedAsAnError)
{
    ServiceRegistry registry;
    registry.registerInstance(new Package);

    // A ready instance can never signal, so waiting for it is a usage error.
    EXPECT_THROW(waitOrThrow(registry.waitFor<Package>()), ServiceRegistryError);
    // Prefs is unknown here, which is an error for waiting and reading alike. As a dependency it
    // is refused at registration, not later when Vpn would be built.
    EXPECT_THROW(waitOrThrow(registry.waitFor<Prefs>()), ServiceRegistryError);
    EXPECT_THROW(registry.get<Prefs>(), ServiceRegistryError);
    EXPECT_THROW(registry.signalReady<Package>(), ServiceRegistryError);
    EXPECT_THROW(
        registry.registerWithDependencies<Vpn>([] { return new Vpn; }, { ServiceRegistry::key<Prefs>() }),
        ServiceRegistryError);
    EXPECT_THROW(registry.registerInstance(new Package), ServiceRegistryError);
    // A refused instance is not leaked.
    registry.registerInstance(new Counted);
    // The registry owns what it is given even when it refuses it: the second Counted is deleted,
    // and the count returns from 2 to 1.
    EXPECT_THROW(registry.registerInstance(new Counted), ServiceRegistryError);
    EXPECT_EQ(Counted::alive, 1);

    // From here on, registering a type again replaces its instance instead of throwing.
    registry.setAllowReassignment(true);
    auto *second = new Package;
    registry.registerInstance(second);
    EXPECT_EQ(&registry.get<Package>(), second);
    // A ready instance that signals its own readiness can be waited for.
    registry.registerInstance(new Prefs, true);
    EXPECT_FALSE(registry.isReady<Prefs>());
    registry.signalReady<Prefs>();
    EXPECT_NO_THROW(waitOrThrow(registry.waitFor<Prefs>()));
}

TEST(ServiceRegistry, SeveralWaitersOnOneTypeAllResume)
{
    ServiceRegistry registry;
    registry.registerInstance(new Prefs, true);
    int resumed = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await registry.waitFor<Prefs>();
        ++resumed;
    };
    auto a = waiter();
    auto b = waiter();
    auto c = waiter();
    // Gives the waiters time to resume too early, if they would.
    waitOrThrow(QCoro::sleepFor(5ms));
    EXPECT_EQ(resumed, 0);
    registry.signalReady<Prefs>();
    waitOrThrow(std::move(a));
    waitOrThrow(std::move(b));
    waitOrThrow(std::move(c));
    EXPECT_EQ(resumed, 3);
    // A waiter that comes after readiness passes straight through.
    waitOrThrow(waiter());
    EXPECT_EQ(resumed, 4);
}
