#pragma once

// Fills the start-up hooks with the account work: the stored user, its
// refresh and sign-out, the entitlements and the device registration.
void connectAccountStartUp();
