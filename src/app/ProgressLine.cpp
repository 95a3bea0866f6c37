#include "app/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kKiB = 1024.0, kMiB = 1024.0 * 1024.0, kGiB = 1024.0 * 1024.0 * 1024.0;
// A bar narrower than this is not worth the tail fields it would keep.
constexpr int kBarCellsWithTail = 20;
constexpr int kBarCellsAlone = 10;
// How far back the speed looks.
constexpr auto kRateWindow = std::chrono::seconds(3);

std::string Printf(const char* format, double a, double b = 0.0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

std::string Bar(int cells, int percent) {
    const int filled = std::clamp(percent, 0, 100) * cells / 100;
    // Appended in place: GCC 12's -Wrestrict misreads "[" + std::string&&
    // at -O2 (a false overlap in the inlined copy).
    std::string bar;
    bar.reserve(static_cast<size_t>(cells) + 2);
    bar.push_back('[');
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(cells - filled), '-');
    bar.push_back(']');
    return bar;
}

}  // namespace

std::string FormatByteCounts(uint64_t done, std::optional<uint64_t> total) {
    const double scale = static_cast<double>(total.value_or(done));
    const double d = static_cast<double>(done);
    if (scale >= kGiB)
        return total ? Printf("%.2f/%.2f GiB", d / kGiB, *total / kGiB)
                     : Printf("%.2f GiB", d / kGiB);
    if (scale >= kMiB)
        return total ? Printf("%.1f/%.1f MiB", d / kMiB, *total / kMiB)
                     : Printf("%.1f MiB", d / kMiB);
    return total ? Printf("%.0f/%.0f KiB", std::floor(d / kKiB), std::ceil(*total / kKiB))
                 : Printf("%.0f KiB", std::floor(d / kKiB));
}

std::string FormatSpeed(double bytesPerSecond) {
    if (bytesPerSecond >= kMiB) return Printf("%.1f MiB/s", bytesPerSecond / kMiB);
    if (bytesPerSecond >= kKiB) return Printf("%.0f KiB/s", bytesPerSecond / kKiB);
    return Printf("%.0f B/s", std::max(0.0, bytesPerSecond));
}

