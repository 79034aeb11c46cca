#pragma once

class RewardsFormState;
class UserModel;

// Starts the agent application of the referral page's rewards form: the
// store's flow with its busy overlay, dialogs and snack bar. The app
// implements it and registers it; the page takes it at construction.
class AgentApplication
{
public:
    virtual ~AgentApplication() = default;
    virtual void start(RewardsFormState *form, UserModel *user) = 0;
};
