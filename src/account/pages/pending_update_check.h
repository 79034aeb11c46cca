#pragma once

// The update check an account deletion held back (the update mark was set
// while the deletion ran); run again after the deletion's success dialog.
// The app implements it over the content pages' update check and registers it.
class PendingUpdateCheck
{
public:
    virtual ~PendingUpdateCheck() = default;
    virtual void resume() = 0;
};