std::string FormatDuration(double seconds) {
    // Held to what fits the field (and is defined for the conversion).
    constexpr double kMaxShown = 99 * 3600.0 + 59 * 60 + 59;
    if (!(seconds >= 0.0)) seconds = 0.0;
    const long long s = static_cast<long long>(std::ceil(std::min(seconds, kMaxShown)));
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string FormatProgressLine(const ProgressFacts& input, int columns) {
    // Stage names share one width, so the bar stays put from stage to stage.
    ProgressFacts facts = input;
    if (facts.stage.size() < kProgressStageColumns) facts.stage.resize(kProgressStageColumns, ' ');
    const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
    const std::string percent = Printf("%3.0f%%", std::clamp(facts.percent, 0, 100));
    std::vector<std::string> tail;
    if (facts.doneBytes) tail.push_back(FormatByteCounts(*facts.doneBytes, facts.totalBytes));
    if (facts.bytesPerSecond) tail.push_back(FormatSpeed(*facts.bytesPerSecond));
    if (facts.secondsLeft) tail.push_back(FormatDuration(*facts.secondsLeft) + " left");

    // Fields go from the right: the tail first, then the bar, then the stage.
    for (size_t keep = tail.size() + 1; keep-- > 0;) {
        size_t fixed = facts.stage.size() + 1 + 2 + 1 + percent.size();
        for (size_t i = 0; i < keep; ++i) fixed += 1 + tail[i].size();
        const long cells =
            std::min<long>(kProgressBarCells, static_cast<long>(room) - static_cast<long>(fixed));
        if (cells < (keep > 0 ? kBarCellsWithTail : kBarCellsAlone)) continue;
        std::string line =
            facts.stage + " " + Bar(static_cast<int>(cells), facts.percent) + " " + percent;
        for (size_t i = 0; i < keep; ++i) line += " " + tail[i];
        return line;
    }
    std::string line = input.stage + " " + percent;
    if (line.size() > room) line = percent;
    if (line.size() > room) line.clear();
    return line;
}

void RateMeter::Add(ProgressClock::time_point when, uint64_t bytes) {
    // Fewer bytes than before (a restarted download): the old samples say
    // nothing about the new transfer.
    if (!m_Samples.empty() && bytes < m_Samples.back().second) m_Samples.clear();
    m_Samples.emplace_back(when, bytes);
    // Keep one sample at or before the window's start, so the span stays
    // about the window's length.
    while (m_Samples.size() > 2 && when - m_Samples[1].first >= kRateWindow) m_Samples.pop_front();
}

std::optional<double> RateMeter::BytesPerSecond() const {
    if (m_Samples.size() < 2) return std::nullopt;
    const double span =
        std::chrono::duration<double>(m_Samples.back().first - m_Samples.front().first).count();
    if (span < 1.0) return std::nullopt;
    return static_cast<double>(m_Samples.back().second - m_Samples.front().second) / span;
}

std::optional<double> StageSecondsLeft(double fraction, double elapsedSeconds) {
    if (fraction >= 1.0) return 0.0;
    if (fraction < 0.05 || elapsedSeconds < 1.0) return std::nullopt;
    return elapsedSeconds * (1.0 - fraction) / fraction;
}

namespace {

// What a real installation can have measured: the download refuses packages
// under 1 MiB, and no installation takes a week. The pace is read from a file
// in the user's cache, so anything else is damage, not a measurement.
constexpr double kPaceMinBytes = 1048576.0;
constexpr double kPaceMaxBytes = 1e15;
constexpr double kPaceMaxSeconds = 7 * 24 * 3600.0;

}  // namespace

std::optional<double> InstallPace::SecondsFor(uint64_t bytes) const {
    // The comparisons are false for NaN, so it is refused with the rest.
    if (bytes == 0 || !(packageBytes >= kPaceMinBytes && packageBytes <= kPaceMaxBytes) ||
        !(seconds >= 0.0 && seconds <= kPaceMaxSeconds))
        return std::nullopt;
    const double scaled = seconds * (static_cast<double>(bytes) / packageBytes);
    if (!(scaled <= kPaceMaxSeconds)) return std::nullopt;
    return scaled;
}

void RunMeter::DownloadStarted(ProgressClock::time_point now) {
    m_Downloading = true;
    m_Downloaded = false;
    m_DownloadStart = now;
    m_DownloadFraction = 0.0;
    m_Rate.Reset();
}

void RunMeter::DownloadProgress(double fraction, ProgressClock::time_point now) {
    if (!(fraction >= 0.0 && fraction <= 1.0)) return;
    m_DownloadFraction = fraction;
    if (const uint64_t total = m_Total.load()) m_Rate.Add(now, Done(total));
}

void RunMeter::DownloadEnded(bool succeeded) {
    m_Downloading = false;
    m_Downloaded = succeeded;
}

void RunMeter::InstallStarted(ProgressClock::time_point now) {
    m_InstallStart = now;
    m_InstallEnd.reset();
    m_InstallFraction = 0.0;
}

void RunMeter::InstallProgress(double fraction) {
    if (fraction >= 0.0 && fraction <= 1.0) m_InstallFraction = fraction;
}

void RunMeter::InstallSucceeded(ProgressClock::time_point now) {
    if (m_InstallStart && !m_InstallEnd) m_InstallEnd = now;
}

uint64_t RunMeter::Done(uint64_t total) const {
    return static_cast<uint64_t>(m_DownloadFraction * static_cast<double>(total));
}

std::optional<double> RunMeter::DownloadSecondsLeft(ProgressClock::time_point now) const {
    if (m_Downloaded) return 0.0;
    if (!m_Downloading) return std::nullopt;
    std::optional<double> left = StageSecondsLeft(
        m_DownloadFraction, std::chrono::duration<double>(now - m_DownloadStart).count());
    // With the size known, the bytes still to come at the recent speed say
    // more than the average since the start.
    if (const uint64_t total = m_Total.load()) {
        const auto rate = m_Rate.BytesPerSecond();
        if (rate && *rate > 0.0) left = static_cast<double>(total - Done(total)) / *rate;
    }
    return left;
}

std::optional<double> RunMeter::InstallSecondsLeft(ProgressClock::time_point now) const {
    if (m_InstallEnd) return 0.0;
    double elapsed = 0.0;
    if (m_InstallStart) {
        elapsed = std::chrono::duration<double>(now - *m_InstallStart).count();
        if (const auto own = StageSecondsLeft(m_InstallFraction, elapsed)) return own;
    }
    const uint64_t total = m_Total.load();
    if (!m_LastPace || total == 0) return std::nullopt;
    const auto estimate = m_LastPace->SecondsFor(total);
    if (!estimate || *estimate - elapsed <= 0.0) return std::nullopt;
    return *estimate - elapsed;
}

void RunMeter::Fill(ProgressFacts& facts, MeteredStage stage, ProgressClock::time_point now) const {
    if (stage == MeteredStage::Downloading) {
        if (const uint64_t total = m_Total.load(); total && m_Downloading) {
            facts.doneBytes = Done(total);
            facts.totalBytes = total;
            facts.bytesPerSecond = m_Rate.BytesPerSecond();
        }
        // The whole run: both parts, or nothing.
        const auto download = DownloadSecondsLeft(now);
        const auto install = InstallSecondsLeft(now);
        if (download && install) facts.secondsLeft = *download + *install;
    } else if (stage == MeteredStage::Installing) {
        facts.secondsLeft = InstallSecondsLeft(now);
    }
}

std::optional<InstallPace> RunMeter::MeasuredPace() const {
    const uint64_t total = m_Total.load();
    if (!m_InstallStart || !m_InstallEnd || total == 0) return std::nullopt;
    return InstallPace{static_cast<double>(total),
                       std::chrono::duration<double>(*m_InstallEnd - *m_InstallStart).count()};
}

bool RedrawGate::Take(ProgressClock::time_point now) {
    if (m_Drawn && now - m_Last < m_Interval) return false;
    m_Drawn = true;
    m_Last = now;
    return true;
}
