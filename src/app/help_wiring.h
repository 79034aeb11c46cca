#pragma once

// The in-app messages, the home notices and the support pages joined to the
// start-up, the configuration apply chain and the home page.
void connectMessagesAndHelp();
