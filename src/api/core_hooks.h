#pragma once

// Registers what the lower floor reads from the configuration and the API
// client: the locale model's official web domain, per-language configuration
// and remote texts (LocaleRemote), and the helpers' remote HTML pattern
// (HtmlPatternSource). The app's graph builder calls it.
void connectCoreToApi();
