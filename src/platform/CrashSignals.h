#pragma once
// Runs a process-wide filter when the process is about to die of a fatal
// signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or std::terminate. The
// filter runs at most once; then the default action ends the process with
// the original signal, as it would have without the filter.
//
// The filter may take locks, allocate and start threads: it runs on a thread
// of its own, started beforehand, while the crashing thread only wakes it and
// waits. That wait is the watchdog: when the filter has not finished within
// `watchdog` (it may wait for a lock the crashed thread holds, or for a heap
// that is corrupt), the process ends anyway with the original signal.
// Nothing on the crash path can keep the process alive longer than that:
// the whole crash path takes at most 4 s.
#include <chrono>

namespace Platform {

using CrashFilter = void (*)();

constexpr std::chrono::milliseconds kCrashWatchdog{4000};
// What a filter's own waits may take: the watchdog's time less half a
// second, so that its last step (writing a file) ends before the watchdog.
constexpr std::chrono::milliseconds kCrashFilterBudget =
    kCrashWatchdog - std::chrono::milliseconds(500);

void InstallCrashFilter(CrashFilter filter, std::chrono::milliseconds watchdog = kCrashWatchdog);

}  // namespace Platform
