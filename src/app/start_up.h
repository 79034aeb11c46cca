#pragma once

#include "app/app_graph.h"
#include "platform/service_registry.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

class AppShell;

// How long start-up waits for the install link on the clipboard.
std::chrono::milliseconds installLinkTimeout();
void setInstallLinkTimeout(std::chrono::milliseconds limit);

// The one start-up sequence: builds the app's graph on these boundaries,
// records its progress in AppValues::startupStage() and ends with either the
// root view or the crash screen mounted in the shell.
QCoro::Task<> startUp(AppShell &shell, AppBoundaries boundaries = {});

// Whether the simulated tunnel host stands in for the native tunnel, which
// this platform does not have: only when asked for, with "--simulate-tunnel"
// or KORVINET_SIMULATE_TUNNEL=1. Without it no native side answers the VPN
// channel, so nothing can report the tunnel up.
bool tunnelSimulationRequested();
void setTunnelSimulationRequested(std::optional<bool> requested);

// Creates the loggers, registers every service and waits until all are ready.
QCoro::Task<> initServices();
QCoro::Task<> registerPrefsStore();
// Waits for the type, then writes "ir <tag>" to the log.
QCoro::Task<> awaitServiceReady(QString tag, ServiceRegistry::TypeKey type);

// Makes every error that escapes a task nobody waits for (spawnGuarded) a
// reported "error_app_async", for the rest of the process.
void reportAsyncErrorsAsStartupErrors();

// Logs the error and, with a name, sends it as an analytics event. Never throws.
QCoro::Task<> reportStartupError(std::exception_ptr error, std::optional<QString> name = std::nullopt);

// "node_list_view.cpp:42:7" -> "nlv:42:7".
QString abbreviateFrame(const QString &location);
// "<frames>: <error>", the frames being our own throw sites, abbreviated.
QString crashText(const std::exception_ptr &error);
// Replaces the whole UI with the crash screen.
void mountCrashScreen(AppShell &shell, const QString &text);
// The crash screen's built-in texts for a locale name such as "zh_CN".
QVariantMap crashScreenTexts(const QString &localeName);
