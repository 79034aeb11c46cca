/*
 * Compares the entries a view shows with the navigator's current ones by pointer identity,
 * changing neither list.
 */
#include "platform/router_view_match.h"

#include "platform/router_entry.h"

RouterViewMatch::RouterViewMatch(QObject *parent)
    : QObject(parent)
{ }

int RouterViewMatch::keptCount(const QList<QObject *> &shown, const QList<QObject *> &now)
{
    int keep = 0;
    // Stops at the first difference: shown [A, B, C] against now [A, C] keeps 1, although C is in
    // both.
    while (keep < shown.size() && keep < now.size() && shown.at(keep) == now.at(keep))
        ++keep;
    return keep;
}

QList<int> RouterViewMatch::placesIn(const QList<QObject *> &shown, const QList<QObject *> &now)
{
    QList<int> places;
    places.reserve(now.size());
    // For shown [A, B] and now [B, D] this gives [1, -1].
    for (QObject *entry : now)
        places << int(shown.indexOf(entry));
    return places;
}

QList<int> RouterViewMatch::gone(const QList<QObject *> &shown, const QList<QObject *> &now)
{
    QList<int> out;
    for (int i = 0; i < shown.size(); ++i)
        if (!now.contains(shown.at(i)))
            out << i;
    return out;
}

bool RouterViewMatch::dismissTop(const QList<QObject *> &dialogs)
{
    auto *top = dialogs.isEmpty() ? nullptr : qobject_cast<RouterEntry *>(dialogs.last());
    return top && top->dismiss();
}
