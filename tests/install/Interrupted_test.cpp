// A silent run stopped by SIGTERM or SIGINT: while the package hangs, while
// the old copy's uninstaller hangs, and during the download. The run ends
// its children, records nothing, keeps its analytics events, says what was
// interrupted and exits as shells expect. Stopped during the download, it
// leaves the side file with its companion, and the next run for the same
// address resumes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "SilentRunFixture.h"
#include "platform/ByteFile.h"
#include "platform/ChildProcess.h"
#include "platform/FileOps.h"
#include "support/LoopbackHttpServer.h"
#include "utils/CommandLineSplit.h"
#include "utils/PipeProcess.h"
#include "utils/Text.h"

namespace {

using installtest::HomePath;

enum class Stage { Package, Uninstaller, Download };

struct Case {
    Stage stage;
    int signal;
};

std::string Name(const testing::TestParamInfo<Case>& info) {
    const char* stage[] = {"Package", "Uninstaller", "Download"};
    return std::string(stage[static_cast<int>(info.param.stage)]) +
           (info.param.signal == SIGTERM ? "Term" : "Int");
}

class Interrupted : public installtest::SilentRun, public testing::WithParamInterface<Case> {};

TEST_P(Interrupted, StopsItsChildrenRecordsNothingAndKeepsTheEvents) {
    const Case c = GetParam();
    if (c.stage == Stage::Uninstaller) {
        // An installed copy whose uninstaller will hang.
        Package("--version 1.0.0 --startup NonStartup --uninst-hang");
        testsupport::DevServerProcess first(LUMORA_DEVSERVER, m_Packages);
        const auto r = testsupport::RunCommand(
            std::string(LUMORA_SETUP) + " -silent=true -downloadurl=" + first.PackageAddress() +
            " -installdir='" + HomePath("programs") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Package(c.stage == Stage::Package ? "--version 2.0.0 --hang" : "--version 2.0.0");
    const std::string before = Registry("InstallPath");
    const std::string events = HomePath("events.jsonl");
    testsupport::DevServerProcess server(
        LUMORA_DEVSERVER, m_Packages,
        "--collect \"" + events + "\"" + (c.stage == Stage::Download ? " --rate 65536" : ""));

    // Everything the run starts carries this in its environment.
    const std::string marker = "LUMORA_INTERRUPT_TEST=" + std::to_string(::getpid());
    const installtest::KillMarkedAtEnd cleanUp(marker);
    ::setenv("LUMORA_INTERRUPT_TEST", std::to_string(::getpid()).c_str(), 1);
    // Through a shell that becomes lumora-setup, so that its standard error
    // goes to a file and the signal reaches lumora-setup itself.
    const std::string err = HomePath("setup.err");
    const std::string command = "exec '" + std::string(LUMORA_SETUP) +
                                "' -silent=true -downloadurl=" + server.PackageAddress() +
                                " -beaconserverurl=" + server.CollectorAddress() +
                                " -installdir='" + HomePath("programs") + "' 2>'" + err + "'";
    Utils::PipeProcess setup;
    setup.Launch(L"/bin/sh", L"sh -c " + Utils::QuoteArgument(Utils::FromAnsi(command)));
    ::unsetenv("LUMORA_INTERRUPT_TEST");

    // Until the stage hangs (or, downloading, has begun); the test's own time
    // limit ends a wait that never comes true.
    std::string out;
    auto reached = [&] {
        switch (c.stage) {
            case Stage::Package:
            case Stage::Uninstaller:
                return installtest::MarkedProcessRuns(marker, "sleep 1000000");
            case Stage::Download:
                return out.find("downloading") != std::string::npos &&
                       testsupport::FileExists(m_Install);
        }
        return false;
    };
    while (!reached()) setup.ReadOutput(out, 20);
    ASSERT_EQ(::kill(setup.ProcessId(), c.signal), 0);
    const int status = setup.WaitForEnd();

    EXPECT_EQ(setup.EndSignal(), 0) << "it ends by itself";
    EXPECT_EQ(status, 128 + c.signal);
    const std::string said = testsupport::ReadFile(err);
    const char* what[] = {"while the package was installing", "while removing the previous version",
                          "while downloading the package"};
    EXPECT_NE(said.find("lumora-setup: interrupted by " +
                        std::string(c.signal == SIGTERM ? "SIGTERM " : "SIGINT ") +
                        what[static_cast<int>(c.stage)] + "; the installation did not finish."),
              std::string::npos)
        << said;
    EXPECT_TRUE(installtest::ProcessesMarked(marker).empty()) << "a process of the run is left";
    EXPECT_EQ(Registry("InstallPath"), before) << "nothing new is recorded";
    EXPECT_FALSE(testsupport::FileExists(m_Install + "/__Package_lumoraapp.exe"));
    // Of the download, at most the side file and its companion stay, and
    // only together (the companion vouches for the bytes); only a stop
    // during the download leaves them.
    const std::string side = m_Install + "/__Package_lumoraapp.exe.part";
    std::vector<std::string> left = Platform::FilesStartingWith(m_Install, "__Package_");
    std::sort(left.begin(), left.end());
    if (c.stage == Stage::Download && !left.empty()) {
        EXPECT_EQ(left, (std::vector<std::string>{"__Package_lumoraapp.exe.part",
                                                  "__Package_lumoraapp.exe.part.url"}));
        EXPECT_GT(Platform::FileSizeAt(side), 0);
    } else {
        EXPECT_TRUE(left.empty()) << left.front();
    }
    const std::string staged = testsupport::ReadFile(StagingFile());
    EXPECT_NE(staged.find("\"安装中\""), std::string::npos) << staged;
    if (c.stage != Stage::Uninstaller) {
        EXPECT_NE(staged.find("\"开始下载大包\""), std::string::npos) << staged;
    }
    EXPECT_EQ(testsupport::ReadFile(events), "") << "staged, not sent";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Interrupted,
    testing::Values(Case{Stage::Package, SIGTERM}, Case{Stage::Package, SIGINT},
                    Case{Stage::Uninstaller, SIGTERM}, Case{Stage::Uninstaller, SIGINT},
                    Case{Stage::Download, SIGTERM}, Case{Stage::Download, SIGINT}),
    Name);

// Stopped by SIGTERM during the download (a logout, a service stop), the run
// keeps what has arrived; the next run for the same address asks only for
// the rest and installs the very package. A different address starts from
// zero and the leftovers go.
class StoppedDownload : public installtest::SilentRun, public testing::WithParamInterface<bool> {};

TEST_P(StoppedDownload, IsResumedByTheNextRunForTheSameAddressOnly) {
    const bool sameAddress = GetParam();
    const std::string side = m_Install + "/__Package_lumoraapp.exe.part";
    const std::string body = testsupport::ReadFile(Package("--version 3.0.0 --size 4194304"));
    const std::string path = testsupport::DigestPath(body, "lumora-setup-package.exe");
    testsupport::LoopbackHttpServer server;
    testsupport::ServedFile slow;
    slow.body = body;
    slow.rateLimit = 512 * 1024;
    server.Serve(path, slow);

    const std::string marker = "LUMORA_INTERRUPT_TEST=" + std::to_string(::getpid());
    const installtest::KillMarkedAtEnd cleanUp(marker);
    ::setenv("LUMORA_INTERRUPT_TEST", std::to_string(::getpid()).c_str(), 1);
    const std::string command = "exec '" + std::string(LUMORA_SETUP) +
                                "' -silent=true -downloadurl=" + server.Url(path) +
                                " -installdir='" + HomePath("programs") + "' 2>/dev/null";
    Utils::PipeProcess setup;
    setup.Launch(L"/bin/sh", L"sh -c " + Utils::QuoteArgument(Utils::FromAnsi(command)));
    ::unsetenv("LUMORA_INTERRUPT_TEST");
    // The side file is written in 1 MiB pieces: once it has bytes, a good
    // part of the package has arrived and most of it has not.
    std::string out;
    while (Platform::FileSizeAt(side) <= 0)
        ASSERT_NE(setup.ReadOutput(out, 20), Utils::PipeProcess::ReadResult::End) << out;
    ASSERT_EQ(::kill(setup.ProcessId(), SIGTERM), 0);
    ASSERT_EQ(setup.WaitForEnd(), 128 + SIGTERM);
    EXPECT_EQ(setup.EndSignal(), 0) << "it ends by itself";
    const int64_t kept = Platform::FileSizeAt(side);
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<int64_t>(body.size()));
    ASSERT_TRUE(testsupport::FileExists(side + ".url"));

    std::string address = server.Url(path);
    if (!sameAddress) {
        address = server.Url(testsupport::DigestPath(body, "mirror.exe"));
        server.ServeBytes(testsupport::DigestPath(body, "mirror.exe"), body);
    }
    server.ServeBytes(path, body);
    server.ClearLog();
    const auto r = testsupport::RunCommand(std::string(LUMORA_SETUP) +
                                           " -silent=true -downloadurl=" + address +
                                           " -installdir='" + HomePath("programs") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ranges;
    for (const auto& request : server.Requests())
        if (request.method == "GET") ranges.push_back(request.range);
    EXPECT_EQ(ranges,
              std::vector<std::string>{sameAddress ? "bytes=" + std::to_string(kept) + "-" : ""});
    EXPECT_EQ(testsupport::ReadFile(m_Install + "/VERSION"), "3.0.0\n");
    EXPECT_EQ(Registry("InstallPath"), m_Install);
    EXPECT_TRUE(Platform::FilesStartingWith(m_Install, "__Package_").empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, StoppedDownload, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SameAddress" : "AnotherAddress";
                         });

// A reader that went away before the run wrote anything (`| head -3`, a
// pipe whose reader was closed): every write to standard output, or to both
// outputs, fails. The run still goes to its end in order: the package is
// installed (or fails) and deleted, the records and the analytics events
// are what they would be, and the status is the run's own.
class ClosedOutput : public installtest::SilentRun {
protected:
    struct Result {
        int status;
        int signal;
        std::string err;
    };
    Result Run(const testsupport::DevServerProcess& server, bool stderrToo) {
        Platform::PipeEnds out;
        EXPECT_TRUE(Platform::MakePipe(out, nullptr));
        Platform::CloseFd(out.read);
        const std::string errFile = HomePath("setup.err");
        int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        int err = stderrToo
                      ? out.write
                      : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::vector<std::string> argv = {
            LUMORA_SETUP, "-silent=true", "-downloadurl=" + server.PackageAddress(),
            "-beaconserverurl=" + server.CollectorAddress(), "-installdir=" + HomePath("programs")};
        int pid = -1;
        std::string why;
        const bool started =
            Platform::SpawnChild(LUMORA_SETUP, argv, in, out.write, err, &pid, &why);
        Platform::CloseFd(in);
        if (!stderrToo) Platform::CloseFd(err);
        Platform::CloseFd(out.write);
        EXPECT_TRUE(started) << why;
        if (!started) return {-1, 0, why};
        const int status = Platform::WaitForEnd(pid);
        return {Platform::ExitCodeOf(status), Platform::SignalOf(status),
                stderrToo ? "" : testsupport::ReadFile(errFile)};
    }
};

TEST_F(ClosedOutput, AnInstallationStillEndsInOrder) {
    Package("--version 1.0.0 --startup NonStartup");
    const std::string events = HomePath("events.jsonl");
    testsupport::DevServerProcess server(LUMORA_DEVSERVER, m_Packages,
                                         "--collect \"" + events + "\"");
    const Result r = Run(server, false);
    EXPECT_EQ(r.signal, 0) << "ended by a signal";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::ReadFile(m_Install + "/VERSION"), "1.0.0\n");
    EXPECT_EQ(Registry("InstallPath"), m_Install);
    EXPECT_FALSE(testsupport::FileExists(m_Install + "/__Package_lumoraapp.exe"));
    EXPECT_NE(testsupport::ReadFile(events).find("\"安装成功\""), std::string::npos);
}

TEST_F(ClosedOutput, AFailedInstallationStillEndsInOrderWithItsStatus) {
    Package("--version 1.0.0 --fail");
    const std::string events = HomePath("events.jsonl");
    testsupport::DevServerProcess server(LUMORA_DEVSERVER, m_Packages,
                                         "--collect \"" + events + "\"");
    const Result r = Run(server, true);  // its one sentence goes nowhere either
    EXPECT_EQ(r.signal, 0) << "ended by a signal";
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(Registry("InstallPath"), "<missing>");
    EXPECT_FALSE(testsupport::FileExists(m_Install + "/__Package_lumoraapp.exe"));
    EXPECT_NE(testsupport::ReadFile(events).find("\"大包下载完毕\""), std::string::npos);
}

}  // namespace
