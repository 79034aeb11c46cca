#pragma once

struct RouteEnv;

// The pages of messages and help: the mailbox, the FAQ, the contact and help
// pages, and the backup-domain card of the shell action.
void addContentPages(RouteEnv &env);
