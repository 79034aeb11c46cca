/*
 * Keeps one stack of entries, bottom first, and tells observers and QML how it changes. An
 * operation changes m_entries first, then calls the observers, emits stackChanged and retires what
 * left, so observers see the new stack and the entries they are handed still exist. Entries are
 * held as plain pointers; retire completes the result and schedules the deletion.
 */
#include "platform/router_navigator.h"

#include "platform/router_entry.h"
#include "platform/router_observer.h"

RouterNavigator::RouterNavigator(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{ }

QList<QObject *> RouterNavigator::pages() const
{
    QList<QObject *> out;
    for (RouterEntry *entry : m_entries)
        if (!entry->isDialog())
            out << entry;
    return out;
}

QList<QObject *> RouterNavigator::dialogs() const
{
    QList<QObject *> out;
    for (RouterEntry *entry : m_entries)
        if (entry->isDialog())
            out << entry;
    return out;
}

bool RouterNavigator::contains(const RouterEntry *entry) const
{
    return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
}

void RouterNavigator::addObserver(RouterObserver *observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers << observer;
}

void RouterNavigator::push(RouterEntry *entry)
{
    RouterEntry *previous = top();
    m_entries << entry;
    for (RouterObserver *observer : m_observers)
        observer->didPush(entry, previous);
    Q_EMIT stackChanged();
}

void RouterNavigator::replaceTop(RouterEntry *entry)
{
    if (m_entries.isEmpty()) {
        push(entry);
        return;
    }
    RouterEntry *old = m_entries.takeLast();
    m_entries << entry;
    for (RouterObserver *observer : m_observers)
        observer->didReplace(entry, old);
    Q_EMIT stackChanged();
    retire(old, QVariant());
}

bool RouterNavigator::pop(const QVariant &result)
{
    if (m_entries.isEmpty())
        return false;
    RouterEntry *entry = m_entries.takeLast();
    // The entry is already off the stack, so top() is the one it uncovers, or null.
    for (RouterObserver *observer : m_observers)
        observer->didPop(entry, top());
    Q_EMIT stackChanged();
    retire(entry, result);
    return true;
}

void RouterNavigator::remove(RouterEntry *entry, const QVariant &result)
{
    const qsizetype index = m_entries.indexOf(entry);
    if (index < 0)
        return;
    // Taking off the top is reported to observers as a pop.
    if (index == m_entries.size() - 1) {
        pop(result);
        return;
    }
    m_entries.removeAt(index);
    RouterEntry *previous = index > 0 ? m_entries.at(index - 1) : nullptr;
    for (RouterObserver *observer : m_observers)
        observer->didRemove(entry, previous);
    Q_EMIT stackChanged();
    retire(entry, result);
}

void RouterNavigator::reset(const QList<RouterEntry *> &entries)
{
    const QList<RouterEntry *> old = m_entries;
    // The same stack again gives no signal and no observer calls.
    if (old == entries)
        return;
    m_entries = entries;
    // Only a change of the top is news to a kept page: the old top leaving
    // uncovers the kept page now on top, and the first page pushed over the
    // old top covers it. Entries deeper down are reported with no neighbour.
    RouterEntry *oldTop = old.isEmpty() ? nullptr : old.last();
    // Null when the new top is a new entry. Old [a, b], new [a]: b leaves and uncovers a. Old [a,
    // b], new [a, b, c]: c covers b. Old [a, b], new [a, c]: both calls get null, as a is on top
    // neither before nor after.
    RouterEntry *keptTop = top() && old.contains(top()) ? top() : nullptr;
    QList<RouterEntry *> leaving;
    // Collected from the top down, the order in which single pops would report them.
    for (qsizetype i = old.size() - 1; i >= 0; --i)
        if (!entries.contains(old.at(i)))
            leaving << old.at(i);
    for (RouterEntry *entry : leaving) {
        RouterEntry *uncovered = entry == oldTop ? keptTop : nullptr;
        for (RouterObserver *observer : m_observers)
            observer->didRemove(entry, uncovered);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (old.contains(entries.at(i)))
            continue;
        RouterEntry *below = i > 0 ? entries.at(i - 1) : nullptr;
        RouterEntry *covered = below && below == oldTop ? below : nullptr;
        for (RouterObserver *observer : m_observers)
            observer->didPush(entries.at(i), covered);
    }
    Q_EMIT stackChanged();
    for (RouterEntry *entry : leaving)
        retire(entry, QVariant());
}

void RouterNavigator::retire(RouterEntry *entry, const QVariant &result)
{
    // Deletion is deferred because the request can come from the entry's own closeRequested
    // signal; deleting it at once would destroy an object that is still emitting.
    entry->complete(result);
    entry->deleteLater();
}
