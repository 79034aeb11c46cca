#pragma once

struct RouteEnv;

// The sharing pages: referral, points history, share poster, gift card and
// refer pages; also puts the desktop share menu in place.
void addSharePages(RouteEnv &env);
