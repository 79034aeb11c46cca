#pragma once

// The start-up checks and the end of an account deletion run the update check;
// the about page shows the developer panel to administrators.
void connectUpdates();
