#pragma once

// The start-up checks and the end of an account deletion run the update check.
void connectUpdates();
