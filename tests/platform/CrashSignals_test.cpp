#include "platform/CrashSignals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <exception>
#include <mutex>
#include <thread>

#include "support/ChildWait.h"

namespace {

int g_Fd = -1;
void WriteMarker() { (void)!write(g_Fd, "F", 1); }
void CrashingFilter() {
    WriteMarker();
    raise(SIGSEGV);  // a crash inside the filter must not run it again
}

// The crash happens while this lock is held; a filter that wants it waits
// for ever.
std::mutex g_Held;
void FilterWaitingForTheHeldLock() {
    WriteMarker();
    std::lock_guard<std::mutex> g(g_Held);
}

// Runs `crash` in a child with the filter installed; returns the signal that
// ended the child and how often the filter ran. A child still there after
// 20 s hangs: it is killed and reported as SIGKILL.
std::pair<int, int> RunChild(Platform::CrashFilter filter, void (*crash)(),
                             std::chrono::milliseconds watchdog = Platform::kCrashWatchdog) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_Fd = fds[1];
        Platform::InstallCrashFilter(filter, watchdog);
        crash();
        _exit(0);
    }
    close(fds[1]);
    const int status = testsupport::WaitForChild(pid);
    int runs = 0;
    char c;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (read(fds[0], &c, 1) == 1) ++runs;
    close(fds[0]);
    return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, runs};
}

}  // namespace

TEST(CrashFilter, RunsOnceThenTheDefaultActionEndsTheProcess) {
    struct Case {
        void (*crash)();
        int signal;
    } cases[] = {
        {[] { raise(SIGSEGV); }, SIGSEGV}, {[] { raise(SIGBUS); }, SIGBUS},
        {[] { raise(SIGFPE); }, SIGFPE},   {[] { raise(SIGILL); }, SIGILL},
        {[] { std::abort(); }, SIGABRT},   {[] { std::terminate(); }, SIGABRT},
    };
    for (const auto& c : cases) {
        auto [sig, runs] = RunChild(&WriteMarker, c.crash);
        EXPECT_EQ(sig, c.signal);
        EXPECT_EQ(runs, 1);
    }
}

TEST(CrashFilter, ACrashInsideTheFilterDoesNotRecurse) {
    auto [sig, runs] = RunChild(&CrashingFilter, [] { raise(SIGSEGV); });
    EXPECT_EQ(sig, SIGSEGV);
    EXPECT_EQ(runs, 1);
}

TEST(CrashFilter, AFilterThatDoesNotComeBackCannotKeepTheProcessAlive) {
    // The crashed code holds a lock the filter needs (or glibc aborts on a
    // corrupt heap the filter allocates from): the watchdog ends the process
    // with the original signal.
    struct Case {
        void (*crash)();
        int signal;
    } cases[] = {
        {[] {
             g_Held.lock();
             raise(SIGSEGV);
         },
         SIGSEGV},
        {[] {
             g_Held.lock();
             std::abort();
         },
         SIGABRT},
        {[] {
             g_Held.lock();
             std::terminate();
         },
         SIGABRT},
    };
    for (const auto& c : cases) {
        auto [sig, runs] =
            RunChild(&FilterWaitingForTheHeldLock, c.crash, std::chrono::milliseconds(300));
        EXPECT_EQ(sig, c.signal);
        EXPECT_EQ(runs, 1);
    }
}

TEST(CrashFilter, WithTheInstallersWatchdogTheProcessEndsWithinFourSeconds) {
    // The filter never comes back (it waits for the lock the crashed code
    // holds): the watchdog the installer uses ends the process with the
    // original signal 4 s after the crash at the latest. The margin is for
    // the end of the process and the reaping.
    const auto start = std::chrono::steady_clock::now();
    auto [sig, runs] = RunChild(&FilterWaitingForTheHeldLock, [] {
        g_Held.lock();
        raise(SIGSEGV);
    });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(sig, SIGSEGV);
    EXPECT_EQ(runs, 1);
    EXPECT_LE(elapsed, std::chrono::milliseconds(4000 + 500));
}
