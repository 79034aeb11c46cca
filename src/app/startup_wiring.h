#pragma once

// Fills the start-up hooks with the account and node work: the stored user,
// its refresh and sign-out, the entitlements, the device registration and the
// node list.
void connectAccountStartUp();
// The init page's default routing mode reaches the connection controller.
void connectRoutingStartUp();
