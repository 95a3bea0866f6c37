#include "toolkit/SevenZipClaims.h"

#include <algorithm>
#include <iterator>

namespace Toolkit {
namespace {

// libarchive (3.6) takes the sizes in a 7z header as they stand and asks for
// that much memory before it finds that the bytes are not there: a corrupt
// next-header size let a 632-byte archive declare a header property of
// 16 GiB, which it allocated and partly touched (2 GiB resident). So the
// header's claims are checked first, against the archive's own length and
// against what a skin package can need.
constexpr uint64_t kMaxUnpacked = 64ull << 20;  // one unpacked size, a dictionary, a model
constexpr uint64_t kMaxUnpackedTotal = 256ull << 20;
constexpr uint64_t kMaxItems = 65536;  // folders, packed and unpacked streams, files
constexpr uint64_t kMaxCoderStreams = 32;

enum SevenZipId : uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEncodedHeader = 0x17,
};

uint64_t Le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Walks a 7z header (plain, or the streams of an encoded one) without
// decoding anything, and refuses the first claim that cannot be true.
class HeaderCheck {
public:
    HeaderCheck(const uint8_t* header, size_t size, uint64_t packedBytes)
        : m_P(header), m_Left(size), m_Packed(packedBytes) {}

    bool Check(std::string* why) {
        uint8_t id = 0;
        bool ok = Byte(id);
        if (ok && id == kHeader)
            ok = Header();
        else if (ok && id == kEncodedHeader)
            ok = StreamsInfo();
        else if (ok)
            ok = Fail("the header is of an unknown kind");
        if (!ok && why) *why = m_Why;
        return ok;
    }

private:
    bool Fail(const std::string& why) {
        if (m_Why.empty()) m_Why = why;
        return false;
    }
    bool Byte(uint8_t& b) {
        if (m_Left == 0) return Fail("the header is cut short");
        b = *m_P++;
        --m_Left;
        return true;
    }
    bool Skip(uint64_t n) {
        if (n > m_Left) return Fail("a header field runs past the end of the header");
        m_P += n;
        m_Left -= static_cast<size_t>(n);
        return true;
    }
    // The format's variable-length number: the high bits of the first byte
    // say how many bytes follow.
    bool Number(uint64_t& v) {
        uint8_t first = 0;
        if (!Byte(first)) return false;
        v = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i, mask >>= 1) {
            if ((first & mask) == 0) {
                v |= static_cast<uint64_t>(first & (mask - 1)) << (8 * i);
                return true;
            }
            uint8_t b = 0;
            if (!Byte(b)) return false;
            v |= static_cast<uint64_t>(b) << (8 * i);
        }
        return true;
    }
    bool Count(uint64_t& n, const char* what) {
        if (!Number(n)) return false;
        if (n > kMaxItems)
            return Fail(std::string("the header declares ") + std::to_string(n) + " " + what);
        return true;
    }
    bool Expect(uint8_t want) {
        uint8_t id = 0;
        if (!Byte(id)) return false;
        return id == want || Fail("the header is out of order");
    }
    bool AddUnpacked(uint64_t size) {
        if (size > kMaxUnpacked || (m_Unpacked += size) > kMaxUnpackedTotal)
            return Fail("the archive declares " + std::to_string(size) +
                        " unpacked bytes, more than a skin package holds");
        return true;
    }

