#pragma once

// The home page's sign-in and connect buttons offer the guest trial.
void connectGuestMode();
