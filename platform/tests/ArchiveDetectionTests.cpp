#include "platform/ArchiveDetection.h"
#include "platform/FileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

// Made by make_archive_fixtures.py before these tests run.
std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\archive-detection\\" + name;
}

struct DetectionCase {
    const wchar_t* name;
    bool archive;
};

TEST(ArchiveDetection, ClassifiesFilesByContent)
{
    const DetectionCase cases[] = {
        {L"sample.zip", true},
        {L"sample.7z", true},
        {L"gnu.tar", true},   // magic "ustar" with two blanks
        {L"ustar.tar", true}, // POSIX magic
        {L"header.kob", true},
        {L"header.mkt", true},
        {L"endmarker.dat", true},
        {L"sample.gz", true},
        {L"sample.bz2", true},
        {L"sample.xz", true},
        {L"rar5.rar", true},
        {L"lha.lzh", true},
        {L"sample.arc", true},
        {L"prefixed.zip", true},    // found by the end record near the end
        {L"localheader.dat", true}, // found by the local header scan
        {L"stub.iso", true},
        {L"preamble.img", true},
        {L"text.txt", false},
        {L"text.zip", false}, // the archive extension list is not consulted
        {L"tiny.bin", false}, // shorter than every signature
        {L"empty.txt", false},
        {L"empty.uue", true}, // encoded-text extensions count by name alone
        {L"notes.uue", true},
        {L"missing.zip", false},
    };
    for (const DetectionCase& c : cases)
        EXPECT_EQ(IsArchiveFile(Fixture(c.name).c_str()), c.archive) << c.name;
    EXPECT_FALSE(IsArchiveFile(nullptr));
}

TEST(ArchiveDetection, ExecutablesAreJudgedByTheirOverlayAlone)
{
    const DetectionCase cases[] = {
        {L"sfx-zip.exe", true},
        {L"sfx-7z.exe", true},
        {L"sfx-rar4.exe", true},
        {L"stub.exe", false},       // no overlay
        {L"stub-named.zip", false}, // ... whatever its name
        {L"sfx-far.exe", false},    // the ZIP starts beyond the probe block
        {L"sfx-ace.exe", false},    // an ACE self-extractor, though a ZIP follows
        {L"sfx-rar5.exe", false},   // only RAR 4 is looked for in an overlay
        {L"pe32-sfx-zip.exe", true},  // 32-bit and 64-bit images alike
        {L"pe64-sfx-zip.exe", true},
        {L"pe32-stub.exe", false},
        {L"pe64-stub.exe", false},
    };
    for (const DetectionCase& c : cases)
        EXPECT_EQ(IsArchiveFile(Fixture(c.name).c_str()), c.archive) << c.name;
}

TEST(ArchiveDetection, OverlayStartsWhereTheImageEnds)
{
    const uint64_t stubSize = GetFileSizeOf(Fixture(L"stub.exe").c_str());
    ASSERT_GT(stubSize, 0u);
    uint64_t offset = 1;
    EXPECT_TRUE(GetExeOverlayOffset(Fixture(L"sfx-zip.exe").c_str(), offset));
    EXPECT_EQ(offset, stubSize);

    // The section table follows an optional header of 224 bytes in 32-bit
    // images and 240 in 64-bit ones; both images end after 1536 bytes.
    for (const wchar_t* name : {L"pe32-sfx-zip.exe", L"pe64-sfx-zip.exe"}) {
        offset = 1;
        EXPECT_TRUE(GetExeOverlayOffset(Fixture(name).c_str(), offset)) << name;
        EXPECT_EQ(offset, 1536u) << name;
    }

    offset = 1;
    EXPECT_FALSE(GetExeOverlayOffset(Fixture(L"sample.zip").c_str(), offset));
    EXPECT_EQ(offset, 0u);
    offset = 1;
    EXPECT_FALSE(GetExeOverlayOffset(Fixture(L"missing.exe").c_str(), offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(GetExeOverlayOffset(nullptr, offset));
}

TEST(ArchiveDetection, DiscImagesAtEveryProbedLayout)
{
    EXPECT_TRUE(IsDiscImageFile(Fixture(L"stub.iso").c_str()));
    EXPECT_TRUE(IsDiscImageFile(Fixture(L"preamble.img").c_str()));
    EXPECT_FALSE(IsDiscImageFile(Fixture(L"prefixed.zip").c_str()));
    EXPECT_FALSE(IsDiscImageFile(Fixture(L"missing.iso").c_str()));
}

TEST(ArchiveDetection, ExtensionLists)
{
    const DetectionCase archives[] = {
        {L"ZIP", true}, {L"zipx", true}, {L"mkt", true}, {L"kob", true}, {L"7z", true}, {L"apk", true},
        {L"001", true}, {L".zip", false}, {L"", false},  {L"txt", false}, {L"zi", false},
    };
    for (const DetectionCase& c : archives)
        EXPECT_EQ(IsArchiveExtension(c.name), c.archive) << c.name;
    EXPECT_FALSE(IsArchiveExtension(nullptr));

    EXPECT_TRUE(IsEncodedTextExtension(L"UUE"));
    EXPECT_TRUE(IsEncodedTextExtension(L"war"));
    EXPECT_FALSE(IsEncodedTextExtension(L"zip"));
}

TEST(ArchiveDetection, SplitVolumePattern)
{
    for (const wchar_t* name : {L"a.001", L"a.ZIP.001", L"C:\\x\\b.001"})
        EXPECT_STREQ(GetSplitVolumePattern(name), L"<FN1>.<N3,2>") << name;
    for (const wchar_t* name : {L"a.01", L"a.001x", L"a001", L""})
        EXPECT_EQ(GetSplitVolumePattern(name), nullptr) << name;
    EXPECT_EQ(GetSplitVolumePattern(nullptr), nullptr);
}

TEST(ArchiveDetection, HandleHelpers)
{
    const std::wstring path = Fixture(L"header.kob");
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSizeOfHandle(file), 204u);
    EXPECT_TRUE(SeekFile(file, 2));
    char bytes[2] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, bytes, 2, &got, nullptr));
    EXPECT_EQ(std::string(bytes, 2), "BA");
    CloseHandle(file);
    EXPECT_EQ(GetFileSizeOfHandle(INVALID_HANDLE_VALUE), UINT64_MAX);
}

} // namespace
