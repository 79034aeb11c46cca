#pragma once

class UserModel;

// The user model of the mounted root view, whose kind and roles decide which
// ads, tours and notifications are shown. The app implements it over the
// root view's models and registers it.
class RootUser
{
public:
    virtual ~RootUser() = default;
    // None while no root view holds one.
    virtual UserModel *user() const = 0;
};
