#include "download/DiscoveryWatch.h"

#include <algorithm>

namespace {
constexpr std::chrono::milliseconds kSampleGap{250};
constexpr std::chrono::seconds kRateWindow{5};
}  // namespace

CDiscoveryWatch::CDiscoveryWatch(const std::atomic<bool>& stop, long stallSeconds)
    : m_Stop(stop), m_StallSeconds(stallSeconds) {}

int CDiscoveryWatch::Attach(CURL* handle, const DownloadWords::CurlWitness& witness) {
    m_Handle = handle;
    m_Witness = &witness;
    m_Samples.clear();
    m_SlowSince.reset();
    m_Stalled = false;
    int errors = 0;
    errors |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    errors |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CDiscoveryWatch::Progress);
    errors |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    return errors;
}

int CDiscoveryWatch::Result(int performed) const {
    return performed == CURLE_ABORTED_BY_CALLBACK && m_Stalled ? CURLE_OPERATION_TIMEDOUT
                                                               : performed;
}

int CDiscoveryWatch::Progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* watch = static_cast<CDiscoveryWatch*>(self);
    // Release ends the request at the next call: within a second, even
    // while the server says nothing.
    if (watch->m_Stop.load()) return 1;
    // Until the request has been sent, the connect limit applies.
    curl_off_t sent = 0;
    if (curl_easy_getinfo(watch->m_Handle, CURLINFO_PRETRANSFER_TIME_T, &sent) != CURLE_OK ||
        sent <= 0)
        return 0;
    const int64_t received = static_cast<int64_t>(dlnow) + watch->m_Witness->HeaderBytes();
    if (!watch->StalledAt(Clock::now(), received)) return 0;
    watch->m_Stalled = true;
    return 1;
}

bool CDiscoveryWatch::StalledAt(Clock::time_point now, int64_t received) {
    if (m_Samples.empty() || now - m_Samples.back().first >= kSampleGap)
        m_Samples.emplace_back(now, received);
    while (m_Samples.size() > 1 && now - m_Samples[1].first >= kRateWindow) m_Samples.pop_front();
    const auto& [since, before] = m_Samples.front();
    const double span = std::max(1.0, std::chrono::duration<double>(now - since).count());
    if (static_cast<double>(received - before) / span >= 1.0) {
        m_SlowSince.reset();
        return false;
    }
    if (!m_SlowSince) m_SlowSince = now;
    return now - *m_SlowSince >= std::chrono::seconds(m_StallSeconds);
}
