#pragma once
// The companion file beside a side file or part files. It lets a later
// process resume what an earlier one left (a crash, a power cut, a kill)
// only when that is safe: the same address, the same final address and size,
// and a final address that carries the package's digest, so a damaged
// prefix is caught by the check at the end. Without a matching companion the
// leftovers are deleted and the download starts from zero.
#include <cstdint>
#include <string>
#include <vector>

struct ResumeRecord {
    std::string url;      // the address the downloader was given (UTF-8)
    std::string realUrl;  // the final address after redirects
    int64_t size = -1;    // the package's size found by discovery
};

// False when the file is missing or not a companion.
bool ReadResumeRecord(const std::string& path, ResumeRecord* record);
// Replaces the file atomically; false when it cannot be written.
bool WriteResumeRecord(const std::string& path, const ResumeRecord& record);
// The address's digest element is 32 hexadecimal digits, so resumed bytes
// will be checked.
bool CarriesDigest(const std::string& realUrl);

// The files through which a download resumes in a later process: the
// companion and the files it vouches for.
struct ResumeFileSet {
    std::string companion;
    std::vector<std::string> files;
    // The files, then the companion.
    std::vector<std::string> All() const;
};
// The single-connection downloader's: "<target>.part" and "<target>.part.url".
ResumeFileSet SideFileSet(const std::string& targetPath);
// The segmented downloader's: "<target>_0", "<target>_1" and
// "<target>_parts.url".
ResumeFileSet PartFileSet(const std::string& targetPath);

// What an interrupted process may leave to the next one: when the set's
// companion names `url`, its final address carries a digest and no file of
// it is larger than the package, the companion and the files that hold
// bytes stay; everything else of the set is deleted. True when some stay.
bool DeleteUnlessResumable(const ResumeFileSet& set, const std::wstring& url);
