// The skin archive: decoding, look-up rules, the embedded resource, the
// folder fallback and bad archives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ToolkitTestSupport.h"
#include "platform/Resources.h"
#include "support/TempHome.h"

using namespace Toolkit;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<uint8_t> TestArchive() { return ReadBytes(TOOLKIT_TEST_ARCHIVE); }

}  // namespace

TEST(ToolkitArchive, TheBuildPacksASolidLzma2SevenZipArchive) {
    std::vector<uint8_t> bytes = TestArchive();
    ASSERT_GT(bytes.size(), 32u);
    const uint8_t signature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    EXPECT_TRUE(std::equal(signature, signature + 6, bytes.begin()));
    EXPECT_EQ(bytes[6], 0);  // format version 0.4
    EXPECT_EQ(bytes[7], 4);
}

TEST(ToolkitArchive, LookUpIgnoresCaseAndSeparators) {
    CSkinArchive archive;
    std::string error;
    ASSERT_TRUE(archive.Open(TestArchive(), &error)) << error;
    const CSkinArchive::Entry* layout = archive.Find(std::wstring(L"mainWnd.xml"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name, "mainWnd.xml");
    struct Case {
        const wchar_t* path;
        const char* stored;  // null: absent
    } cases[] = {
        {L"MainWnd.xml", "mainWnd.xml"},
        {L"MAINWND.XML", "mainWnd.xml"},
        {L"res\\Common\\nine.png", "res/Common/nine.png"},
        {L"res/common/NINE.png", "res/Common/nine.png"},
        {L"RES\\COMMON/nine.PNG", "res/Common/nine.png"},
        {L"/res/Common/nine.png", "res/Common/nine.png"},
        {L"res", nullptr},  // folders are not entries
        {L"res/Common/nothere.png", nullptr},
        {L"nine.png", nullptr},
    };
    for (const Case& c : cases) {
        const CSkinArchive::Entry* e = archive.Find(std::wstring(c.path));
        if (c.stored) {
            ASSERT_NE(e, nullptr) << Utils::ToUtf8(c.path);
            EXPECT_EQ(e->name, c.stored);
            EXPECT_FALSE(e->bytes.empty());
        } else {
            EXPECT_EQ(e, nullptr) << Utils::ToUtf8(c.path);
        }
    }
    // Every file of the folder, decoded completely.
    EXPECT_EQ(archive.Entries().size(), 10u);
    std::vector<uint8_t> onDisk = ReadBytes(TOOLKIT_TEST_DATA "/skin/res/Common/nine.png");
    EXPECT_EQ(archive.Find(std::wstring(L"res/common/nine.png"))->bytes, onDisk);
}

TEST(ToolkitArchive, BadArchivesAreRefusedWithAReason) {
    CSkinArchive archive;
    std::string error;
    EXPECT_FALSE(archive.Open({}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(archive.Open(ReadBytes(TOOLKIT_TEST_DATA "/broken/corrupt.7z"), &error));
    EXPECT_FALSE(error.empty());
    // A real archive cut short: the solid block cannot be decoded.
    std::vector<uint8_t> cut = TestArchive();
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(archive.Open(cut, &error));
    EXPECT_FALSE(archive.IsOpen());
    // Damaged in the middle of the compressed data.
    std::vector<uint8_t> damaged = TestArchive();
    for (size_t i = 40; i < 200 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    EXPECT_FALSE(archive.Open(damaged, &error));
}

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(const Bytes& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : b) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

Bytes Le(uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A number as 7z headers write it: the first byte's high bits count the
// bytes that follow.
Bytes Number(uint64_t v) {
    int n = 0;
    while (n < 8 && v >= (1ull << (7 * (n + 1)))) ++n;
    if (n == 8) return Bytes{0xFF} + Le(v, 8);
    const uint8_t first = static_cast<uint8_t>((0xFF00 >> n) & 0xFF);
    return Bytes{static_cast<uint8_t>(first | (v >> (8 * n)))} + Le(v, n);
}

// What the pieces of a one-file 7z archive claim; each field as written.
struct Claims {
    uint64_t packSize = 5;
    uint64_t unpackSize = 5;
    Bytes coder = {0x01, 0x00};   // flags (id size 1) and id: stored
    Bytes fileProperties;         // extra properties of the file list
    int64_t headerSizeExtra = 0;  // added to the header size of the start header
};

// A 7z archive holding "hello" as a.txt, stored, with a plain header.
Bytes SevenZip(const Claims& c) {
    const Bytes content = {'h', 'e', 'l', 'l', 'o'};
    Bytes name = {0};  // not external
    for (char ch : std::string("a.txt")) name = name + Bytes{static_cast<uint8_t>(ch), 0};
    name = name + Bytes{0, 0};
    const Bytes header = Bytes{0x01, 0x04, 0x06, 0x00, 0x01, 0x09} + Number(c.packSize) +
                         Bytes{0x00} + Bytes{0x07, 0x0B, 0x01, 0x00, 0x01} + c.coder + Bytes{0x0C} +
                         Number(c.unpackSize) + Bytes{0x00} + Bytes{0x08, 0x0A, 0x01} +
                         Le(Crc32(content), 4) + Bytes{0x00, 0x00} + Bytes{0x05, 0x01, 0x11} +
                         Number(name.size()) + name + c.fileProperties + Bytes{0x00, 0x00};
    const Bytes start =
        Le(content.size(), 8) + Le(header.size() + c.headerSizeExtra, 8) + Le(Crc32(header), 4);
    return Bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4} + Le(Crc32(start), 4) + start + content +
           header;
}

}  // namespace

// libarchive takes a header's sizes as they stand and asks for that much
// memory: what the header claims is checked first, against the archive's
// length and what a skin package can need, and refused with the reason.
TEST(ToolkitArchive, ClaimsAnArchiveCannotHoldAreRefusedBeforeDecoding) {
    CSkinArchive archive;
    std::string error;
    ASSERT_TRUE(archive.Open(SevenZip({}), &error)) << error;
    ASSERT_EQ(archive.Entries().size(), 1u);
    EXPECT_EQ(archive.Entries()[0].bytes, (Bytes{'h', 'e', 'l', 'l', 'o'}));

    struct Case {
        const char* what;
        void (*change)(Claims&);
        const char* said;
    } cases[] = {
        // The fuzzer's input: a next-header size far beyond the end let a
        // file property declare 16 GiB, which libarchive allocated.
        {"a header beyond the end, with a 16 GiB property",
         [](Claims& c) {
             c.fileProperties = Bytes{0x3F} + Number(0x4000000C3ull);
             c.headerSizeExtra = int64_t{1} << 56;
         },
         "beyond its own"},
        {"a file property larger than the header",
         [](Claims& c) { c.fileProperties = Bytes{0x3F} + Number(0x4000000C3ull); },
         "runs past the end of the header"},
        {"a number cut by the header's end",
         [](Claims& c) {
             c.fileProperties = Bytes{0x3F, 0xF4};
             c.headerSizeExtra = -2;
         },
         "cut short"},
        {"packed data beyond the archive", [](Claims& c) { c.packSize = 1ull << 40; },
         "packed data beyond"},
        {"1 TiB to unpack", [](Claims& c) { c.unpackSize = 1ull << 40; },
         "more than a skin package holds"},
        {"an LZMA dictionary of 1 GiB",
         [](Claims& c) { c.coder = {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x00, 0x40}; },
         "bytes of memory"},
        {"an LZMA2 dictionary of 4 GiB",
         [](Claims& c) {
             c.coder = {0x21, 0x21, 0x01, 40};
         },
         "bytes of memory"},
    };
    for (const Case& c : cases) {
        error.clear();
        Claims claims;
        c.change(claims);
        EXPECT_FALSE(archive.Open(SevenZip(claims), &error)) << c.what;
        EXPECT_NE(error.find("refused before decoding"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
        // The archive that was open stays as it was.
        EXPECT_TRUE(archive.IsOpen());
        EXPECT_EQ(archive.Entries().size(), 1u);
    }
}

TEST(ToolkitArchive, EmbeddedResourcesAreFoundByTypeAndNumber) {
    Platform::ResourceData skin = Platform::FindResource("ZIPRES", 147);
    ASSERT_FALSE(skin.empty());
    std::vector<uint8_t> bytes(skin.data, skin.data + skin.size);
    EXPECT_EQ(bytes, TestArchive());
    EXPECT_FALSE(Platform::FindResource("ICON", 145).empty());
    EXPECT_TRUE(Platform::FindResource("ZIPRES", 146).empty());
    EXPECT_TRUE(Platform::FindResource("zipres", 147).empty());
}

class ToolkitArchiveWindows : public tktest::HeadlessTest {};

TEST_F(ToolkitArchiveWindows, TheArchiveIsDecodedOnceForAllWindows) {
    int decodedBefore = CResourceManager::Instance().DecodeCount();
    tktest::TestWindow a, b;
    a.layout = L"MainWnd.xml";
    b.layout = L"DIALOG.XML";
    ASSERT_NE(a.Create(0, L"a", 0, 0), 0u);
    ASSERT_NE(b.Create(a.GetHWND(), L"b", 0, 0), 0u);
    EXPECT_EQ(CResourceManager::Instance().DecodeCount(), decodedBefore + 1);
    EXPECT_EQ(CResourceManager::Instance().ArchiveName(), L"membuffer");
    EXPECT_EQ(a.initCalls, 1);
    EXPECT_EQ(b.initCalls, 1);
    EXPECT_NE(b.Find<CControlUI>(L"okBtn"), nullptr);
    b.DestroyWindow();
    a.DestroyWindow();
}

TEST_F(ToolkitArchiveWindows, TheResourceFolderIsTheFallback) {
    // An archive without the image: the folder beside the executable has it.
    std::string folder = testsupport::CurrentTestHome() + "/app/";
    testsupport::MakeDirs(folder + "res/extra");
    std::vector<uint8_t> png = ReadBytes(TOOLKIT_TEST_DATA "/skin/res/Common/check_on.png");
    testsupport::WriteFile(folder + "res/extra/only-on-disk.png",
                           std::string(png.begin(), png.end()));
    CPaintManagerUI::SetResourcePath(Utils::FromUtf8(folder));
    std::string error;
    ASSERT_TRUE(CResourceManager::Instance().OpenArchive(L"membuffer", TestArchive(), &error))
        << error;
    std::vector<uint8_t> got;
    EXPECT_TRUE(CResourceManager::Instance().ReadFile(L"res\\extra\\only-on-disk.png", &got));
    EXPECT_EQ(got, png);
    EXPECT_TRUE(
        CResourceManager::Instance().ReadFile(L"RES/COMMON/NINE.PNG", &got));  // from the archive
    EXPECT_FALSE(CResourceManager::Instance().FileExists(L"res/extra/absent.png"));
    EXPECT_NE(CImageCache::Instance().Get(L"res/extra/only-on-disk.png", false, 0), nullptr);
    EXPECT_EQ(CImageCache::Instance().Get(L"res/extra/absent.png", false, 0), nullptr);
    // A name that is a folder there is no image (reading it used to throw out
    // of the paint).
    EXPECT_FALSE(CResourceManager::Instance().ReadFile(L"res/extra", &got));
    EXPECT_FALSE(CResourceManager::Instance().FileExists(L"res\\extra"));
    EXPECT_EQ(CImageCache::Instance().Get(L"res/extra", false, 0), nullptr);
}
