#pragma once

// Joins the feature services and their pages to what they need from the
// floors above them: registers the app's implementations of their
// collaborator interfaces in the service registry and connects the events
// they report upward. Safe to run again (each run replaces the last).
void wireFeatures();
