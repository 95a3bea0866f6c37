#pragma once
// The installer's last words when it crashes: two analytics events, then the
// system's default handling ends the process. The filter runs on the crash
// reporter's thread (platform/CrashSignals.h); its waits for the tracker
// (the sends in flight, then the staging file) stay within
// kCrashAnalyticsWait, and the watchdog (4 s from the crash) ends the
// process if it does not come back at all.
#include <chrono>

#include "platform/CrashSignals.h"

constexpr std::chrono::milliseconds kCrashAnalyticsWait = Platform::kCrashFilterBudget;

void InstallInstallerCrashFilter();
// The filter itself (exposed for tests).
void InstallerCrashFilter();
