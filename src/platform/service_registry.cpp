/*
 * Registers services by type and brings each to readiness through its own entry and event.
 * install() resolves the dependencies; a ready-made instance goes straight to settle(), while a
 * factory runs in build(), which first awaits the events of its dependencies. settle() alone marks
 * an entry ready, once the instance exists and any promised signal has come. Waiters hang on the
 * entry's event, so a factory error stored there reaches waitFor(), allReady() and dependent
 * factories alike.
 */
#include "platform/service_registry.h"

#include <cxxabi.h>

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry *registry = new ServiceRegistry;
    return *registry;
}

QString ServiceRegistry::typeName(TypeKey type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : type.name());
    // The demangled name is a malloc buffer that the caller must free; after a failure it is null,
    // which free() accepts.
    std::free(name);
    return text;
}

ServiceRegistry::EntryPtr ServiceRegistry::makeEntry(TypeKey type, Kind kind, bool signalsReady) const
{
    if (m_entries.count(type) && !m_allowReassignment)
        throw ServiceRegistryError(QStringLiteral("%1 is already registered").arg(typeName(type)));
    auto entry = std::make_shared<Entry>();
    entry->type = type;
    entry->kind = kind;
    entry->signalsReady = signalsReady;
    return entry;
}

void ServiceRegistry::install(const EntryPtr &entry, const QList<TypeKey> &dependsOn)
{
    std::vector<EntryPtr> dependencies;
    // Looked up before the entry is stored, so a missing dependency throws and leaves the map as
    // it was. Services must therefore be registered after the types they depend on.
    for (const TypeKey &dependency : dependsOn) {
        const auto it = m_entries.find(dependency);
        if (it == m_entries.end())
            throw ServiceRegistryError(QStringLiteral("%1 depends on %2, which is not registered")
                                           .arg(typeName(entry->type), typeName(dependency)));
        dependencies.push_back(it->second);
    }
    m_entries[entry->type] = entry;
    if (entry->kind == Kind::Instance)
        settle(entry);
    else
        build(entry, std::move(dependencies)); // runs on; the entry's event reports the outcome
}

// Takes its arguments by value: the coroutine outlives install() and keeps the entries alive while
// suspended, even if the map drops them.
QCoro::Task<> ServiceRegistry::build(EntryPtr entry, std::vector<EntryPtr> dependencies)
{
    try {
        // A dependency that failed rethrows its error here, so this entry fails with the same
        // error and its factory does not run.
        for (const EntryPtr &dependency : dependencies)
            co_await dependency->readyEvent;
        Created created = co_await entry->maker();
        entry->owner = std::move(created.owner);
        entry->raw = created.raw;
        entry->created = true;
        settle(entry);
    } catch (...) {
        // Nothing awaits the task of build(), so the event is the only way the error reaches a
        // waiter.
        entry->readyEvent.fail(std::current_exception());
    }
}

void ServiceRegistry::settle(const EntryPtr &entry)
{
    // Instance and signal may come in either order: a signal sent while the factory still runs
    // only sets `signalled`, and the settle() at the end of build() then completes the event.
    if (entry->ready || !entry->created || (entry->signalsReady && !entry->signalled))
        return;
    entry->ready = true;
    entry->readyEvent.complete();
}

void ServiceRegistry::signalReady(TypeKey type)
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw ServiceRegistryError(
            QStringLiteral("%1 signalled readiness but is not registered").arg(typeName(type)));
    const EntryPtr &entry = it->second;
    if (!entry->signalsReady)
        throw ServiceRegistryError(
            QStringLiteral("%1 was not registered as signalling its own readiness").arg(typeName(type)));
    entry->signalled = true;
    settle(entry);
}

bool ServiceRegistry::isReady(TypeKey type) const
{
    const auto it = m_entries.find(type);
    return it != m_entries.end() && it->second->ready;
}

QCoro::Task<> ServiceRegistry::waitFor(TypeKey type)
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw ServiceRegistryError(QStringLiteral("%1 is not registered").arg(typeName(type)));
    // Holds the entry itself, so replacing or dropping it in the map does not free it under the
    // waiter.
    EntryPtr entry = it->second;
    if (entry->kind == Kind::Instance && !entry->signalsReady)
        throw ServiceRegistryError(
            QStringLiteral("waiting for %1, which is neither asynchronous, nor dependent, "
                           "nor signals its own readiness")
                .arg(typeName(type)));
    co_await entry->readyEvent;
}

namespace {
// Watches one entry for allReady(); counts down or fails the combined event.
struct AllReadyState
{
    SharedCompletion done;
    int pending = 0;
};

QCoro::Task<> watch(SharedCompletion event, std::shared_ptr<AllReadyState> state)
{
    try {
        co_await event;
        // With three entries the count runs 3, 2, 1, 0. A failed entry does not count down, so
        // done cannot complete after a failure.
        if (--state->pending == 0)
            state->done.complete();
    } catch (...) {
        state->done.fail(std::current_exception());
    }
}
} // namespace

QCoro::Task<> ServiceRegistry::allReady()
{
    auto state = std::make_shared<AllReadyState>();
    std::vector<EntryPtr> entries;
    for (const auto &[type, entry] : m_entries)
        entries.push_back(entry);
    // Set in full before the first watcher starts; counting up one by one could reach zero early
    // if an event is already complete.
    state->pending = int(entries.size());
    if (entries.empty())
        state->done.complete();
    for (const EntryPtr &entry : entries)
        watch(entry->readyEvent, state);
    co_await state->done;
}

void *ServiceRegistry::readyInstance(TypeKey type) const
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw ServiceRegistryError(QStringLiteral("%1 is not registered").arg(typeName(type)));
    if (!it->second->ready)
        throw ServiceRegistryError(QStringLiteral("%1 is not ready yet").arg(typeName(type)));
    return it->second->raw;
}

ServiceRegistry::~ServiceRegistry()
{
    dropEntries();
}

void ServiceRegistry::dropEntries()
{
    // Taken out first: a waiter that fails may reach this registry again.
    std::unordered_map<TypeKey, EntryPtr> entries;
    entries.swap(m_entries);
    for (const auto &[type, entry] : entries)
        if (!entry->readyEvent.isDone())
            entry->readyEvent.abandon(std::make_exception_ptr(ServiceRegistryError(
                QStringLiteral("%1 was dropped before it became ready").arg(typeName(type)))));
}

void ServiceRegistry::resetForTests()
{
    dropEntries();
    m_allowReassignment = false;
}
