#include "download/ResumeRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/ByteFile.h"
#include "utils/Md5.h"
#include "utils/Text.h"

namespace {
const char kMagic[] = "lumora-resume 1";
}

bool ReadResumeRecord(const std::string& path, ResumeRecord* record) {
    std::string text;
    if (!Platform::ReadSmallFile(path, &text)) return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return false;
    ResumeRecord r;
    bool haveUrl = false, haveReal = false, haveSize = false;
    while (std::getline(in, line)) {
        if (line.rfind("url ", 0) == 0) {
            r.url = line.substr(4);
            haveUrl = true;
        } else if (line.rfind("real ", 0) == 0) {
            r.realUrl = line.substr(5);
            haveReal = true;
        } else if (line.rfind("size ", 0) == 0) {
            const std::string digits = line.substr(5);
            if (digits.empty() || digits.size() > 18) return false;
            for (char c : digits)
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            r.size = std::stoll(digits);
            haveSize = true;
        }
    }
    if (!haveUrl || !haveReal || !haveSize) return false;
    *record = r;
    return true;
}

bool WriteResumeRecord(const std::string& path, const ResumeRecord& record) {
    // One field per line: an address with a line break cannot be stored.
    for (const std::string* s : {&record.url, &record.realUrl})
        if (s->find_first_of("\r\n") != std::string::npos) return false;
    std::string text = std::string(kMagic) + "\nurl " + record.url + "\nreal " + record.realUrl +
                       "\nsize " + std::to_string(record.size) + "\n";
    int err = 0;
    return Platform::ReplaceFileContent(path, text, &err);
}

bool CarriesDigest(const std::string& realUrl) {
    const std::string digest = Utils::GetUrlMd5(realUrl);
    if (digest.size() != 32) return false;
    for (char c : digest)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::vector<std::string> ResumeFileSet::All() const {
    std::vector<std::string> all = files;
    all.push_back(companion);
    return all;
}

ResumeFileSet SideFileSet(const std::string& targetPath) {
    return {targetPath + ".part.url", {targetPath + ".part"}};
}

ResumeFileSet PartFileSet(const std::string& targetPath) {
    return {targetPath + "_parts.url", {targetPath + "_0", targetPath + "_1"}};
}

bool DeleteUnlessResumable(const ResumeFileSet& set, const std::wstring& url) {
    std::vector<std::string> keep;
    ResumeRecord record;
    // Local addresses travel in the file system's code page, others in UTF-8.
    if (ReadResumeRecord(set.companion, &record) && CarriesDigest(record.realUrl) &&
        record.size > 0 && (record.url == Utils::ToUtf8(url) || record.url == Utils::ToAnsi(url))) {
        bool fits = true;
        for (const std::string& file : set.files) {
            const int64_t size = Platform::FileSizeAt(file);
            if (size > record.size) fits = false;
            if (size > 0) keep.push_back(file);
        }
        if (!fits) keep.clear();
        if (!keep.empty()) keep.push_back(set.companion);
    }
    for (const std::string& path : set.All())
        if (std::find(keep.begin(), keep.end(), path) == keep.end()) std::remove(path.c_str());
    return !keep.empty();
}
