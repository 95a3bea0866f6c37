#pragma once
// Waiting for a child the test forked, without letting a child that hangs
// hang the test.
#include <sys/types.h>

#include <chrono>

namespace testsupport {

// A wait status no child can have (neither exited nor killed by a signal),
// returned when the child could not be waited for at all.
inline constexpr int kNoWaitStatus = 0x7f7f;

// Waits until `pid` ends and returns its wait status; a child still running
// after `limit` is killed (SIGKILL) and reaped first, so its status says so.
// A child that cannot be waited for (not ours, already reaped) gives
// kNoWaitStatus, which no test reads as a success.
int WaitForChild(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace testsupport
