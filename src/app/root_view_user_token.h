#pragma once

#include "api/api_user_token.h"

#include <QPointer>

class UserModel;

// The app's source of the token API calls carry: the signed-in user of the
// started root view, "" before it starts and after it closes. The view
// follows it on start and leaves on close; a later start replaces an
// earlier one.
class RootViewUserToken final : public ApiUserToken
{
public:
    QString userToken() const override;
    // Not owned; the view leaves before its model dies.
    void follow(UserModel *user);
    // Only the model that is followed leaves.
    void leave(const UserModel *user);

private:
    QPointer<UserModel> m_user;
};

// Registers the app's source unless a previous build did.
void registerRootViewUserToken();
// The registered source; throws when the graph was not built.
RootViewUserToken &rootViewUserToken();
// The registered source, or none (for code that may outlive the graph).
RootViewUserToken *findRootViewUserToken();
