#pragma once

struct AppBoundaries;
class AppShell;

// The feature services' and their pages' collaborators: made and registered
// by the graph builder, and the events they report upward connected.
void wireFeatures(const AppBoundaries &boundaries, AppShell *shell);

// The registry part of wireFeatures: the app's implementations of the
// feature floors' collaborator interfaces and the upward connections, with
// no other start-up work. Safe to run again (each run keeps or replaces the
// last); tests of one subsystem run it instead of the whole builder.
void registerFeatureCollaborators();
