#pragma once

#include <QString>

// Whose token the configuration fetch and discovery's failure report send:
// the signed-in user of the running root view. The app registers the one
// source with the service registry.
class ApiUserToken
{
public:
    virtual ~ApiUserToken() = default;
    // "" while nobody is signed in or no root view runs.
    virtual QString userToken() const = 0;
};

// The registered source's token now; throws when the app registered none.
QString apiUserToken();
