// The screen size comes from the display when there is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TrackerSystem.h"
#include "support/Xvfb.h"

namespace {

TEST(ScreenSize, ZeroWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    int w = -1, h = -1;
    tamik::beacon::sys::ScreenSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(ScreenSize, ZeroWhenTheDisplayCannotBeOpened) {
    setenv("DISPLAY", ":9999", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    int w = -1, h = -1;
    tamik::beacon::sys::ScreenSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(ScreenSize, FromTheDisplay) {
    if (testsupport::FindProgram("Xvfb").empty()) GTEST_SKIP() << "no Xvfb";
    testsupport::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.Start(&error, "1280x720x24")) << error;
    display.UseForGtk();
    int w = 0, h = 0;
    tamik::beacon::sys::ScreenSize(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
}

}  // namespace
