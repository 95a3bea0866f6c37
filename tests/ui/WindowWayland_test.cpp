// The skinned window under a headless Weston: with XWayland the toolkit
// takes the X11 backend (placement and the shadow window work there);
// without it the window still opens natively, with no separate shadow
// window, and the program ends cleanly. The window itself is opened by
// ui_window_probe, a child program with the environment of each session,
// and by the real lumora-setup, which a stop signal then ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "support/TempHome.h"
#include "support/Xvfb.h"

namespace {

// Weston with the headless backend on a socket in the test's runtime folder.
class HeadlessWeston {
public:
    bool Start(bool xwayland, std::string* error) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_Log = testsupport::CurrentTestHome() + "/weston.log";
        std::vector<std::string> argv = {"weston", "--backend=headless-backend.so",
                                         "--socket=" + m_Socket, "--idle-time=0", "--log=" + m_Log};
        if (xwayland) argv.push_back("--xwayland");
        if (!m_Process.Start(argv)) return Fail(error, "weston did not start");
        // Ready once its socket exists (and, with XWayland, once it names the
        // X display); weston writes both within a second or two.
        const std::string socket = std::string(runtime) + "/" + m_Socket;
        static const std::regex display(R"(xserver listening on display (:\d+))");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            int status;
            if (m_Process.Wait(0, &status))
                return Fail(error, "weston ended at once: " + testsupport::ReadFile(m_Log));
            if (access(socket.c_str(), F_OK) == 0) {
                if (!xwayland) return true;
                std::smatch m;
                std::string log = testsupport::ReadFile(m_Log);
                if (std::regex_search(log, m, display)) {
                    m_XDisplay = m[1];
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Fail(error, "weston was not ready within 15 s: " + testsupport::ReadFile(m_Log));
    }
    const std::string& Socket() const { return m_Socket; }
    const std::string& XDisplay() const { return m_XDisplay; }

private:
    static bool Fail(std::string* error, const std::string& why) {
        *error = why;
        return false;
    }
    std::string m_Socket = "lumora-wayland-0";
    std::string m_Log, m_XDisplay;
    testsupport::ChildProgram m_Process;
};

struct ProbeRun {
    std::string out, err;
    int status = -1;
};

// Runs the probe with the session's variables; `gdkBackend` empty leaves
// GDK_BACKEND unset.
ProbeRun RunProbe(const std::string& wayland, const std::string& xdisplay,
                  const std::string& gdkBackend) {
    const std::string errFile = testsupport::CurrentTestHome() + "/probe.err";
    std::string cmd = "env -u DISPLAY -u GDK_BACKEND WAYLAND_DISPLAY=" + wayland;
    if (!xdisplay.empty()) cmd += " DISPLAY=" + xdisplay;
    if (!gdkBackend.empty()) cmd += " GDK_BACKEND=" + gdkBackend;
    // GLib keeps caches LeakSanitizer would report at the end.
    cmd += " ASAN_OPTIONS=detect_leaks=0 GSETTINGS_BACKEND=memory " LUMORA_WINDOW_PROBE " 2>" +
           errFile;
    ProbeRun run;
    run.out = testsupport::CommandOutput(cmd, &run.status);
    run.err = testsupport::ReadFile(errFile);
    return run;
}

// The headless compositor has no input seat, and GTK itself complains about
// that when any window maps (a plain GtkWindow does the same); every other
// warning of GTK counts.
std::string WithoutSeatlessNotice(const std::string& err) {
    static const std::regex seatless(
        R"([^\n]*gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed\n?)");
    return std::regex_replace(err, seatless, "");
}

void ExpectCleanEnd(const ProbeRun& run) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nclosed\n"), std::string::npos) << run.out;
    const std::string err = WithoutSeatlessNotice(run.err);
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
}

class WindowWayland : public testing::Test {
protected:
    void SetUp() override {
        if (testsupport::FindProgram("weston").empty())
            GTEST_SKIP() << "weston is not installed (scripts/bootstrap installs it)";
    }
};

}  // namespace

