// A real process that crashes with the tracker running: the crash filter's
// two events and the ones queued before are either delivered or kept, and
// the process has ended within 4 s of the crash.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "LoopbackCollector.h"
#include "TrackerHarness.h"
#include "support/TempHome.h"

namespace {

using trackertest::EventNames;
using trackertest::ReadRecordLines;

// The crash path's bound (4 s from the crash), with room for the end of the
// process and the shell reaping it.
constexpr std::chrono::milliseconds kCrashPathBound{4000 + 500};

struct CrashEnd {
    int signal;                            // the signal that ended the helper, 0: none
    std::chrono::milliseconds afterCrash;  // from the crash to the end
};

CrashEnd RunCrashingProcess(const std::string& url, const char* how) {
    const std::string home = testsupport::CurrentTestHome();
    const std::string timeFile = home + "/crash.at";
    // A helper that hangs is killed after 30 s (and then ends by SIGKILL).
    // No core file: writing one is no part of the crash path.
    const std::string cmd = "ulimit -c 0; timeout -s KILL 30 " + std::string(TRACKER_CRASH_HELPER) +
                            " -beaconserverurl=" + url + " " + how + " '" + timeFile + "' 2>" +
                            home + "/crash.err";
    const int rc = std::system(cmd.c_str());
    const auto end = std::chrono::steady_clock::now().time_since_epoch();
    CrashEnd r{0, std::chrono::milliseconds::max()};
    const std::string at = testsupport::ReadFile(timeFile);
    if (!at.empty())
        r.afterCrash = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::nanoseconds(std::stoll(at)));
    if (WIFSIGNALED(rc))
        r.signal = WTERMSIG(rc);
    else if (WIFEXITED(rc) && WEXITSTATUS(rc) > 128)  // the shell's 128 + signal
        r.signal = WEXITSTATUS(rc) - 128;
    return r;
}

// A collector on 127.0.0.1 that takes connections and never answers: every
// post waits for its own time limit.
class SilentCollector {
public:
    SilentCollector() {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_Fd, 16), 0);
        EXPECT_EQ(::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        m_Port = ntohs(a.sin_port);
    }
    ~SilentCollector() { ::close(m_Fd); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/collect"; }

private:
    int m_Fd = -1;
    int m_Port = 0;
};

TEST(CrashRun, EventsSurviveTheCrash) {
    const std::pair<const char*, int> cases[] = {{"abort", SIGABRT}, {"segv", SIGSEGV}};
    for (auto [how, sig] : cases) {
        for (bool collectorUp : {true, false}) {
            testsupport::TempHome home;
            trackertest::LoopbackCollector collector;
            const CrashEnd end =
                RunCrashingProcess(collectorUp ? collector.Url() : trackertest::RefusedUrl(), how);
            EXPECT_EQ(end.signal, sig) << how;
            EXPECT_LE(end.afterCrash, kCrashPathBound) << how;
            std::vector<Json::Value> all = collector.Records();
            for (const auto& r :
                 ReadRecordLines(trackertest::DataFolder() + "lumoraapp.downloader_QVSStaging.txt"))
                all.push_back(r);
            ASSERT_EQ(EventNames(all),
                      (std::vector<std::string>{"QvEventTask", "QvEventTask", "AppCrashed"}))
                << how << " collector " << (collectorUp ? "up" : "down") << "\n"
                << testsupport::ReadFile(home.Root() + "/crash.err");
            EXPECT_EQ(all[0]["properties"]["qv_task_name"].asString(), "下载器启动");
            EXPECT_EQ(all[1]["properties"]["qv_task_name"].asString(), "崩溃退出");
            EXPECT_EQ(all[2]["properties"]["app_crashed_reason"].asString(), "崩溃");
            if (!collectorUp) {
                EXPECT_TRUE(collector.Records().empty());
            }
        }
    }
}

TEST(CrashRun, ACrashWhileTheSendLockIsHeldEndsAndStagesTheBatchInFlight) {
    // The crashed thread holds the tracker's send lock (it crashed inside a
    // post): the crash path must neither wait for that lock for ever nor
    // lose the batch that post was sending.
    // A hang would end by the test's SIGKILL after 30 s.
    const CrashEnd end = RunCrashingProcess(trackertest::RefusedUrl(), "send-lock");
    EXPECT_EQ(end.signal, SIGSEGV)
        << testsupport::ReadFile(testsupport::CurrentTestHome() + "/crash.err");
    EXPECT_LE(end.afterCrash, kCrashPathBound);
    const std::vector<Json::Value> staged =
        ReadRecordLines(trackertest::DataFolder() + "lumoraapp.downloader_QVSStaging.txt");
    // The batch in flight (the helper's task and crash), then the filter's two.
    ASSERT_EQ(EventNames(staged),
              (std::vector<std::string>{"QvEventTask", "AppCrashed", "QvEventTask", "AppCrashed"}))
        << testsupport::ReadFile(testsupport::CurrentTestHome() + "/crash.err");
    EXPECT_EQ(staged[0]["properties"]["qv_task_name"].asString(), "开始下载大包");
    EXPECT_EQ(staged[2]["properties"]["qv_task_name"].asString(), "崩溃退出");
}

TEST(CrashRun, ACollectorThatNeverAnswersCostsNoMoreThanTheBudgetAndLosesNothing) {
    // The crash's flush-now posts to a collector that takes the request and
    // never answers (each post would wait 3 s, and be tried again): the
    // crash path stops waiting within its budget and stages the batch in
    // flight.
    SilentCollector collector;
    const CrashEnd end = RunCrashingProcess(collector.Url(), "segv");
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_LE(end.afterCrash, kCrashPathBound);
    const std::vector<Json::Value> staged =
        ReadRecordLines(trackertest::DataFolder() + "lumoraapp.downloader_QVSStaging.txt");
    ASSERT_EQ(EventNames(staged),
              (std::vector<std::string>{"QvEventTask", "QvEventTask", "AppCrashed"}))
        << testsupport::ReadFile(testsupport::CurrentTestHome() + "/crash.err");
    EXPECT_EQ(staged[1]["properties"]["qv_task_name"].asString(), "崩溃退出");
}

}  // namespace
