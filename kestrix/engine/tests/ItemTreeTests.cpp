// The archive item tree: node names and sharing, folders made on the way,
// the codes left in the last-error value and the properties taken from the
// handler, over a handler that answers from a table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrix/engine/EngineInterfaces.h"
#include "kestrix/engine/ItemTree.h"

using namespace NKestrix;

namespace {

// One item's answers: a filler per property; properties not listed answer
// VT_EMPTY.
using Filler = std::function<void(PROPVARIANT*)>;
using Item = std::map<PROPID, Filler>;

// Each call allocates a new BSTR that belongs to the receiver, who frees it with PropVariantClear.
// The filler keeps the pointer and not a copy of the text, so the text must outlive the table; the
// tests pass literals.
Filler Text(const wchar_t* text)
{
    return [text](PROPVARIANT* v) {
        v->vt = VT_BSTR;
        v->bstrVal = ::SysAllocString(text);
    };
}
// VARIANT_TRUE is -1, so the flag is mapped rather than stored as a plain 1.
Filler Bool(bool flag)
{
    return [flag](PROPVARIANT* v) {
        v->vt = VT_BOOL;
        v->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    };
}
// Answers as VT_UI4. UInt64 differs from it only in type and width, and the tests use the one
// where the tree expects the other to see whether it checks the type.
Filler UInt32(std::uint32_t number)
{
    return [number](PROPVARIANT* v) {
        v->vt = VT_UI4;
        v->ulVal = number;
    };
}
Filler UInt64(std::uint64_t number)
{
    return [number](PROPVARIANT* v) {
        v->vt = VT_UI8;
        v->uhVal.QuadPart = number;
    };
}
// Splits the 64-bit tick count into the two halves of a FILETIME: 0x01D0000000000001 gives a high
// part of 0x01D00000 and a low part of 1.
Filler Time(std::uint64_t ticks)
{
    return [ticks](PROPVARIANT* v) {
        v->vt = VT_FILETIME;
        v->filetime.dwLowDateTime = DWORD(ticks);
        v->filetime.dwHighDateTime = DWORD(ticks >> 32);
    };
}
// An empty filler is still an entry in the table, which keeps a property that fails apart from one
// that is not listed and answers VT_EMPTY with S_OK.
Filler Fails()
{
    return nullptr; // GetProperty answers E_FAIL
}

// There is no folder flag here, so the query for it answers VT_EMPTY and the tree has to take the
// item as a file.
Item File(const wchar_t* path) { return {{SevenZip::kpidPath, Text(path)}}; }
Item Folder(const wchar_t* path) { return {{SevenZip::kpidPath, Text(path)}, {SevenZip::kpidIsDir, Bool(true)}}; }

// A handler whose items are fixed at construction. Only the item count and the item properties
// carry data; Open and Close succeed without doing anything, and the remaining methods answer
// E_NOTIMPL.
class CTableArchive : public TUnknown<SevenZip::IInArchive> {
public:
    explicit CTableArchive(std::vector<Item> items) : items_(std::move(items)) {}

    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream*, const std::uint64_t*, SevenZip::IArchiveOpenCallback*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* count) override
    {
        *count = std::uint32_t(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) override
    {
        ::PropVariantInit(value);
        // An index beyond the table throws std::out_of_range, so a wrong index from the tree shows
        // up as a test failure instead of an empty answer.
        const Item& item = items_.at(index);
        const auto found = item.find(id);
        if (found == item.end())
            return S_OK;
        // The check must come before the call, because calling an empty std::function throws
        // std::bad_function_call.
        if (!found->second)
            return E_FAIL;
        found->second(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t*, std::uint32_t, std::int32_t,
                                      SevenZip::IArchiveExtractCallback*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumberOfProperties(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(std::uint32_t, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(std::uint32_t, BSTR*, PROPID*, VARTYPE*) override
    {
        return E_NOTIMPL;
    }

private:
    std::vector<Item> items_;
};

// Adds every item in order; the codes left in the last error, by item.
std::vector<DWORD> AddAll(CZipItemFolder& root, SevenZip::IInArchive* archive)
{
    std::uint32_t count = 0;
    archive->GetNumberOfItems(&count);
    std::vector<DWORD> codes;
    for (std::uint32_t i = 0; i < count; ++i) {
        ::SetLastError(12345);
        // The last error is preset to 12345 before each item, so a 0 in the list proves that
        // AddItem set it and did not merely leave it alone. Nothing may come between this call and
        // reading the code, as other calls can change the value.
        root.AddItem(archive, i);
        codes.push_back(::GetLastError());
    }
    return codes;
}

// Neither item is a folder, so x and y exist only because the file paths run through them. Folder
// names start with the root name, A.kob\x\y, while a file keeps its full item path, x\y\z.txt; the
// map keys are the last path component alone.
TEST(ItemTree, FoldersAreMadeOnTheWayAndNamedAfterTheRootWhileFilesKeepTheirItemPath)
{
    auto archive = MakeObject<CTableArchive>(std::vector<Item>{File(L"x\\y\\z.txt"), File(L"x\\w.txt")});
    CZipItemFolder root(L"A.kob");
    EXPECT_EQ(AddAll(root, archive.Get()), (std::vector<DWORD>{0, 0}));

    const auto x = root.FindFolder(L"x");
    const auto y = root.FindFolder(L"x\\y");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->name, L"A.kob\\x");
    EXPECT_EQ(y->name, L"A.kob\\x\\y");
    EXPECT_EQ(x->attributes & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_EQ(y->Files().count(L"z.txt"), 1u);
    EXPECT_EQ(y->Files().at(L"z.txt")->name, L"x\\y\\z.txt");
    EXPECT_EQ(y->Files().at(L"z.txt")->itemIndex, 0u);
    ASSERT_EQ(x->Files().count(L"w.txt"), 1u);
    EXPECT_EQ(x->Files().at(L"w.txt")->name, L"x\\w.txt");
    EXPECT_EQ(x->Files().at(L"w.txt")->itemIndex, 1u);
    // Both items share the one node for x; a second one would make this 2.
    EXPECT_EQ(root.Folders().size(), 1u);
    EXPECT_TRUE(root.Files().empty());

    // A root without a name gives folders their bare path.
    CZipItemFolder unnamed(L"");
    AddAll(unnamed, archive.Get());
    EXPECT_EQ(unnamed.FindFolder(L"x\\y")->name, L"x\\y");

    // Finding makes nothing, never answers a file and always leaves 0.
    ::SetLastError(5);
    // The path exists but names a file, so the answer is null while the last error is 0. A caller
    // has to test the pointer, as the code does not tell a miss from a hit.
    EXPECT_EQ(root.FindFolder(L"x\\w.txt"), nullptr);
    EXPECT_EQ(::GetLastError(), 0u);
    EXPECT_EQ(root.FindFolder(L"x\\q"), nullptr);
    // The one folder is y, so the failed search for q has left no node behind.
    EXPECT_EQ(x->Folders().size(), 1u);
}

// The file at index 0 creates x before the archive describes it. The folder item at index 1 must
// then fill that same node, keeping its file and adding its own index, attributes and time.
TEST(ItemTree, AFolderItemListedAfterItsFilesFillsTheFolderAlreadyMade)
{
    auto archive = MakeObject<CTableArchive>(std::vector<Item>{
        File(L"x\\w.txt"),
        {{SevenZip::kpidPath, Text(L"x")}, {SevenZip::kpidIsDir, Bool(true)}, {SevenZip::kpidAttrib, UInt32(0x11)},
         {SevenZip::kpidMTime, Time(0x01D0000000000001ull)}}});
    CZipItemFolder root(L"A.kob");
    const auto before = root.FindFolder(L"x");
    EXPECT_EQ(before, nullptr);
    AddAll(root, archive.Get());
    const auto x = root.FindFolder(L"x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->Files().size(), 1u);
    EXPECT_EQ(x->itemIndex, 1u);
    // 0x11 is the directory bit 0x10 plus the read-only bit 0x01, taken from the item as it
    // stands.
    EXPECT_EQ(x->attributes, 0x11u);
    EXPECT_EQ(x->modificationTime.dwHighDateTime, 0x01D00000u);

    ::SetLastError(7);
    // Adding the same folder item again returns the existing node with code 0, so a repeated
    // folder is not an error.
    const auto again = root.AddItem(archive.Get(), 1);
    EXPECT_EQ(again.get(), x.get());
    EXPECT_EQ(::GetLastError(), 0u);
}

// Items that cannot be placed leave a code and no node, and the items after them are still added.
// A file standing where a folder is needed gives ERROR_ALREADY_EXISTS; a path or folder flag that
// is unusable gives 0x8007000D, the HRESULT form of ERROR_INVALID_DATA.
TEST(ItemTree, CodesAndNamesOfTheAwkwardItems)
{
    auto archive = MakeObject<CTableArchive>(std::vector<Item>{
        File(L"Doc"),                                                     // 0
        File(L"doc"),                                                     // 1: another node
        File(L"a"),                                                       // 2
        File(L"a\\b"),                                                    // 3: runs through the file a
        {{SevenZip::kpidPath, UInt32(5)}},                                // 4: path of another type
        {{SevenZip::kpidPath, Fails()}},                                  // 5: path not available
        {{SevenZip::kpidPath, Text(L"c")}, {SevenZip::kpidIsDir, UInt32(1)}}, // 6: folder flag of another type
        File(L"q:what?.txt"),                                             // 7
        File(L"evil\x202Etxt.exe"),                                       // 8
        Folder(L"a\\sub"),                                                // 9: folder below the file a
        {{SevenZip::kpidPath, Text(L"Doc")}, {SevenZip::kpidSize, UInt64(99)}}, // 10: Doc again
    });
    CZipItemFolder root(L"A.kob");
    const std::vector<DWORD> codes = AddAll(root, archive.Get());
    const std::vector<DWORD> expected = {0, 0, 0, ERROR_ALREADY_EXISTS, 0x8007000D, 0x8007000D, 0x8007000D, 0, 0,
                                         ERROR_ALREADY_EXISTS, 0};
    EXPECT_EQ(codes, expected);

    // Six items succeed, but the last one is Doc again and reuses its key, so five names remain.
    EXPECT_EQ(root.Files().size(), 5u); // Doc, doc, a, the two renamed ones
    // Names are compared with case, unlike in the Windows file system, so Doc and doc stay two
    // nodes.
    EXPECT_NE(root.Files().at(L"Doc").get(), root.Files().at(L"doc").get());
    // For a repeated file path the later item wins: index 10 and size 99 replace what item 0 gave.
    EXPECT_EQ(root.Files().at(L"Doc")->itemIndex, 10u);
    EXPECT_EQ(root.Files().at(L"Doc")->size, 99u);
    EXPECT_EQ(root.Files().at(L"doc")->itemIndex, 1u);
    // Characters that Windows does not allow in a file name become underscores, so q:what?.txt is
    // filed under q_what_.txt.
    EXPECT_EQ(root.Files().count(L"q_what_.txt"), 1u);
    // U+202E turns the display direction around and could make the name look as if it ended in
    // another extension, so it is replaced as well.
    EXPECT_EQ(root.Files().count(L"evil_txt.exe"), 1u);
    EXPECT_TRUE(root.Folders().empty());
}

// The first item gives each property in an accepted type and the second gives the same kinds of
// property in other types or as a failure. A property of the wrong type must be left at its empty
// value without keeping the item out of the tree.
TEST(ItemTree, PropertiesAreTakenOnlyWithTheirOwnType)
{
    auto archive = MakeObject<CTableArchive>(std::vector<Item>{
        {{SevenZip::kpidPath, Text(L"all.bin")},
         {SevenZip::kpidSize, UInt32(70000)}, // a 32-bit size is taken too
         {SevenZip::kpidAttrib, UInt32(FILE_ATTRIBUTE_READONLY)},
         {10, Time(1)},
         {11, Time(2)},
         {SevenZip::kpidMTime, Time(3)},
         {SevenZip::kpidComment, Text(L"note")},
         {SevenZip::kpidEncrypted, Bool(true)},
         {SevenZip::kpidPackSize, UInt64(1234)},
         {19, UInt32(0xCAFEF00D)},
         {80, UInt32(2)},
         {36, UInt64(0x100000000ull)},
         {23, Text(L"FAT")}},
        {{SevenZip::kpidPath, Text(L"odd.bin")},
         {SevenZip::kpidSize, Text(L"12")},
         {SevenZip::kpidAttrib, UInt64(1)},
         {SevenZip::kpidMTime, UInt64(3)},
         {SevenZip::kpidComment, UInt32(1)},
         {SevenZip::kpidEncrypted, UInt32(1)},
         {SevenZip::kpidPackSize, UInt32(5)},
         {19, Fails()}},
    });
    CZipItemFolder root(L"");
    AddAll(root, archive.Get());
    const CZipItem& all = *root.Files().at(L"all.bin");
    EXPECT_EQ(all.size, 70000u);
    EXPECT_EQ(all.attributes, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(all.creationTime.dwLowDateTime, 1u);
    EXPECT_EQ(all.lastAccessTime.dwLowDateTime, 2u);
    EXPECT_EQ(all.modificationTime.dwLowDateTime, 3u);
    EXPECT_EQ(all.comment, L"note");
    EXPECT_EQ(all.flags, CZipItemInfo::kEncrypted);
    EXPECT_EQ(all.packedSize, 1234u);
    EXPECT_EQ(all.crc, 0xCAFEF00Du);
    EXPECT_EQ(all.volumeIndex, 2u);
    // The value is one more than 32 bits can hold, so cutting it down to 32 bits would give 0.
    EXPECT_EQ(all.offset, 0x100000000ull);
    EXPECT_EQ(all.hostSystem, L"FAT");

    const CZipItem& odd = *root.Files().at(L"odd.bin");
    EXPECT_EQ(odd.itemIndex, 1u);
    EXPECT_EQ(odd.size, 0u);
    EXPECT_EQ(odd.attributes, 0u);
    EXPECT_EQ(odd.modificationTime.dwLowDateTime, 0u);
    EXPECT_EQ(odd.comment, L"");
    EXPECT_EQ(odd.flags, 0u);
    // A 32-bit packed size is not accepted, although a 32-bit kpidSize is, as the first item
    // shows.
    EXPECT_EQ(odd.packedSize, 0u);
    EXPECT_EQ(odd.crc, 0u);

    // Read again from an item that is not encrypted: the flag is cleared.
    CZipItem copy = all;
    // Item 1 answers the encrypted flag and the comment in the wrong type. The flag is worked out
    // anew and drops to 0, while the comment from the first read stays. Reading into a used node
    // therefore does not reset every field.
    copy.ReadProperties(archive.Get(), 1);
    EXPECT_EQ(copy.flags, 0u);
    EXPECT_EQ(copy.comment, L"note");
}

} // namespace