TEST_F(WindowWayland, WaylandOnlyOpensTheWindowWithoutAShadowWindow) {
    HeadlessWeston weston;
    std::string error;
    ASSERT_TRUE(weston.Start(false, &error)) << error;
    ProbeRun run = RunProbe(weston.Socket(), "", "");
    EXPECT_NE(run.out.find("backend GdkWaylandDisplay\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("toplevels 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shadow none\n"), std::string::npos) << run.out;
    ExpectCleanEnd(run);
}

TEST_F(WindowWayland, WithXWaylandTheX11BackendIsTakenUnlessTheUserChoseOne) {
    if (testsupport::FindProgram("Xwayland").empty())
        GTEST_SKIP() << "Xwayland is not installed (scripts/bootstrap installs it)";
    HeadlessWeston weston;
    std::string error;
    ASSERT_TRUE(weston.Start(true, &error)) << error;
    ProbeRun run = RunProbe(weston.Socket(), weston.XDisplay(), "");
    EXPECT_NE(run.out.find("backend GdkX11Display\n"), std::string::npos) << run.out;
    // A shadow window, where one is shown, is the one other top-level window.
    bool shadowShown = run.out.find("shadow shown\n") != std::string::npos;
    EXPECT_NE(run.out.find(shadowShown ? "toplevels 2\n" : "toplevels 1\n"), std::string::npos)
        << run.out;
    ExpectCleanEnd(run);

    ProbeRun chosen = RunProbe(weston.Socket(), weston.XDisplay(), "wayland");
    EXPECT_NE(chosen.out.find("backend GdkWaylandDisplay\n"), std::string::npos) << chosen.out;
    EXPECT_NE(chosen.out.find("shadow none\n"), std::string::npos) << chosen.out;
    ExpectCleanEnd(chosen);
}

#ifdef LUMORA_SETUP
namespace {

// What the Wayland protocol trace of a client (WAYLAND_DEBUG=client on its
// standard error) tells about its windows.
struct WaylandTrace {
    std::set<std::string> toplevelSurfaces;  // wl_surface ids with the toplevel role
    std::set<std::string> roleSurfaces;      // ... with any role (toplevel, popup, subsurface)
    std::set<std::string> titled;            // wl_surface ids of toplevels titled "Lumora"
    std::set<std::string> shown;             // wl_surface ids the compositor put on an output
};

WaylandTrace ReadTrace(const std::string& err) {
    static const std::regex xdgSurface(
        R"(-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))");
    static const std::regex toplevel(
        R"(-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\))");
    static const std::regex title(R"(-> xdg_toplevel@(\d+)\.set_title\("Lumora"\))");
    static const std::regex subsurface(
        R"(-> wl_subcompositor@\d+\.get_subsurface\(new id wl_subsurface@\d+, wl_surface@(\d+))");
    static const std::regex entered(R"(\] wl_surface@(\d+)\.enter\(wl_output@)");
    WaylandTrace t;
    std::map<std::string, std::string> surfaceOfXdg, surfaceOfToplevel;
    std::smatch m;
    size_t begin = 0;
    while (begin < err.size()) {
        size_t end = err.find('\n', begin);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(begin, end - begin);
        begin = end + 1;
        if (std::regex_search(line, m, xdgSurface)) {
            surfaceOfXdg[m[1]] = m[2];
            t.roleSurfaces.insert(m[2]);
        } else if (std::regex_search(line, m, toplevel)) {
            surfaceOfToplevel[m[2]] = surfaceOfXdg[m[1]];
            t.toplevelSurfaces.insert(surfaceOfXdg[m[1]]);
        } else if (std::regex_search(line, m, title)) {
            t.titled.insert(surfaceOfToplevel[m[1]]);
        } else if (std::regex_search(line, m, subsurface)) {
            t.roleSurfaces.insert(m[1]);
        } else if (std::regex_search(line, m, entered)) {
            t.shown.insert(m[1]);
        }
    }
    return t;
}

// The real program with its window front-end in the session of a headless
// Weston; nothing is clicked (the compositor has no input seat), so the
// run is ended as a user's logout or `kill` would: SIGTERM.
class SetupUnderWeston {
public:
    bool Start(const HeadlessWeston& weston, bool xwayland) {
        m_Err = testsupport::CurrentTestHome() + "/setup.err";
        // GTK and the libraries under it keep caches for the life of the
        // process; our own code stays checked for leaks.
        const std::string supp = testsupport::CurrentTestHome() + "/leaks.supp";
        testsupport::WriteFile(supp, testsupport::ReadFile(LUMORA_GTK_LEAK_SUPPRESSIONS) +
                                         "leak:libwayland-client.so\n");
        std::string env =
            "exec env -u DISPLAY -u GDK_BACKEND WAYLAND_DISPLAY=" + weston.Socket() +
            " WAYLAND_DEBUG=client GSETTINGS_BACKEND=memory ASAN_OPTIONS=detect_leaks=1"
            " LSAN_OPTIONS=print_suppressions=0:suppressions=" +
            supp;
        if (xwayland) env += " DISPLAY=" + weston.XDisplay();
        return m_Process.Start(
            {"/bin/sh", "-c",
             env + " " LUMORA_SETUP " -downloadurl=http://127.0.0.1:9/software/595 2>'" + m_Err +
                 "'"});
    }
    // Stops it with SIGTERM and returns its exit status (-1000 when it did
    // not end within 20 s).
    int Stop() {
        if (::kill(m_Process.Pid(), SIGTERM) != 0) return -1000;
        int status = -1000;
        if (!m_Process.Wait(20000, &status)) return -1000;
        return status;
    }
    bool Ended() {
        int status;
        return m_Process.Wait(0, &status);
    }
    std::string Err() const { return testsupport::ReadFile(m_Err); }

private:
    std::string m_Err;
    testsupport::ChildProgram m_Process;
};

// Standard error without the protocol trace and the seat notice.
std::string Messages(const std::string& err) {
    static const std::regex traceLine(R"(\[ *\d+\.\d+\] [^\n]*\n?)");
    return WithoutSeatlessNotice(std::regex_replace(err, traceLine, ""));
}

void ExpectStoppedInOrder(int status, const std::string& err) {
    EXPECT_EQ(status, 128 + SIGTERM) << err;
    const std::string messages = Messages(err);
    EXPECT_NE(messages.find("lumora-setup: interrupted by SIGTERM before the installation began"),
              std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("CRITICAL"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("WARNING"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("LeakSanitizer"), std::string::npos) << messages;
    // GTK's and GLib's own messages are lines of the run's log (the seat
    // notice among them).
    const std::string log = WithoutSeatlessNotice(testsupport::ReadFile(
        std::string(std::getenv("XDG_STATE_HOME")) + "/lumora/lumora-setup.log"));
    EXPECT_EQ(log.find("-CRITICAL: "), std::string::npos) << log;
    EXPECT_EQ(log.find("-WARNING: "), std::string::npos) << log;
}

}  // namespace

TEST_F(WindowWayland, RealSetupOnWaylandOnlyMapsOneWindowAndEndsInOrder) {
    HeadlessWeston weston;
    std::string error;
    ASSERT_TRUE(weston.Start(false, &error)) << error;
    SetupUnderWeston setup;
    ASSERT_TRUE(setup.Start(weston, false));
    // Mapped once the compositor has put the "Lumora" toplevel on its output.
    auto mapped = [&] {
        const WaylandTrace t = ReadTrace(setup.Err());
        for (const std::string& s : t.titled)
            if (t.shown.count(s)) return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!mapped() && !setup.Ended() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(mapped()) << setup.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a shadow would be up by now
    const int status = setup.Stop();
    const std::string err = setup.Err();
    const WaylandTrace t = ReadTrace(err);
    // One surface with a role, the main window, and only it on the output.
    EXPECT_EQ(t.toplevelSurfaces.size(), 1u) << err;
    EXPECT_EQ(t.roleSurfaces, t.toplevelSurfaces) << err;
    EXPECT_EQ(t.shown, t.titled) << err;
    ExpectStoppedInOrder(status, err);
}

TEST_F(WindowWayland, RealSetupWithXWaylandMapsItsWindowThroughX11AndEndsInOrder) {
    if (testsupport::FindProgram("Xwayland").empty() || testsupport::FindProgram("xdotool").empty())
        GTEST_SKIP() << "Xwayland or xdotool is not installed (scripts/bootstrap installs them)";
    HeadlessWeston weston;
    std::string error;
    ASSERT_TRUE(weston.Start(true, &error)) << error;
    SetupUnderWeston setup;
    ASSERT_TRUE(setup.Start(weston, true));
    const std::string search = "DISPLAY=" + weston.XDisplay() +
                               " xdotool search --onlyvisible --name '^Lumora$' "
                               "getwindowgeometry --shell 2>/dev/null";
    std::string geometry;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int found = 1;
    while (found != 0 && !setup.Ended() && std::chrono::steady_clock::now() < end) {
        geometry = testsupport::CommandOutput(search, &found);
        if (found != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(found, 0) << "no X window titled Lumora was mapped\n" << setup.Err();
    EXPECT_NE(geometry.find("WIDTH=600\nHEIGHT=400"), std::string::npos) << geometry;
    const int status = setup.Stop();
    const std::string err = setup.Err();
    // The X11 backend was taken: no Wayland window was made.
    EXPECT_TRUE(ReadTrace(err).roleSurfaces.empty()) << err;
    ExpectStoppedInOrder(status, err);
}
#endif
