#pragma once

// Fills the start-up hooks with the account and node work: the stored user,
// its refresh and sign-out, the entitlements, the device registration and the
// node list.
void connectAccountStartUp();
// The init page's default routing mode reaches the connection controller.
void connectRoutingStartUp();

// Fills the start-up hook of the network repair (the host-failure dialog's
// repair runs quietly: only a success shows its own dialog).
void connectNetworkRepair();

// Fills the content work into start-up and the configuration apply: the ads
// load and their audience, the ad image prefetch and the ad popups.
void connectContentStartUp();
// The split-rule editor's popular sites get their logos from the server.
void connectWebLogos();

// The guided tours: their load at each configuration apply, who they are
// for, their image prefetch, and the handler the pages ask for their tour.
void connectTours();
