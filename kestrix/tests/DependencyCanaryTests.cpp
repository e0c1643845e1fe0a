// Proves that every third-party library is linked and works under Wine.
#include <windows.h>

#include <bzlib.h>
extern "C" {
#include <LzmaDec.h>
#include <LzmaEnc.h>
}
#include <sqlite3.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The text repeats every 37 lines, so any of the compressors can shrink it heavily. Each line has
// 40 fixed characters, one or two digits and a newline, which comes to 85458 bytes in all.
std::vector<unsigned char> SampleText()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "Kestrix extracts archives quickly, line " + std::to_string(i % 37) + "\n";
    return {text.begin(), text.end()};
}

TEST(DependencyCanary, ZlibDeflateRoundTrip)
{
    const auto input = SampleText();
    // Holds the capacity going in and the byte count written coming out, so the buffer must be
    // sized from it before the call. compressBound gives the worst case for this input length.
    uLongf packedSize = compressBound(static_cast<uLong>(input.size()));
    std::vector<unsigned char> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), 6), Z_OK);
    // With 85458 input bytes the limit is 21364, so a library that merely stored the data would
    // fail here.
    EXPECT_LT(packedSize, input.size() / 4);

    std::vector<unsigned char> unpacked(input.size());
    uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
    ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
    // Cutting the buffer to the reported size makes a short result fail the comparison by length.
    unpacked.resize(unpackedSize);
    EXPECT_EQ(unpacked, input);
}

TEST(DependencyCanary, Bzip2RoundTrip)
{
    auto input = SampleText();
    // One percent plus 600 bytes is the room bzip2 asks for in the worst case: 85458 + 854 + 600 =
    // 86912.
    std::vector<char> packed(input.size() + input.size() / 100 + 600);
    unsigned int packedSize = static_cast<unsigned int>(packed.size());
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, reinterpret_cast<char*>(input.data()),
                                       static_cast<unsigned int>(input.size()), 9, 0, 0),
              BZ_OK);

    std::vector<unsigned char> unpacked(input.size());
    unsigned int unpackedSize = static_cast<unsigned int>(unpacked.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked.data()), &unpackedSize, packed.data(),
                                         packedSize, 0, 0),
              BZ_OK);
    unpacked.resize(unpackedSize);
    EXPECT_EQ(unpacked, input);
}

// The first parameter is the allocator object itself, unused because malloc keeps no state per
// caller. Both callbacks must use the same heap.
void* LzmaAlloc(void*, size_t size) { return std::malloc(size); }
void LzmaFree(void*, void* address) { std::free(address); }

TEST(DependencyCanary, LzmaStreamDecodedByLzmaDec)
{
    ISzAlloc allocator = {LzmaAlloc, LzmaFree};
    const auto input = SampleText();

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // Must follow LzmaEncProps_Init, which would reset it. The 64 KB window is smaller than the
    // input but far larger than one 37-line cycle of 1581 bytes, so repeats are still found.
    props.dictSize = 1 << 16;
    unsigned char header[LZMA_PROPS_SIZE];
    SizeT headerSize = LZMA_PROPS_SIZE;
    std::vector<unsigned char> packed(input.size() + 1024);
    SizeT packedSize = packed.size();
    // The properties go to a separate header, and no end mark is written (the 0 after headerSize).
    // The decoder therefore needs both that header and the exact unpacked size.
    ASSERT_EQ(LzmaEncode(packed.data(), &packedSize, input.data(), input.size(), &props, header, &headerSize, 0,
                         nullptr, &allocator, &allocator),
              SZ_OK);

    std::vector<unsigned char> unpacked(input.size());
    SizeT unpackedSize = unpacked.size();
    SizeT consumed = packedSize;
    ELzmaStatus status;
    // LZMA_FINISH_END requires the stream to end exactly where the output is full.
    ASSERT_EQ(LzmaDecode(unpacked.data(), &unpackedSize, packed.data(), &consumed, header, LZMA_PROPS_SIZE,
                         LZMA_FINISH_END, &status, &allocator),
              SZ_OK);
    EXPECT_EQ(unpackedSize, input.size());
    EXPECT_EQ(unpacked, input);
}

TEST(DependencyCanary, SqliteInMemoryTable)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(name TEXT, size INTEGER);"
                               "INSERT INTO t VALUES('a.txt', 10), ('b.txt', 32);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // The -1 lets SQLite read the query up to its terminating zero.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SUM(size) FROM t", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), 42);
    // The statement goes first, since sqlite3_close refuses a connection that still has one open.
    // The column is read before either call.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// The 7-Zip library's format enumeration, declared from its published exports.
using GetNumberOfFormatsFunc = HRESULT(WINAPI*)(UINT32* count);
using GetHandlerProperty2Func = HRESULT(WINAPI*)(UINT32 index, PROPID propId, PROPVARIANT* value);
constexpr PROPID kHandlerName = 0;

TEST(DependencyCanary, SevenZipLibraryLoadsFromProgramFolder)
{
    wchar_t modulePath[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, modulePath, MAX_PATH), 0u);
    std::wstring folder(modulePath);
    // Keeps the trailing backslash: "C:\t\x.exe" becomes "C:\t\". The full path avoids a search
    // for the DLL elsewhere.
    folder.resize(folder.find_last_of(L'\\') + 1);

    HMODULE library = LoadLibraryW((folder + L"7za.dll").c_str());
    ASSERT_NE(library, nullptr) << "7za.dll is not in the program folder";
    auto getNumberOfFormats =
        reinterpret_cast<GetNumberOfFormatsFunc>(reinterpret_cast<void*>(GetProcAddress(library, "GetNumberOfFormats")));
    auto getHandlerProperty2 = reinterpret_cast<GetHandlerProperty2Func>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetHandlerProperty2")));
    ASSERT_NE(getNumberOfFormats, nullptr);
    ASSERT_NE(getHandlerProperty2, nullptr);

    UINT32 count = 0;
    ASSERT_EQ(getNumberOfFormats(&count), S_OK);
    EXPECT_GT(count, 10u);

    bool foundZip = false;
    for (UINT32 i = 0; i < count && !foundZip; ++i) {
        PROPVARIANT value;
        PropVariantInit(&value);
        // The type is checked before bstrVal is read, because PROPVARIANT is a union.
        if (getHandlerProperty2(i, kHandlerName, &value) == S_OK && value.vt == VT_BSTR)
            foundZip = std::wstring(value.bstrVal) == L"zip";
        // Frees the string the library returned, on the matching pass too, as the loop condition
        // is tested only afterwards.
        PropVariantClear(&value);
    }
    EXPECT_TRUE(foundZip);
    FreeLibrary(library);
}

} // namespace
