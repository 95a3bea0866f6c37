#pragma once
// The rules of one discovery request (a HEAD): release stops it within a
// second, and it fails as stalled when it receives less than 1 byte per
// second for the stall time. libcurl's own low-speed rule counts body bytes
// only, and a HEAD is answered with headers alone, so a server that sends
// its headers a few bytes at a time would count as silent under it. This
// rule counts every byte of the answer, headers included, from the moment
// the request is on its way (connecting keeps its own limit).
//
// Attach before each perform (after the witness, whose header count it
// reads); Result after it turns the abort of a stalled request into
// libcurl's timeout code (28), as libcurl's own rule would have ended it.
// One request at a time, on the thread that performs it.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "download/FailureWords.h"

class CDiscoveryWatch {
public:
    // `stop`: the owner's release flag, read at every progress call.
    CDiscoveryWatch(const std::atomic<bool>& stop, long stallSeconds);
    CDiscoveryWatch(const CDiscoveryWatch&) = delete;
    CDiscoveryWatch& operator=(const CDiscoveryWatch&) = delete;

    // Sets the progress callback on `handle`; the OR of the option results.
    int Attach(CURL* handle, const DownloadWords::CurlWitness& witness);
    // The request's result as the owner sees it.
    int Result(int performed) const;

private:
    using Clock = std::chrono::steady_clock;
    static int Progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t);
    bool StalledAt(Clock::time_point now, int64_t received);

    const std::atomic<bool>& m_Stop;
    const long m_StallSeconds;
    CURL* m_Handle = nullptr;
    const DownloadWords::CurlWitness* m_Witness = nullptr;
    // (time, bytes received) of the last few seconds: the rate over them
    // decides, as libcurl's own speed does.
    std::deque<std::pair<Clock::time_point, int64_t>> m_Samples;
    std::optional<Clock::time_point> m_SlowSince;
    bool m_Stalled = false;
};
