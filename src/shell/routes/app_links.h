#pragma once

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

// Turns one app link into navigation on the root navigator: the main page
// (unless the path is "/push"), then each "push" name in order with its
// "<name>-" prefixed arguments. fromLaunch marks the start link, whose
// navigation passes the start-up guard. Without a mounted root view the
// link is dropped.
void handleAppLink(const QString &link, bool fromLaunch = false);

// The link the app was started with; "/" until the platform gives one.
QString initialAppLink();
void setInitialAppLink(const QString &link);

// The pause between the detour home and a re-opened page; tests shorten it.
std::chrono::milliseconds appLinkDetourDelay();
void setAppLinkDetourDelay(std::chrono::milliseconds delay);

// The main location of a link's path: "open", "launch" and "launchapp" as
// first segment dropped; a custom scheme's host counts as the first segment.
QString appLinkPath(const QUrl &link);
// An outside page may not name a payment address, a password or a
// non-web page address: those query entries are dropped.
QUrlQuery sanitizeAppLinkQuery(const QUrlQuery &query);
