#pragma once

// What the account and store models ask of the app's root view: whether one
// is on screen (its dialogs and the look-ups made for it work), and the way
// back to its home page after a session ends. The app registers the one it
// runs with the service registry.
class RootScreen
{
public:
    virtual ~RootScreen() = default;
    virtual bool isShown() const = 0;
    // Goes to the home page and closes every dialog still open over it.
    virtual void returnHome() = 0;
};

// The registered root screen; throws when the app registered none.
RootScreen &rootScreen();
