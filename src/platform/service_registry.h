#pragma once

#include "platform/shared_completion.h"
#include "platform/traced_exception.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

// Misuse of the registry, or a service that is absent or not ready.
class ServiceRegistryError : public TracedException
{
public:
    using TracedException::TracedException;
};

// The process-wide singletons, keyed by type. A service is registered as a
// ready instance, as an asynchronous factory or as a plain factory; factories
// run as soon as the types they depend on are ready. An entry marked as
// signalling its own readiness is ready only once signalReady<T>() was called
// and its instance exists. The registry owns its services for the life of the
// process.
class ServiceRegistry
{
public:
    using TypeKey = std::type_index;
    template <class T> static TypeKey key() { return TypeKey(typeid(T)); }

    ServiceRegistry() = default;
    // Fails the waiters of every entry that is not ready yet.
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;

    // The one registry of the process (never destroyed, so services outlive
    // everything that might still reach them at exit).
    static ServiceRegistry &instance();

    // With this on, registering a type again replaces its entry.
    void setAllowReassignment(bool allow) { m_allowReassignment = allow; }

    template <class T> void registerInstance(T *service, bool signalsReady = false)
    {
        // Owned first, so a refused registration does not leak the instance.
        std::shared_ptr<void> owner = own(service);
        auto entry = makeEntry(key<T>(), Kind::Instance, signalsReady);
        entry->owner = std::move(owner);
        entry->raw = service;
        entry->created = true;
        install(entry, {});
    }

    template <class T>
    void registerAsync(std::function<QCoro::Task<T *>()> factory, const QList<TypeKey> &dependsOn = {},
        bool signalsReady = false)
    {
        auto entry = makeEntry(key<T>(), Kind::Async, signalsReady);
        entry->maker = [factory = std::move(factory)]() { return makeAsync<T>(factory); };
        install(entry, dependsOn);
    }

    // A plain factory, run once every listed type is ready.
    template <class T>
    void registerWithDependencies(
        std::function<T *()> factory, const QList<TypeKey> &dependsOn, bool signalsReady = false)
    {
        auto entry = makeEntry(key<T>(), Kind::Dependent, signalsReady);
        entry->maker = [factory = std::move(factory)]() { return makePlain<T>(factory); };
        install(entry, dependsOn);
    }

    // Called by (or for) a service registered as signalling its own readiness.
    template <class T> void signalReady() { signalReady(key<T>()); }

    template <class T> bool isRegistered() const { return m_entries.count(key<T>()) > 0; }
    template <class T> bool isReady() const { return isReady(key<T>()); }
    bool isReady(TypeKey type) const;

    // Completes when T is ready; fails with its factory's error. Waiting for a
    // type that can never become ready by itself is a usage error.
    template <class T> QCoro::Task<> waitFor() { return waitFor(key<T>()); }
    QCoro::Task<> waitFor(TypeKey type);

    // Completes when every entry registered so far is ready; fails as soon as
    // one of them fails.
    QCoro::Task<> allReady();

    template <class T> T &get() const { return *static_cast<T *>(readyInstance(key<T>())); }
    // The instance when it is ready, else nullptr.
    template <class T> T *find() const
    {
        return isReady<T>() ? static_cast<T *>(m_entries.at(key<T>())->raw) : nullptr;
    }

    // Drops every entry (and deletes its instance), failing the waiters of
    // those not ready yet; tests only.
    void resetForTests();

    static QString typeName(TypeKey type);

private:
    enum class Kind { Instance, Async, Dependent };
    struct Created
    {
        std::shared_ptr<void> owner;
        void *raw = nullptr;
    };
    struct Entry
    {
        TypeKey type = TypeKey(typeid(void));
        Kind kind = Kind::Instance;
        bool signalsReady = false;
        bool signalled = false;
        bool created = false;
        bool ready = false;
        std::shared_ptr<void> owner;
        void *raw = nullptr;
        std::function<QCoro::Task<Created>()> maker;
        SharedCompletion readyEvent;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    template <class T> static std::shared_ptr<void> own(T *service)
    {
        return std::shared_ptr<void>(service, [](void *p) { delete static_cast<T *>(p); });
    }
    template <class T> static QCoro::Task<Created> makeAsync(std::function<QCoro::Task<T *>()> factory)
    {
        T *service = co_await factory();
        co_return Created { own(service), service };
    }
    template <class T> static QCoro::Task<Created> makePlain(std::function<T *()> factory)
    {
        T *service = factory();
        co_return Created { own(service), service };
    }

    EntryPtr makeEntry(TypeKey type, Kind kind, bool signalsReady) const;
    void install(const EntryPtr &entry, const QList<TypeKey> &dependsOn);
    static QCoro::Task<> build(EntryPtr entry, std::vector<EntryPtr> dependencies);
    static void settle(const EntryPtr &entry);
    void signalReady(TypeKey type);
    void *readyInstance(TypeKey type) const;
    // Drops every entry; their waiters fail at once.
    void dropEntries();

    std::unordered_map<TypeKey, EntryPtr> m_entries;
    bool m_allowReassignment = false;
};
