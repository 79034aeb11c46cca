#pragma once

// The update check the home page starts once it is on screen: not bound to
// the release channel, with the configuration as it is, not asked for by the
// user. The check and its dialogs sit above the shared UI.
class UpdateChecker
{
public:
    virtual ~UpdateChecker() = default;
    virtual void checkAtHomeStart() = 0;
};
