#pragma once

class RouterEntry;

// Told about every change of one navigator's stack. `previous` is the entry
// below (for push/pop/remove) or none.
class RouterObserver
{
public:
    virtual ~RouterObserver() = default;
    virtual void didPush(RouterEntry *route, RouterEntry *previous) { }
    virtual void didPop(RouterEntry *route, RouterEntry *previous) { }
    virtual void didRemove(RouterEntry *route, RouterEntry *previous) { }
    virtual void didReplace(RouterEntry *newRoute, RouterEntry *oldRoute) { }
};
