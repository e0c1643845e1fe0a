// The parts of the library writer that need no archive: the handler's
// property list, the callback's item properties and interfaces, and the
// binding of 7za.dll.

#include "engine/ArchiveUpdateCallback7z.h"
#include "engine/Lib7zip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using srnd::ArchiveUpdateCallback7z;
using srnd::Properties7z;

// MEKTO_BINARY_DIR has to be a wide string literal, since it goes straight into a std::wstring.
const std::wstring kLibrary = std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\7za.dll";

std::wstring Text(const PROPVARIANT* value)
{
    return value && value->vt == VT_BSTR ? std::wstring(value->bstrVal) : std::wstring(L"<none>");
}

// The same for VT_UI4 numbers, with -1 for missing or of another type. The wider result type keeps
// -1 apart from every 32-bit value.
std::int64_t Number(const PROPVARIANT* value)
{
    return value && value->vt == VT_UI4 ? std::int64_t(value->ulVal) : -1;
}

TEST(Properties7z, LevelMethodAndCryptTypeBecomeHandlerProperties)
{
    struct Case {
        std::int32_t level;
        const wchar_t* method;
        std::int32_t crypt;
        std::int64_t x;
        const wchar_t* m;
        std::int64_t fb;   // -1: absent
        std::int64_t pass;
        const wchar_t* em;
    };
    // In the Deflate rows, levels 1, 3 and 5 go through as x, while 9 and 12 both become 5. The fb
    // value then tells them apart: 4, 8, 16 and 32 for levels 1, 3, 5 and 9, and none for 12. The
    // methods also take the library's names, such as Copy for Store.
    const Case cases[] = {
        {0, L"Deflate", 0, 0, L"Copy", -1, -1, L"<none>"},  // level 0 stores whatever the method
        {5, L"Store", 0, 0, L"Copy", -1, -1, L"<none>"},
        {1, L"Deflate", 0, 1, L"Deflate", 4, 1, L"<none>"},
        {3, L"Deflate", 2, 3, L"Deflate", 8, 1, L"AES128"},
        {5, L"Deflate", 4, 5, L"Deflate", 16, 1, L"AES256"},
        {9, L"Deflate", 1, 5, L"Deflate", 32, 1, L"<none>"},  // PKWARE: the library's default
        {12, L"Deflate", 0, 5, L"Deflate", -1, 1, L"<none>"},
        {5, L"BZ2", 0, 5, L"BZip2", -1, -1, L"<none>"},      // Deflate's options stay off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " crypt " << c.crypt);
        // A new list for each case, so nothing of an earlier row can satisfy a later one.
        Properties7z list;
        list.Build(c.level, c.method, c.crypt, 4);
        EXPECT_EQ(Number(list.Find(L"x")), c.x);
        EXPECT_EQ(Text(list.Find(L"m")), c.m);
        EXPECT_EQ(Number(list.Find(L"fb")), c.fb);
        EXPECT_EQ(Number(list.Find(L"pass")), c.pass);
        EXPECT_EQ(Text(list.Find(L"em")), c.em);
        // The last argument of Build, the same for every row.
        EXPECT_EQ(Number(list.Find(L"mt")), 4);
        const PROPVARIANT* cu = list.Find(L"cu");
        ASSERT_NE(cu, nullptr);
        EXPECT_EQ(cu->vt, VT_BOOL);
        // VARIANT_TRUE is -1, not 1, so a plain true stored here would not compare equal.
        EXPECT_EQ(cu->boolVal, VARIANT_TRUE);
    }
    Properties7z empty;
    EXPECT_EQ(empty.Apply(nullptr), srnd::Result::MissingArgument);
}

TEST(Compressor7z, OnlyTheCryptTypesTheLibraryWritesTakeItsRoad)
{
    // Of 0 to 7, just 0, 1, 2 and 4 are accepted; 3, 5, 6 and 7 are turned away.
    for (std::int32_t type = 0; type <= 7; ++type)
        EXPECT_EQ(srnd::Compressor7z::CanWriteCryptType(type), type == 0 || type == 1 || type == 2 || type == 4)
            << type;
}

