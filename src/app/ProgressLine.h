#pragma once
// The silent run's progress line on a terminal:
//
//   downloading [#########---------------------]  30% 19.2/64.0 MiB 4.1 MiB/s 0:14 left
//
// stage, a bar, percent, bytes done/total (download only), speed and the
// time left of the whole run: during the download, the download's time left
// and the installation's estimate together (RunMeter says when there is
// one; until then the field stays blank). Narrower terminals drop fields
// from the right; the bar shrinks before it goes. Pure formatting and
// arithmetic, so tests can drive it with their own clock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

struct ProgressFacts {
    std::string stage;                   // short stage name
    int percent = 0;                     // of the whole run, 0..100
    std::optional<uint64_t> doneBytes;   // downloaded so far
    std::optional<uint64_t> totalBytes;  // the package's size
    std::optional<double> bytesPerSecond;
    std::optional<double> secondsLeft;  // of the whole run
};

constexpr int kProgressBarCells = 30;
// Shorter stage names are padded to this width ("downloading").
constexpr size_t kProgressStageColumns = 11;

// At most `columns` - 1 columns (a full last column makes some terminals
// wrap), never more than the facts need.
std::string FormatProgressLine(const ProgressFacts& facts, int columns);

// "21.8/64.0 MiB", "512.0/900.0 KiB", "1.25/2.00 GiB"; one unit, the total's.
std::string FormatByteCounts(uint64_t done, std::optional<uint64_t> total);
// "4.1 MiB/s", "312 KiB/s", "900 B/s"
std::string FormatSpeed(double bytesPerSecond);
// "0:07", "12:05", "1:02:03"
std::string FormatDuration(double seconds);

using ProgressClock = std::chrono::steady_clock;

// Speed over the last few seconds from samples of a growing byte count.
// Nothing until the samples span at least one second.
class RateMeter {
public:
    void Add(ProgressClock::time_point when, uint64_t bytes);
    std::optional<double> BytesPerSecond() const;
    void Reset() { m_Samples.clear(); }

private:
    std::deque<std::pair<ProgressClock::time_point, uint64_t>> m_Samples;
};

// Time left of a stage from how far it got in how long; nothing until it
// ran a second and got 5 percent of the way, which is too early to say.
std::optional<double> StageSecondsLeft(double fraction, double elapsedSeconds);

// How long an earlier installation's package ran for its size: the ground
// for the installation's estimate before this run's package has said
// anything.
struct InstallPace {
    double packageBytes = 0.0;
    double seconds = 0.0;
    // At the same pace, for a package of `bytes`; nothing when the pace is
    // not a measurement (no size, no time, not a number).
    std::optional<double> SecondsFor(uint64_t bytes) const;
};

// The stages the meter can tell a time for.
enum class MeteredStage { Other, Downloading, Installing };

// Bytes, speed and the time left of the whole run, from the pipeline's
// reports (main thread) and the package's size (any thread).
//
// The installation's part of the time left:
// - once the package reported progress for a second and 5 percent, its own
//   pace (StageSecondsLeft), which knows this package and this machine;
// - before that, the pace of the last installation on this machine applied
//   to this package's size, less the time the package has already run. It
//   is the same product installed by the same program, so its duration
//   follows the package's size closely enough; a first run on a machine
//   has no such measurement and shows no time until the package reports.
// An estimate the run has already outlived is not shown. The installation's
// share of the bar (the download scale) is only a weighting of the bar, not
// a measurement, so it grounds nothing.
class RunMeter {
public:
    explicit RunMeter(std::optional<InstallPace> lastPace = std::nullopt) : m_LastPace(lastPace) {}

    void SetTotalBytes(uint64_t bytes) { m_Total.store(bytes); }

    void DownloadStarted(ProgressClock::time_point now);
    void DownloadProgress(double fraction, ProgressClock::time_point now);
    // The download is over (success), or stopped to be tried again.
    void DownloadEnded(bool succeeded);
    void InstallStarted(ProgressClock::time_point now);
    void InstallProgress(double fraction);
    void InstallSucceeded(ProgressClock::time_point now);

    // Bytes, speed and time left for the line at `now`.
    void Fill(ProgressFacts& facts, MeteredStage stage, ProgressClock::time_point now) const;

    // This run's pace, once its package succeeded and its size is known: the
    // ground for the next run's estimate.
    std::optional<InstallPace> MeasuredPace() const;

private:
    uint64_t Done(uint64_t total) const;
    std::optional<double> DownloadSecondsLeft(ProgressClock::time_point now) const;
    std::optional<double> InstallSecondsLeft(ProgressClock::time_point now) const;

    std::optional<InstallPace> m_LastPace;
    std::atomic<uint64_t> m_Total{0};
    bool m_Downloading = false;
    bool m_Downloaded = false;
    ProgressClock::time_point m_DownloadStart{};
    double m_DownloadFraction = 0.0;
    RateMeter m_Rate;
    std::optional<ProgressClock::time_point> m_InstallStart;
    std::optional<ProgressClock::time_point> m_InstallEnd;
    double m_InstallFraction = 0.0;
};

// At most one redraw per interval (10 a second).
class RedrawGate {
public:
    explicit RedrawGate(ProgressClock::duration interval = std::chrono::milliseconds(100))
        : m_Interval(interval) {}
    // True when a redraw may happen at `now`; it then counts as done.
    bool Take(ProgressClock::time_point now);
    // When the next redraw may happen.
    ProgressClock::time_point Next() const { return m_Last + m_Interval; }

private:
    ProgressClock::duration m_Interval;
    ProgressClock::time_point m_Last{};
    bool m_Drawn = false;
};
