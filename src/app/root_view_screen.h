#pragma once

#include "account/root_screen.h"

// The app's root screen: the router the root view binds to the root
// navigator key while it is mounted.
class RootViewScreen final : public RootScreen
{
public:
    bool isShown() const override;
    void returnHome() override;
};

void registerRootViewScreen();
