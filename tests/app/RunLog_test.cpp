// Choosing where the log goes, and --help / --version as answers that need
// nothing else.
#include "app/RunLog.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "app/CommandLineHelp.h"
#include "platform/DebugOutput.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "utils/Log.h"

namespace {

using Kind = RunLogChoice::Kind;

TEST(RunLogChoice, OptionThenEnvironmentThenTheDefaultFile) {
    const std::string def = std::string(std::getenv("XDG_STATE_HOME")) + "/lumora/lumora-setup.log";
    struct Case {
        std::vector<std::wstring> args;
        const char* env;
        Kind kind;
        std::string path;
    } cases[] = {
        {{L"lumora-setup"}, nullptr, Kind::DefaultFile, def},
        {{L"lumora-setup", L"-log=-"}, nullptr, Kind::StandardError, ""},
        {{L"lumora-setup"}, "stderr", Kind::StandardError, ""},
        {{L"lumora-setup"}, "STDERR", Kind::DefaultFile, def},  // values are exact
        {{L"lumora-setup"}, "", Kind::DefaultFile, def},
        {{L"lumora-setup", L"-log=/tmp/x.log"}, nullptr, Kind::NamedFile, "/tmp/x.log"},
        {{L"lumora-setup", L"-log=/tmp/x.log"}, "stderr", Kind::NamedFile, "/tmp/x.log"},
        {{L"lumora-setup", L"-log=/tmp/a", L"-log=-"}, nullptr, Kind::NamedFile, "/tmp/a"},
        {{L"lumora-setup", L"-log=-", L"-log=/tmp/a"}, nullptr, Kind::StandardError, ""},
        {{L"lumora-setup", L"-log=a=b"}, nullptr, Kind::NamedFile, "a=b"},
        // An empty value names no file; it is not a request for standard error.
        {{L"lumora-setup", L"-log="}, "stderr", Kind::DefaultFile, def},
        {{L"lumora-setup", L"-Log=-"}, nullptr, Kind::DefaultFile, def},  // case-sensitive
    };
    for (const auto& c : cases) {
        const RunLogChoice choice = ChooseRunLog(c.args, c.env);
        const std::string what =
            (c.args.size() > 1 ? std::string(c.args[1].begin(), c.args[1].end())
                               : std::string("(none)")) +
            " LUMORA_LOG=" + (c.env ? c.env : "(unset)");
        EXPECT_EQ(choice.kind, c.kind) << what;
        EXPECT_EQ(choice.path, c.path) << what;
    }
}

TEST(RunLogChoice, PreviousRunsName) {
    EXPECT_EQ(PreviousRunLogPath("/s/lumora/lumora-setup.log"), "/s/lumora/lumora-setup.1.log");
    EXPECT_EQ(PreviousRunLogPath("/s/v1.0/log"), "/s/v1.0/log.1");
    EXPECT_EQ(PreviousRunLogPath("/s/.log"), "/s/.log.1");
}

std::string Home(const std::string& name) { return testsupport::CurrentTestHome() + "/" + name; }

// Each test leaves the log where the test programs keep it.
class StartedRunLog : public testing::Test {
protected:
    void TearDown() override { Platform::SendDebugOutputToStandardError(); }
};

TEST_F(StartedRunLog, GLibMessagesAreLinesOfTheLogNotOfStandardError) {
    ::unsetenv("G_MESSAGES_DEBUG");
    testsupport::LogCapture err;
    const std::string path = Home("mine.log");
    StartRunLog({Kind::NamedFile, path});
    ASSERT_EQ(RunLogPath(), path);
    g_warning("a warning without a domain");
    g_log("Lumora-Test", G_LOG_LEVEL_CRITICAL, "a critical over\ntwo lines, 100%% sure");
    g_log_structured("Lumora-Test", G_LOG_LEVEL_MESSAGE, "MESSAGE", "structured %d", 7);
    g_log("Lumora-Test", G_LOG_LEVEL_DEBUG, "debug nobody asked for");
    EXPECT_EQ(err.Text(), "");
    std::vector<std::string> messages;
    const std::regex line(R"(<P\d+><T\d+><[-0-9 :.]+>\(.+\)<\d+>: (.*)\r?)");
    std::istringstream in(testsupport::ReadFile(path));
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        messages.push_back(m[1]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "WARNING: a warning without a domain",
                            "Lumora-Test-CRITICAL: a critical over two lines, 100% sure",
                            "Lumora-Test-Message: structured 7",
                        }));
}

TEST_F(StartedRunLog, NamedFileIsAppendedToUntilItIsFull) {
    const std::string path = Home("mine.log");
    testsupport::WriteFile(path, "an earlier run\n");
    {
        testsupport::LogCapture err;
        StartRunLog({Kind::NamedFile, path});
        LOG(L"this run");
        EXPECT_EQ(err.Text(), "");
    }
    EXPECT_EQ(RunLogPath(), path);
    EXPECT_EQ(testsupport::ReadFile(path).rfind("an earlier run\n<P", 0), 0u);
    Platform::SendDebugOutputToStandardError();

    // Earlier runs filled it: this run would silently lose every line there.
    std::filesystem::resize_file(path, kRunLogCapBytes - 10);
    testsupport::LogCapture err;
    StartRunLog({Kind::NamedFile, path});
    LOG(L"where this goes");
    EXPECT_EQ(RunLogPath(), "");
    const std::vector<std::string> lines = err.Lines();
    ASSERT_EQ(lines.size(), 2u) << err.Text();
    EXPECT_EQ(lines[0], "lumora-setup: the log cannot be written (" + path +
                            " has reached its size limit of 8 MiB); it goes to standard error.");
    EXPECT_NE(lines[1].find("where this goes"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), kRunLogCapBytes - 10);
}

TEST(InformationRequest, HelpAndVersionAfterTheProgramPath) {
    using Args = std::vector<std::wstring>;
    const std::string usage = UsageText();
    EXPECT_EQ(InformationRequestAnswer(Args{L"x", L"--help"}), usage);
    EXPECT_EQ(InformationRequestAnswer(Args{L"x", L"-h"}), usage);
    EXPECT_EQ(InformationRequestAnswer(Args{L"x", L"-silent=true", L"-?"}), usage);
    EXPECT_EQ(InformationRequestAnswer(Args{L"x", L"--version"}), "lumora-setup 1.7.9\n");
    EXPECT_EQ(InformationRequestAnswer(Args{L"x", L"--version", L"--help"}),
              "lumora-setup 1.7.9\n");
    // Anything else is read as the options always were.
    for (const Args& a : {Args{L"x"}, Args{L"--help"}, Args{L"x", L"-help"}, Args{L"x", L"--HELP"},
                          Args{L"x", L"-h=1"}, Args{L"x", L"--version=2"}, Args{L"x", L"-H"}})
        EXPECT_FALSE(InformationRequestAnswer(a)) << (a.size() > 1 ? a[1].size() : 0);
}

}  // namespace