    bool Header() {
        uint8_t id = 0;
        if (!Byte(id)) return false;
        if (id == kArchiveProperties) {
            if (!Properties() || !Byte(id)) return false;
        }
        if (id == kAdditionalStreamsInfo) {
            if (!StreamsInfo() || !Byte(id)) return false;
        }
        if (id == kMainStreamsInfo) {
            if (!StreamsInfo() || !Byte(id)) return false;
        }
        if (id == kFilesInfo) {
            uint64_t files = 0;
            if (!Count(files, "files") || !Properties() || !Byte(id)) return false;
        }
        return id == kEnd || Fail("the header is out of order");
    }
    // Typed properties up to kEnd, each with its size: archive and file
    // properties, whose contents libarchive reads.
    bool Properties() {
        for (;;) {
            uint8_t type = 0;
            uint64_t size = 0;
            if (!Byte(type)) return false;
            if (type == kEnd) return true;
            if (!Number(size) || !Skip(size)) return false;
        }
    }
    bool StreamsInfo() {
        m_Folders.clear();
        uint8_t id = 0;
        if (!Byte(id)) return false;
        if (id == kPackInfo) {
            if (!PackInfo() || !Byte(id)) return false;
        }
        if (id == kUnpackInfo) {
            if (!UnpackInfo() || !Byte(id)) return false;
        }
        if (id == kSubStreamsInfo) {
            if (!SubStreamsInfo() || !Byte(id)) return false;
        }
        return id == kEnd || Fail("the header is out of order");
    }
    bool PackInfo() {
        uint64_t position = 0, streams = 0;
        if (!Number(position) || !Count(streams, "packed streams")) return false;
        uint8_t id = 0;
        if (!Byte(id)) return false;
        uint64_t total = 0;
        if (id == kSize) {
            for (uint64_t i = 0; i < streams; ++i) {
                uint64_t size = 0;
                if (!Number(size)) return false;
                if (size > m_Packed || (total += size) > m_Packed) return PackedBeyondTheEnd();
            }
            if (!Byte(id)) return false;
        }
        // The packed streams lie between the start header and the header.
        if (position > m_Packed || total > m_Packed - position) return PackedBeyondTheEnd();
        if (id == kCrc) {
            if (!Digests(streams, nullptr) || !Byte(id)) return false;
        }
        return id == kEnd || Fail("the header is out of order");
    }
    bool PackedBeyondTheEnd() {
        return Fail("the archive declares packed data beyond the " + std::to_string(m_Packed) +
                    " bytes it has for it");
    }
    bool UnpackInfo() {
        uint64_t folders = 0;
        uint8_t external = 0;
        if (!Expect(kFolder) || !Count(folders, "folders") || !Byte(external)) return false;
        if (external != 0) return Fail("the folders are stored elsewhere");
        m_Folders.assign(static_cast<size_t>(folders), {});
        for (auto& f : m_Folders)
            if (!Folder(f)) return false;
        if (!Expect(kCodersUnpackSize)) return false;
        for (auto& f : m_Folders) {
            for (uint64_t i = 0; i < f.outStreams; ++i) {
                uint64_t size = 0;
                if (!Number(size) || !AddUnpacked(size)) return false;
                // The folder's own output is one of them; its files are
                // checked against the largest.
                f.size = std::max(f.size, size);
            }
        }
        uint8_t id = 0;
        if (!Byte(id)) return false;
        if (id == kCrc) {
            std::vector<bool> defined;
            if (!Digests(folders, &defined) || !Byte(id)) return false;
            for (size_t i = 0; i < m_Folders.size(); ++i) m_Folders[i].hasCrc = defined[i];
        }
        return id == kEnd || Fail("the header is out of order");
    }
    struct FolderInfo {
        uint64_t outStreams = 0;
        uint64_t size = 0;
        uint64_t unpackStreams = 1;
        bool hasCrc = false;
    };
    bool Folder(FolderInfo& folder) {
        uint64_t coders = 0, in = 0, out = 0;
        if (!Number(coders)) return false;
        if (coders == 0 || coders > kMaxCoderStreams)
            return Fail("a folder has no or too many coders");
        for (uint64_t c = 0; c < coders; ++c) {
            uint8_t flags = 0;
            if (!Byte(flags)) return false;
            if (flags & 0x80) return Fail("a coder has alternative methods");
            const size_t idSize = flags & 0x0F;
            if (idSize > 8 || idSize > m_Left) return Fail("a coder's id runs past the header");
            // The id's bytes read as a little-endian number (03 01 01 is
            // 0x010103).
            const uint64_t method = Le(m_P, static_cast<int>(idSize));
            Skip(idSize);
            uint64_t coderIn = 1, coderOut = 1;
            if (flags & 0x10) {
                if (!Number(coderIn) || !Number(coderOut)) return false;
            }
            in += coderIn;
            out += coderOut;
            if (coderIn > kMaxCoderStreams || coderOut > kMaxCoderStreams ||
                in > kMaxCoderStreams || out > kMaxCoderStreams)
                return Fail("a folder has too many coder streams");
            if (flags & 0x20) {
                uint64_t size = 0;
                if (!Number(size)) return false;
                if (size > m_Left) return Fail("a coder's properties run past the header");
                if (!CoderProperties(method, idSize, m_P, static_cast<size_t>(size))) return false;
                Skip(size);
            }
        }
        if (out == 0) return Fail("a folder has no output");
        const uint64_t bindPairs = out - 1;
        if (in < bindPairs) return Fail("a folder binds more streams than it has");
        for (uint64_t i = 0; i < bindPairs; ++i) {
            uint64_t inIndex = 0, outIndex = 0;
            if (!Number(inIndex) || !Number(outIndex)) return false;
            if (inIndex >= in || outIndex >= out) return Fail("a folder binds a stream it lacks");
        }
        const uint64_t packed = in - bindPairs;
        if (packed > 1) {
            for (uint64_t i = 0; i < packed; ++i) {
                uint64_t index = 0;
                if (!Number(index)) return false;
                if (index >= in) return Fail("a folder reads a stream it lacks");
            }
        }
        folder.outStreams = out;
        return true;
    }
    // What a decoder allocates from its properties: LZMA's and LZMA2's
    // dictionary, PPMd's model.
    bool CoderProperties(uint64_t method, size_t idSize, const uint8_t* p, size_t size) {
        uint64_t need = 0;
        if (idSize == 3 && method == 0x010103 && size >= 5)  // LZMA 03 01 01
            need = Le(p + 1, 4);
        else if (idSize == 3 && method == 0x010403 && size >= 5)  // PPMd 03 04 01
            need = Le(p + 1, 4);
        else if (idSize == 1 && method == 0x21 && size >= 1)  // LZMA2
            need = p[0] >= 40 ? 0xFFFFFFFFull : (2ull | (p[0] & 1)) << (p[0] / 2 + 11);
        if (need > kMaxUnpacked)
            return Fail("a coder asks for " + std::to_string(need) +
                        " bytes of memory, more than a skin package needs");
        return true;
    }
    bool SubStreamsInfo() {
        uint8_t id = 0;
        if (!Byte(id)) return false;
        uint64_t streams = m_Folders.size();
        if (id == kNumUnpackStream) {
            streams = 0;
            for (auto& f : m_Folders) {
                if (!Number(f.unpackStreams)) return false;
                if ((streams += f.unpackStreams) > kMaxItems || f.unpackStreams > kMaxItems)
                    return Fail("the header declares too many files in its folders");
            }
            if (!Byte(id)) return false;
        }
        if (id == kSize) {
            for (const auto& f : m_Folders) {
                uint64_t sum = 0;
                for (uint64_t i = 1; i < f.unpackStreams; ++i) {
                    uint64_t size = 0;
                    if (!Number(size)) return false;
                    if (size > f.size || (sum += size) > f.size)
                        return Fail("a file is declared larger than its folder");
                }
            }
            if (!Byte(id)) return false;
        }
        if (id == kCrc) {
            uint64_t unknown = 0;
            for (const auto& f : m_Folders)
                if (!(f.unpackStreams == 1 && f.hasCrc)) unknown += f.unpackStreams;
            if (!Digests(unknown, nullptr) || !Byte(id)) return false;
        }
        return id == kEnd || Fail("the header is out of order");
    }
    bool Digests(uint64_t count, std::vector<bool>* defined) {
        if (count > kMaxItems) return Fail("the header declares too many checksums");
        uint8_t all = 0;
        if (!Byte(all)) return false;
        std::vector<bool> bits(static_cast<size_t>(count), true);
        if (all == 0) {
            uint8_t b = 0;
            for (uint64_t i = 0; i < count; ++i) {
                if (i % 8 == 0 && !Byte(b)) return false;
                bits[i] = (b & (0x80 >> (i % 8))) != 0;
            }
        }
        uint64_t crcs = 0;
        for (bool bit : bits) crcs += bit;
        if (!Skip(crcs * 4)) return false;
        if (defined) *defined = std::move(bits);
        return true;
    }

    const uint8_t* m_P;
    size_t m_Left;
    const uint64_t m_Packed;
    uint64_t m_Unpacked = 0;
    std::vector<FolderInfo> m_Folders;
    std::string m_Why;
};

}  // namespace

bool CheckSevenZipClaims(const std::vector<uint8_t>& b, std::string* why) {
    static const uint8_t kSignature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (b.size() < 32 || !std::equal(std::begin(kSignature), std::end(kSignature), b.begin())) {
        *why = "not a 7z archive";
        return false;
    }
    const uint64_t offset = Le(&b[12], 8), size = Le(&b[20], 8);
    const uint64_t after = b.size() - 32;
    if (size == 0) return true;  // no files, wherever it says
    if (offset > after || size > after - offset) {
        *why = "the archive declares a header of " + std::to_string(size) + " bytes " +
               std::to_string(offset) + " bytes after its start, beyond its own " +
               std::to_string(b.size()) + " bytes";
        return false;
    }
    return HeaderCheck(&b[32 + offset], static_cast<size_t>(size), offset).Check(why);
}

}  // namespace Toolkit