TEST(ArchiveUpdateCallback7z, TimesCrossAsFullFileTimes)
{
    // Joins the two halves of a FILETIME into one count of 100-nanosecond steps since 1601.
    const auto ticks = [](std::int64_t seconds) {
        const FILETIME time = ArchiveUpdateCallback7z::FileTimeOf(seconds);
        return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // The seconds from 1601 to 1970, times ten million steps per second.
    const std::uint64_t epoch = 11644473600ull * 10000000ull;
    EXPECT_EQ(ticks(0), epoch);
    EXPECT_LT(ticks(-86400), epoch);                                       // 1969
    EXPECT_EQ(ticks(4102444800ll), epoch + 4102444800ull * 10000000ull);  // 2100, past 32-bit seconds
    // Five seconds before the FILETIME epoch. The result is held at 0; as an unsigned number it
    // would otherwise wrap to a date in the far future.
    EXPECT_EQ(ticks(-11644473600ll - 5), 0u);                              // before 1601: the earliest
}

TEST(ArchiveUpdateCallback7z, AttributesMapToWindowsBits)
{
    // The results are FILE_ATTRIBUTE bits: 0x10 directory, 0x2 hidden and 0x1 read-only.
    EXPECT_EQ(ArchiveUpdateCallback7z::WindowsAttributes(0x1 | 0x10 | 0x80), 0x10u | 0x2u | 0x1u);
    // 0x4 is the system bit and 0x10000 the virtual one.
    EXPECT_EQ(ArchiveUpdateCallback7z::WindowsAttributes(0x400 | 0x1000), 0x4u | 0x10000u);
    EXPECT_EQ(ArchiveUpdateCallback7z::WindowsAttributes(0x200 | 0x2000), 0u);  // no Windows counterpart
}

TEST(ArchiveUpdateCallback7z, InterfacesItemsAndPassword)
{
    Common::Helper::FileInfoList entries;
    Common::Helper::FileInfo entry;
    entry.SetPath(L"dir\\name.txt");
    entry.SetWriteTime(4102444800ll);
    entry.SetAttributes(0x80);
    entries.Add(entry);
    ArchiveUpdateCallback7z* callback = ArchiveUpdateCallback7z::Create(entries, nullptr);
    ASSERT_NE(callback, nullptr);

    void* object = nullptr;
    EXPECT_EQ(callback->QueryInterface(SevenZip::IID_IArchiveUpdateCallback, &object), S_OK);
    // A successful QueryInterface adds a reference; giving it back at once leaves the one from
    // Create, which is released at the end of the test.
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(callback->QueryInterface(SevenZip::IID_ICryptoGetTextPassword2, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(callback->QueryInterface(SevenZip::IID_IOutArchive, &object), E_NOINTERFACE);
    // COM requires the out pointer to be null after E_NOINTERFACE. It still held the previous
    // interface, so this shows that it was cleared.
    EXPECT_EQ(object, nullptr);

    std::int32_t newData = 0, newProperties = 0;
    std::uint32_t inArchive = 0;
    EXPECT_EQ(callback->GetUpdateItemInfo(0, &newData, &newProperties, &inArchive), S_OK);
    EXPECT_EQ(newData, 1);
    // The library's way of saying that the item has no counterpart in an existing archive:
    // everything is written new.
    EXPECT_EQ(inArchive, 0xFFFFFFFFu);

    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(callback->GetProperty(0, SevenZip::kpidPath, &value), S_OK);
    EXPECT_EQ(Text(&value), std::wstring(entry.GetPath()));
    // Frees the path's BSTR. The values that follow are plain numbers and times that own nothing.
    PropVariantClear(&value);
    ASSERT_EQ(callback->GetProperty(0, SevenZip::kpidMTime, &value), S_OK);
    ASSERT_EQ(value.vt, VT_FILETIME);
    EXPECT_EQ(value.filetime.dwHighDateTime, ArchiveUpdateCallback7z::FileTimeOf(4102444800ll).dwHighDateTime);
    ASSERT_EQ(callback->GetProperty(0, SevenZip::kpidAttrib, &value), S_OK);
    // The entry's 0x80 arrives already translated into the read-only bit.
    EXPECT_EQ(value.ulVal, 0x1u);
    ASSERT_EQ(callback->GetProperty(0, SevenZip::kpidCTime, &value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);  // unset stays unset
    // The list has one entry, so index 1 is the first one past its end.
    EXPECT_EQ(callback->GetProperty(1, SevenZip::kpidPath, &value), E_INVALIDARG);
    SevenZip::ISequentialInStream* stream = nullptr;
    EXPECT_EQ(callback->GetStream(1, &stream), E_FAIL);

    // Starts at 1 to show that the callback writes 0 when no password is set.
    std::int32_t defined = 1;
    BSTR password = nullptr;
    EXPECT_EQ(callback->CryptoGetTextPassword2(&defined, &password), S_OK);
    EXPECT_EQ(defined, 0);
    callback->SetPassword(L"secret");
    EXPECT_EQ(callback->CryptoGetTextPassword2(&defined, &password), S_OK);
    EXPECT_EQ(defined, 1);
    EXPECT_EQ(std::wstring(password), L"secret");
    // The string belongs to the caller, who has to free it.
    SysFreeString(password);
    EXPECT_EQ(callback->CryptoGetTextPassword2(nullptr, &password), E_INVALIDARG);
    // The cast picks one of the COM interfaces the class derives from. This gives back the
    // reference from Create.
    static_cast<SevenZip::IArchiveUpdateCallback*>(callback)->Release();
}

TEST(Lib7zip, BindsTheLibraryAndFindsTheZipHandler)
{
    srnd::Lib7zip missing;
    EXPECT_EQ(missing.Load((std::wstring(MEKTO_BINARY_DIR) + L"\\no-such\\7za.dll").c_str()), 0u);
    EXPECT_FALSE(missing.IsLoaded());
    SevenZip::IOutArchive* archive = nullptr;
    // Without a loaded library, creating an archive fails cleanly with an error code instead of
    // calling through an unbound entry point.
    EXPECT_EQ(missing.CreateOutArchive(L"zip", &archive), E_FAIL);

    // A module without the library's entry points is refused whole.
    srnd::Lib7zip wrong;
    EXPECT_EQ(wrong.Load(L"kernel32.dll"), 0u);
    EXPECT_FALSE(wrong.IsLoaded());

    srnd::Lib7zip library;
    ASSERT_EQ(library.Load(kLibrary.c_str()), 1u);
    // A second Load on the same object answers 0x101 rather than 1, and the library stays usable,
    // as the calls below show.
    EXPECT_EQ(library.Load(kLibrary.c_str()), 0x101u);
    EXPECT_EQ(library.CreateOutArchive(nullptr, &archive), E_INVALIDARG);
    EXPECT_EQ(library.CreateOutArchive(L"no such format", &archive), E_FAIL);
    // The format name is matched without regard to case, and the unknown name before it did not
    // disturb the library.
    ASSERT_EQ(library.CreateOutArchive(L"ZIP", &archive), S_OK);
    ASSERT_NE(archive, nullptr);
    srnd::Properties7z list;
    list.Build(5, L"Deflate", 4, 2);
    // Here the real handler takes the list, which checks that the property names and types suit
    // the library and not just the table above.
    EXPECT_EQ(list.Apply(archive), 1u);
    // The archive's code lives in the DLL, so it is released while the library object still
    // exists.
    archive->Release();
}

}  // namespace
