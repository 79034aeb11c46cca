#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <optional>

// The six menus that the remote configuration may define. Flat menus are
// lists of items; grouped menus lists of lists. Each is its built-in default
// until the first load, and every load replaces it with a fresh list.
enum class RemoteMenu { HomeActions, Side, BottomNav, Account, Help, Contact };

QVariantList remoteMenu(RemoteMenu menu);
QString remoteMenuConfigKey(RemoteMenu menu);

// Built anew on each call, items completed.
QVariantList defaultContactMenu();
QVariantList defaultHelpMenu();
QVariantList defaultAccountMenu();
QVariantList defaultBottomNavMenu();
QVariantList defaultSideMenu();

// The setters take the configuration text (none: absent). Only the latest
// started load of a menu replaces it; an older one that ends later still
// completes but changes nothing.
QCoro::Task<> setHomeActionMenu(std::optional<QString> json);
QCoro::Task<> setContactMenu(std::optional<QString> json);
QCoro::Task<> setSideMenu(std::optional<QString> json);
QCoro::Task<> setBottomNavMenu(std::optional<QString> json);
QCoro::Task<> setAccountMenu(std::optional<QString> json);
QCoro::Task<> setHelpMenu(std::optional<QString> json);

// The groups of a grouped menu; the default on any failure.
QCoro::Task<QVariantList> parseMenuGroups(std::optional<QString> json, QVariantList fallback);

// Starts the six setters from the configuration without waiting.
void loadMenusFromConfig();
// Reloads the menus at every apply of the remote configuration (once).
void installRemoteMenus();
// The same, awaited (tests).
QCoro::Task<> loadMenusFromConfigAndWait();

// Whether any item at any depth routes to the top sites.
bool menuHasTopSites(const QVariantList &menu);

// Tests: every menu back to "not yet read".
void resetRemoteMenusForTests();
