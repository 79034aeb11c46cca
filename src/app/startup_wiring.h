#pragma once

// Fills the start-up hooks with the account and node work: the stored user,
// its refresh and sign-out, the entitlements, the device registration and the
// node list.
void connectAccountStartUp();

// Fills the content work into start-up and the configuration apply: the ads
// load and their audience, the ad image prefetch and the ad popups.
void connectContentStartUp();
