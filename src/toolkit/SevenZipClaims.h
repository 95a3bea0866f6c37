#pragma once
// What a 7z archive's headers claim (sizes, counts, dictionaries), checked
// against the archive's own length and what a skin package can need before
// libarchive reads the archive: libarchive asks for the memory a header
// declares before it finds that the bytes are not there.
#include <cstdint>
#include <string>
#include <vector>

namespace Toolkit {

// True when the start header and the header's claims can be true; false with
// the reason in *why otherwise. Nothing is decoded.
bool CheckSevenZipClaims(const std::vector<uint8_t>& archive, std::string* why);

}  // namespace Toolkit
