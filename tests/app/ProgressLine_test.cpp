// The silent run's terminal line: fields, widths, figures and the pace of
// redraws, with the test's own clock.
#include "app/ProgressLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

namespace {

using namespace std::chrono_literals;

constexpr uint64_t kMiB = 1u << 20;

ProgressFacts Downloading() {
    ProgressFacts f;
    f.stage = "downloading";
    f.percent = 34;
    f.doneBytes = 12897485;  // 12.3 MiB
    f.totalBytes = 67108864;
    f.bytesPerSecond = 5452595.2;  // 5.2 MiB/s
    f.secondsLeft = 9.6;
    return f;
}

TEST(ProgressLine, WideTerminalShowsEveryField) {
    EXPECT_EQ(FormatProgressLine(Downloading(), 120),
              "downloading [##########--------------------]  34% 12.3/64.0 MiB 5.2 MiB/s "
              "0:10 left");
}

TEST(ProgressLine, NarrowerTerminalsDropFieldsFromTheRight) {
    struct Case {
        int columns;
        const char* line;
    } cases[] = {
        {80, "downloading [########------------------]  34% 12.3/64.0 MiB 5.2 MiB/s 0:10 left"},
        {70, "downloading [########------------------]  34% 12.3/64.0 MiB 5.2 MiB/s"},
        {60, "downloading [########------------------]  34% 12.3/64.0 MiB"},
        {40, "downloading [######--------------]  34%"},
        {25, "downloading  34%"},
        {10, " 34%"},
        {1, ""},
    };
    for (const auto& c : cases) {
        const std::string line = FormatProgressLine(Downloading(), c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        EXPECT_LT(line.size(), static_cast<size_t>(std::max(c.columns, 1))) << c.columns;
    }
}

TEST(ProgressLine, BarFollowsThePercentAndStaysInPlaceAcrossStages) {
    ProgressFacts f;
    f.stage = "installing";
    for (int percent : {0, 50, 100, 130}) {
        f.percent = percent;
        const std::string line = FormatProgressLine(f, 120);
        const size_t open = line.find('['), close = line.find(']');
        ASSERT_NE(close, std::string::npos) << line;
        EXPECT_EQ(open, 12u) << line;  // after an 11-column stage name and a blank
        EXPECT_EQ(close - open - 1, static_cast<size_t>(kProgressBarCells));
        const auto filled = std::count(line.begin(), line.end(), '#');
        EXPECT_EQ(filled, std::min(percent, 100) * kProgressBarCells / 100) << line;
    }
    EXPECT_EQ(FormatProgressLine(f, 120), "installing  [##############################] 100%");
}

TEST(ProgressLine, FiguresInTheirUnits) {
    EXPECT_EQ(FormatByteCounts(12897485, 67108864ull), "12.3/64.0 MiB");
    EXPECT_EQ(FormatByteCounts(3u << 20, std::nullopt), "3.0 MiB");
    EXPECT_EQ(FormatByteCounts(524288, 921600ull), "512/900 KiB");
    EXPECT_EQ(FormatByteCounts(1342177280ull, 2147483648ull), "1.25/2.00 GiB");
    EXPECT_EQ(FormatSpeed(4.1 * 1048576), "4.1 MiB/s");
    EXPECT_EQ(FormatSpeed(312 * 1024), "312 KiB/s");
    EXPECT_EQ(FormatSpeed(900), "900 B/s");
    EXPECT_EQ(FormatDuration(0), "0:00");
    EXPECT_EQ(FormatDuration(6.2), "0:07");  // rounded up: never "0:00" while time is left
    EXPECT_EQ(FormatDuration(725), "12:05");
    EXPECT_EQ(FormatDuration(3723), "1:02:03");
    // Beyond the field, or not a number: held, never undefined.
    EXPECT_EQ(FormatDuration(1e300), "99:59:59");
    EXPECT_EQ(FormatDuration(std::numeric_limits<double>::infinity()), "99:59:59");
    EXPECT_EQ(FormatDuration(std::nan("")), "0:00");
    EXPECT_EQ(FormatDuration(-5), "0:00");
}

TEST(ProgressLine, TimeLeftDuringTheInstallation) {
    ProgressFacts f;
    f.stage = "installing";
    f.percent = 85;
    f.secondsLeft = 3;
    EXPECT_EQ(FormatProgressLine(f, 120),
              "installing  [#########################-----]  85% 0:03 left");
}

TEST(RateMeter, SpeedOverTheLastSecondsOnceASecondHasPassed) {
    RateMeter m;
    const auto t0 = ProgressClock::time_point{} + 100s;
    m.Add(t0, 0);
    m.Add(t0 + 500ms, 500000);
    EXPECT_FALSE(m.BytesPerSecond());  // half a second says too little
    m.Add(t0 + 1s, 1000000);
    EXPECT_DOUBLE_EQ(*m.BytesPerSecond(), 1000000.0);
    // The rate drops to a quarter: after the window only the new pace counts.
    for (int i = 1; i <= 8; ++i) m.Add(t0 + 1s + i * 500ms, 1000000 + i * 125000);
    EXPECT_NEAR(*m.BytesPerSecond(), 250000.0, 1.0);
    // A restarted transfer starts over.
    m.Add(t0 + 6s, 10);
    EXPECT_FALSE(m.BytesPerSecond());
}

TEST(StageSecondsLeft, OnlyOnceThereIsSomethingToGoBy) {
    EXPECT_FALSE(StageSecondsLeft(0.5, 0.5));    // under a second
    EXPECT_FALSE(StageSecondsLeft(0.01, 10.0));  // under 5 percent
    EXPECT_DOUBLE_EQ(*StageSecondsLeft(0.25, 10.0), 30.0);
    EXPECT_DOUBLE_EQ(*StageSecondsLeft(1.0, 0.1), 0.0);
}

// A 2 MiB package: a download at 0.5 MiB/s, then the installation.
class RunMeterTest : public testing::Test {
protected:
    const ProgressClock::time_point t0 = ProgressClock::time_point{} + 100s;

    // The download up to `seconds`, at a steady 0.5 MiB/s.
    void DownloadFor(RunMeter& m, int seconds) {
        m.SetTotalBytes(2 * kMiB);
        m.DownloadStarted(t0);
        for (int i = 0; i <= seconds * 10; ++i) m.DownloadProgress(i / 40.0, t0 + i * 100ms);
    }
    ProgressFacts Facts(const RunMeter& m, MeteredStage stage, ProgressClock::duration at) const {
        ProgressFacts f;
        m.Fill(f, stage, t0 + at);
        return f;
    }
};

TEST_F(RunMeterTest, FirstRunOnAMachineShowsNoTimeLeftDuringTheDownload) {
    RunMeter m;
    DownloadFor(m, 2);
    const ProgressFacts f = Facts(m, MeteredStage::Downloading, 2s);
    EXPECT_EQ(f.doneBytes, kMiB);
    EXPECT_EQ(f.totalBytes, 2 * kMiB);
    EXPECT_NEAR(f.bytesPerSecond.value_or(0), 0.5 * kMiB, 1.0);
    // The download alone has 2 s left, but how long the package will run is
    // not known at all: no figure rather than one that leaves it out.
    EXPECT_FALSE(f.secondsLeft);
}

TEST_F(RunMeterTest, DownloadTimeLeftAndTheLastInstallationsPaceTogether) {
    // The last installation: a 1 MiB package ran 4 s; this one is twice as big.
    RunMeter m(InstallPace{1.0 * kMiB, 4.0});
    DownloadFor(m, 2);
    EXPECT_NEAR(Facts(m, MeteredStage::Downloading, 2s).secondsLeft.value_or(-1), 2.0 + 8.0, 0.01);
    // Downloaded, the package not started yet.
    m.DownloadProgress(1.0, t0 + 4s);
    m.DownloadEnded(true);
    EXPECT_NEAR(Facts(m, MeteredStage::Downloading, 4s).secondsLeft.value_or(-1), 8.0, 0.01);
    // The package runs and has said nothing yet: the estimate less its time.
    m.InstallStarted(t0 + 5s);
    m.InstallProgress(0.0);
    EXPECT_NEAR(Facts(m, MeteredStage::Installing, 8s).secondsLeft.value_or(-1), 5.0, 0.01);
    // Outlived: the estimate was wrong, and no figure is better than "0:00".
    EXPECT_FALSE(Facts(m, MeteredStage::Installing, 14s).secondsLeft);
    // The package's own pace wins once it can be told: half-way after 10 s.
    m.InstallProgress(0.5);
    EXPECT_NEAR(Facts(m, MeteredStage::Installing, 15s).secondsLeft.value_or(-1), 10.0, 0.01);
    // Other stages have no figures.
    const ProgressFacts other = Facts(m, MeteredStage::Other, 15s);
    EXPECT_FALSE(other.secondsLeft || other.doneBytes || other.bytesPerSecond);
}

TEST_F(RunMeterTest, FirstRunTellsTheInstallationsTimeOnceThePackageReports) {
    RunMeter m;
    DownloadFor(m, 4);
    m.DownloadEnded(true);
    m.InstallStarted(t0 + 5s);
    m.InstallProgress(0.02);
    EXPECT_FALSE(Facts(m, MeteredStage::Installing, 7s).secondsLeft);  // too early to say
    m.InstallProgress(0.25);
    EXPECT_NEAR(Facts(m, MeteredStage::Installing, 9s).secondsLeft.value_or(-1), 12.0, 0.01);
}

TEST_F(RunMeterTest, SuccessfulInstallationLeavesItsPaceForTheNextRun) {
    RunMeter m;
    DownloadFor(m, 4);
    m.DownloadEnded(true);
    EXPECT_FALSE(m.MeasuredPace());
    m.InstallStarted(t0 + 5s);
    EXPECT_FALSE(m.MeasuredPace());  // still running
    m.InstallSucceeded(t0 + 8500ms);
    m.InstallSucceeded(t0 + 20s);  // a later verdict does not move the end
    const auto pace = m.MeasuredPace();
    ASSERT_TRUE(pace);
    EXPECT_EQ(pace->packageBytes, 2.0 * kMiB);
    EXPECT_DOUBLE_EQ(pace->seconds, 3.5);
    EXPECT_EQ(Facts(m, MeteredStage::Installing, 9s).secondsLeft, 0.0);

    // Without the package's size there is nothing to scale by.
    RunMeter unsized;
    unsized.InstallStarted(t0);
    unsized.InstallSucceeded(t0 + 1s);
    EXPECT_FALSE(unsized.MeasuredPace());
}

TEST(InstallPace, OnlyAMeasurementScales) {
    struct Case {
        InstallPace pace;
        uint64_t bytes;
        std::optional<double> seconds;
    } cases[] = {
        {{2.0 * kMiB, 2.0}, 6 * 1048576, 6.0},
        {{2.0 * kMiB, 0.0}, 6 * 1048576, 0.0},  // too quick to measure is still a measurement
        {{0.0, 2.0}, 3000, std::nullopt},
        {{2.0 * kMiB, -1.0}, 3000, std::nullopt},
        {{std::nan(""), 2.0}, 3000, std::nullopt},
        {{2.0 * kMiB, std::nan("")}, 3000, std::nullopt},
        {{2.0 * kMiB, std::numeric_limits<double>::infinity()}, 3000, std::nullopt},
        {{2.0 * kMiB, 2.0}, 0, std::nullopt},  // a package of unknown size
        // A damaged cache file: no package is that small, no installation
        // that long, and no scaling may end beyond a week.
        {{1e-300, 2.0}, 3000, std::nullopt},
        {{1000.0, 2.0}, 3000, std::nullopt},
        {{2.0 * kMiB, 1e300}, 3000, std::nullopt},
        {{2.0 * kMiB, 3600.0}, 1ull << 40, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pace.SecondsFor(c.bytes), c.seconds)
            << c.pace.packageBytes << " " << c.pace.seconds << " " << c.bytes;
}

TEST(RedrawGate, AtMostTenRedrawsASecond) {
    RedrawGate gate;
    const auto t0 = ProgressClock::time_point{} + 100s;
    int drawn = 0;
    // A report every 5 ms for two seconds.
    for (int i = 0; i < 400; ++i) drawn += gate.Take(t0 + i * 5ms);
    EXPECT_EQ(drawn, 20);
    EXPECT_EQ(gate.Next(), t0 + 1900ms + 100ms);
    EXPECT_TRUE(gate.Take(t0 + 2000ms));
}

}  // namespace
