#pragma once

// Gives the lower floor what it reads from the configuration and the API
// client: the official web domain and the per-language configuration for
// the locale model, the remote HTML pattern for the helpers. Start-up calls
// it once, before the locale model is used.
void connectCoreToApi();
