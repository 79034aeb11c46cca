#pragma once

struct RouteEnv;

// The pages of the content subsystem: the about page, the mailbox, the FAQ,
// the contact and help pages, and the backup-domain card of the shell action.
void addContentPages(RouteEnv &env);
