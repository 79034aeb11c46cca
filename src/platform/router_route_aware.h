#pragma once

// A page state that wants to know when its route is shown or hidden.
class RouterRouteAware
{
public:
    virtual ~RouterRouteAware() = default;
    virtual void didPush() { } // its route was pushed
    virtual void didPop() { } // its route was popped or removed
    virtual void didPushNext() { } // another route now covers it
    virtual void didPopNext() { } // the route above left; it shows again
};
