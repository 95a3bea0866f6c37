// What a download leaves for the next one: a downloader released during its
// download (the process is being stopped) keeps the side file or part files
// its companion vouches for, and the next downloader for the address resumes
// them; a resumed prefix that is wrong is caught by the digest and the
// download starts once more from zero; a type 1 download that failed for
// good keeps its side file for another Start, not beyond release.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "DownloadTestUtil.h"
#include "download/CurlDownloader.h"
#include "download/MTCurlDownloader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "utils/Text.h"

namespace {

using dltest::Recorder;
using testsupport::DigestPath;
using testsupport::MakeContent;
using testsupport::ServedFile;

std::string Companion(const std::string& url, size_t size) {
    return "lumora-resume 1\nurl " + url + "\nreal " + url + "\nsize " + std::to_string(size) +
           "\n";
}

class Resume : public dltest::DownloaderTest, public testing::WithParamInterface<int> {
protected:
    int Type() const { return GetParam(); }
    // Type 3 needs 20 MiB for its two ranges.
    size_t Size() const { return Type() == 1 ? 6 << 20 : 20 << 20; }
    std::vector<std::string> Leftovers() const {
        if (Type() == 1) return {target + ".part"};
        return {target + "_0", target + "_1"};
    }
    std::string CompanionPath() const {
        return Type() == 1 ? target + ".part.url" : target + "_parts.url";
    }
    // The GET ranges in the order the runs asked for them (within a run of
    // type 3, by their first byte).
    std::vector<std::string> Ranges() const {
        std::vector<std::string> out;
        for (const auto& r : server.Requests())
            if (r.method == "GET") out.push_back(r.range);
        auto from = [](const std::string& range) { return std::stoll(range.substr(6)); };
        if (Type() == 3)
            for (size_t run = 0; run + 2 <= out.size(); run += 2)
                std::sort(
                    out.begin() + run, out.begin() + run + 2,
                    [&](const std::string& a, const std::string& b) { return from(a) < from(b); });
        return out;
    }
    // One downloader for `url`, started again on every retry report (as the
    // pipeline does), until its outcome; then released.
    void DownloadToTheEnd(const std::string& url) {
        std::unique_ptr<CDownloader> d;
        auto callback = recorder.Callback([&](const dltest::Report& r) {
            if (r.code == DL_CODE_RETRY) d->Start();
        });
        d = dltest::MakeDownloader(Type(), callback, url, target);
        d->Start();
        ASSERT_TRUE(recorder.WaitForFinal());
    }
    void ExpectNothingLeft() const {
        for (const auto& path : Leftovers()) EXPECT_FALSE(testsupport::FileExists(path)) << path;
        EXPECT_FALSE(testsupport::FileExists(CompanionPath()));
    }
};

std::string Name(const testing::TestParamInfo<int>& info) {
    return "Type" + std::to_string(info.param);
}

TEST_P(Resume, AWrongPrefixBesideAMatchingCompanionFailsTheDigestAndStartsOnceFromZero) {
    const std::string body = MakeContent(Size(), 7);
    const std::string path = DigestPath(body);
    const std::string url = server.Url(path);
    server.ServeBytes(path, body);
    // What an earlier process left, with a companion that matches in every
    // field, but bytes that are not the package's.
    const std::string wrong = MakeContent(1 << 20, 99);
    const size_t half = body.size() / 2;
    testsupport::WriteFile(CompanionPath(), Companion(url, body.size()));
    testsupport::WriteFile(Leftovers()[0], wrong);
    if (Type() == 3) testsupport::WriteFile(Leftovers()[1], body.substr(half, 512 * 1024));

    ASSERT_NO_FATAL_FAILURE(DownloadToTheEnd(url));

    EXPECT_EQ(recorder.Codes(), (std::vector<int>{DL_CODE_START, DL_CODE_ERROR, DL_CODE_RETRY,
                                                  DL_CODE_START, DL_CODE_SUCCESS}));
    EXPECT_EQ(recorder.Last(DL_CODE_ERROR).text,
              Type() == 1 ? L"curl文件md5校验失败" : L"mtcurl文件md5校验失败");
    EXPECT_EQ(recorder.Last(DL_CODE_RETRY).value, 0.0);
    const std::string last = std::to_string(body.size() - 1);
    const std::vector<std::string> want =
        Type() == 1
            ? std::vector<std::string>{"bytes=1048576-", ""}
            : std::vector<std::string>{// the prefixes resumed...
                                       "bytes=1048576-" + std::to_string(half - 1),
                                       "bytes=" + std::to_string(half + 512 * 1024) + "-" + last,
                                       // ...then both ranges from their first byte
                                       "bytes=0-" + std::to_string(half - 1),
                                       "bytes=" + std::to_string(half) + "-" + last};
    EXPECT_EQ(Ranges(), want);
    EXPECT_EQ(server.Count("HEAD", path), 1);
    EXPECT_TRUE(testsupport::ReadFile(target) == body);
    ExpectNothingLeft();
}

// A download that fails for good before its first byte (the package is gone
// from the server) leaves nothing of an earlier run either: what it would
// have resumed is of no use to anyone.
TEST_P(Resume, AFinalFailureOfDiscoveryLeavesNothingOfAnEarlierRun) {
    const std::string body = MakeContent(Size(), 7);
    const std::string path = DigestPath(body);
    const std::string url = server.Url(path);
    ServedFile gone;
    gone.status = 404;
    server.Serve(path, gone);
    testsupport::WriteFile(CompanionPath(), Companion(url, body.size()));
    for (const auto& leftover : Leftovers()) testsupport::WriteFile(leftover, body.substr(0, 4096));

    ASSERT_NO_FATAL_FAILURE(DownloadToTheEnd(url));
    EXPECT_EQ(recorder.Codes().back(), DL_CODE_FAIL);
    ExpectNothingLeft();
}

TEST_P(Resume, AReleaseDuringTheDownloadLeavesWhatTheCompanionVouchesForToTheNextDownloader) {
    const struct {
        const char* name;
        bool digest;  // the address carries the package's digest
    } cases[] = {{"digest", true}, {"no digest", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = MakeContent(Size(), c.digest ? 3 : 4);
        const std::string path = c.digest ? DigestPath(body) : "/setup.exe";
        ServedFile slow;
        slow.body = body;
        slow.rateLimit = 2 << 20;
        server.Serve(path, slow);
        {
            Recorder first;
            auto d = dltest::MakeDownloader(Type(), first.Callback(), server.Url(path), target);
            d->Start();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((first.Progress().empty() || first.Progress().back() < 0.2) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_FALSE(first.Progress().empty());
        }
        if (!c.digest) {
            ExpectNothingLeft();
            continue;
        }
        ASSERT_TRUE(testsupport::FileExists(CompanionPath()));
        std::vector<int64_t> kept;
        for (const auto& part : Leftovers()) {
            kept.push_back(dltest::FileSize(part));
            EXPECT_GT(kept.back(), 0) << part;
        }

        server.ServeBytes(path, body);
        server.ClearLog();
        Recorder second;
        auto d = dltest::MakeDownloader(Type(), second.Callback(), server.Url(path), target);
        d->Start();
        ASSERT_TRUE(second.WaitForFinal());
        d.reset();
        EXPECT_EQ(second.Codes(), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
        const int64_t half = static_cast<int64_t>(body.size() / 2);
        const std::vector<std::string> want =
            Type() == 1 ? std::vector<std::string>{"bytes=" + std::to_string(kept[0]) + "-"}
                        : std::vector<std::string>{
                              "bytes=" + std::to_string(kept[0]) + "-" + std::to_string(half - 1),
                              "bytes=" + std::to_string(half + kept[1]) + "-" +
                                  std::to_string(body.size() - 1)};
        EXPECT_EQ(Ranges(), want);
        EXPECT_TRUE(testsupport::ReadFile(target) == body);
        ExpectNothingLeft();
        server.ClearLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Types, Resume, testing::Values(1, 3), Name);

// After 1004 the side file stays, so that another Start (the window's
// reinstall button) resumes it; release after that end deletes it.
TEST(ResumeAfterFailure, TheSideFileServesAnotherStartButDoesNotOutliveRelease) {
    for (const bool startAgain : {true, false}) {
        SCOPED_TRACE(startAgain ? "start again" : "release");
        testsupport::LoopbackHttpServer server;
        const std::string body = MakeContent(2 << 20, 11);
        const std::string path = DigestPath(body);
        ServedFile cut;
        cut.body = body;
        cut.dropAfter = 100 * 1024;  // every answer breaks off: twelve attempts, then 1004
        server.Serve(path, cut);
        const std::string target = dltest::TempPath("pkg.exe");
        Recorder recorder;
        auto d = std::make_unique<CCurlDownloader>(recorder.Callback(),
                                                   Utils::FromUtf8(server.Url(path)),
                                                   Utils::FromUtf8(target), dltest::Options());
        d->SetRetryDelayForTest(std::chrono::milliseconds(10));
        d->Start();
        ASSERT_TRUE(recorder.WaitForFinal());
        EXPECT_EQ(recorder.Codes(), (std::vector<int>{DL_CODE_START, DL_CODE_FAIL}));
        const int64_t kept = dltest::FileSize(target + ".part");
        EXPECT_EQ(kept, 12 * 100 * 1024);
        EXPECT_TRUE(testsupport::FileExists(target + ".part.url"));
        if (startAgain) {
            server.ServeBytes(path, body);
            server.ClearLog();
            d->Start();
            ASSERT_TRUE(recorder.WaitForOutcomes(2));
            EXPECT_EQ(recorder.Codes().back(), DL_CODE_SUCCESS);
            ASSERT_EQ(server.Requests().size(), 1u);
            EXPECT_EQ(server.Requests()[0].range, "bytes=" + std::to_string(kept) + "-");
            EXPECT_TRUE(testsupport::ReadFile(target) == body);
        }
        d.reset();
        EXPECT_FALSE(testsupport::FileExists(target + ".part"));
        EXPECT_FALSE(testsupport::FileExists(target + ".part.url"));
    }
}

}  // namespace
