// Item path cleaning and the suspicious-content checks.

#include "kestrix/frontend/ItemNameChecks.h"
#include "common/SevenZipInterfaces.h"
#include "ScratchProductKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Makes names printable in failure messages. Each character outside ASCII becomes one question
// mark, so a right-to-left mark cannot turn the output around and the length stays the same.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Every hostile name stays strictly below the output folder, whatever Windows
// would make of it, and the cleaned path carries none of the dangerous parts.
TEST(SanitizeItemPath, HostileNamesStayInsideTheOutputFolder)
{
    const std::wstring output = L"C:\\out\\job";
    // A part made of dots and blanks has each character turned into an underscore, except that a
    // single dot is dropped. Blanks before a separator go first, so ".. \" gives two underscores,
    // but a final ".. " gives three. Dots beside other characters stay, as in "C_..". A device
    // name gets an underscore in front even with an extension or a blank after it, while
    // console.txt merely begins like one and is kept.
    const struct {
        std::wstring item;
        std::wstring cleaned;
    } cases[] = {
        {L"..\\x", L"__\\x"},
        {L".. \\..\\x", L"__\\__\\x"},
        {L"../../Windows/x.dll", L"__\\__\\Windows\\x.dll"},
        {L".. \\.. \\Windows\\x.dll", L"__\\__\\Windows\\x.dll"},
        {L"a\\..", L"a\\__"},
        {L"a\\...", L"a\\___"},
        {L"a\\.. ", L"a\\___"},
        {L"a\\. .\\b", L"a\\___\\b"},
        {L".\\a\\.\\b", L"a\\b"},
        {L"..", L"__"},
        {L"C:\\x", L"C_\\x"},
        {L"C:x", L"C_x"},
        {L"C:..\\x", L"C_..\\x"},
        {L"\\x", L"x"},
        {L"\\\\srv\\s\\x", L"srv\\s\\x"},
        {L"\\\\?\\C:\\x", L"_\\C_\\x"},
        {L"\\\\.\\C:\\x", L"C_\\x"},
        {L"x:stream", L"x_stream"},
        {L"a\\x.txt:Zone.Identifier:$DATA", L"a\\x.txt_Zone.Identifier_$DATA"},
        {L"CON", L"_CON"},
        {L"nul.txt", L"_nul.txt"},
        {L"a\\Com1.log", L"a\\_Com1.log"},
        {L"lpt9", L"_lpt9"},
        {L"aux .c", L"_aux .c"},
        {L"console.txt", L"console.txt"},
        {L"rev\x202E" L"txt.exe", L"rev_txt.exe"},
        {L"a<b>c|d?e*f\"g", L"a_b_c_d_e_f_g"},
    };
    for (const auto& item : cases) {
        // A copy, because the cleaning works in place and the original name is needed again for
        // the message and the next call.
        std::wstring path = item.item;
        SanitizeItemPath(path);
        EXPECT_EQ(item.cleaned, path) << Narrow(item.item);
        // The target is resolved from the raw name, not the cleaned one, so this checks that
        // ResolveItemTarget does its own cleaning.
        std::wstring target;
        EXPECT_TRUE(ResolveItemTarget(output, item.item, target)) << Narrow(item.item) << " -> " << Narrow(target);
    }

    // A 300-character item path stays one relative path below the folder.
    std::wstring longPath;
    // Each round adds 12 characters, so 25 rounds give 300, more than MAX_PATH even before the
    // output folder is added.
    for (int i = 0; i < 25; ++i)
        longPath += L"..\\abcdefgh\\";
    std::wstring target;
    EXPECT_TRUE(ResolveItemTarget(output, longPath, target));
    // Position 0 means the target starts with the output folder, and that the first ".." became a
    // folder named "__" instead of a step upwards.
    EXPECT_EQ(0u, target.find(L"C:\\out\\job\\__\\abcdefgh\\"));

    // Nothing left to write is refused rather than naming the folder itself.
    for (const wchar_t* empty : {L"", L".", L"\\", L"./.", L" \\ "})
        EXPECT_FALSE(ResolveItemTarget(output, empty, target)) << Narrow(empty);
}

TEST(SanitizeItemPath, OrdinaryPathsKeepTheirShape)
{
    // "a/../b" is not shortened to "b": the middle part is renamed, so the depth stays the same.
    // Blanks on both sides of a separator are dropped, and so is a closing separator. Dots inside
    // or in front of a longer name are left alone.
    const struct {
        std::wstring item;
        std::wstring cleaned;
    } cases[] = {
        {L"a/../b", L"a\\__\\b"},
        {L"docs/readme.txt", L"docs\\readme.txt"},
        {L"a /b/ c", L"a\\b\\c"},
        {L"dir\\", L"dir"},
        {L"x..y\\a.b.c", L"x..y\\a.b.c"},
        {L"...hidden", L"...hidden"},
        // Form D Hangul comes out in form C.
        {L"\x1112\x1161\x11AB.txt", L"\xD55C.txt"},
    };
    for (const auto& item : cases) {
        std::wstring path = item.item;
        SanitizeItemPath(path);
        EXPECT_EQ(item.cleaned, path) << Narrow(item.item);
    }
}

TEST(ItemNameChecks, DisguisedDoubleExtensions)
{
    // Only the last part of the path counts, and its last extension must be a program type. A
    // document type has to stand before it, after a dot or a comma, in any case. So report.zip.exe
    // passes, and so does report.pdf.exe.txt, which ends as plain text.
    const struct {
        const wchar_t* path;
        bool disguised;
    } cases[] = {
        {L"report.pdf.exe", true},     {L"report.PDF.EXE", true},   {L"report,pdf.exe", true},
        {L"dir\\invoice.docx.scr", true}, {L"a.txt.cmd", true},     {L"setup.exe", false},
        {L"report.pdf", false},        {L"report.zip.exe", false},  {L"report.pdf.exe\\readme", false},
        {L"report.pdf.exe.txt", false}, {L"noextension", false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.disguised, HasDisguisedDoubleExtension(item.path)) << Narrow(item.path);
}

TEST(ItemNameChecks, BlankRuns)
{
    // Four equal blanks are still accepted; the fifth makes it a run.
    EXPECT_FALSE(HasAbnormalBlankPattern(L"a    b.exe"));
    EXPECT_TRUE(HasAbnormalBlankPattern(L"a     b.exe"));
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_TRUE(HasAbnormalBlankPattern(L"a\x00A0\x00A0\x00A0\x00A0\x00A0" L"b.exe"));
    EXPECT_TRUE(HasAbnormalBlankPattern(L"\x3000\x3000\x3000\x3000\x3000"));
    EXPECT_FALSE(HasAbnormalBlankPattern(L"a\x00A0\x00A0 \x00A0\x00A0.exe"));  // mixed blanks are no run
    // Here the caller names the character to count, and the same limit of five applies.
    EXPECT_TRUE(ContainsBlankRun(L"x\x200B\x200B\x200B\x200B\x200B", 0x200B));
    EXPECT_FALSE(ContainsBlankRun(L"x\x200B\x200B\x200B\x200B", 0x200B));
}

TEST(ItemNameChecks, SuspiciousItemScan)
{
    const std::vector<std::wstring> items = {L"docs/readme.txt", L"report.pdf.exe", L"a     b.doc",
                                             L"tools/Run.BAT"};
    // Stands in for an archive: false means that the item has no text path.
    auto reader = [&](std::uint32_t index, std::wstring& path) {
        if (index >= items.size())
            return false;
        path = items[index];
        return true;
    };
    // Bit 1 of the flags turns on the double-extension check and bit 2 the blank-run check; the
    // list applies with either setting. The results are 1 for a listed extension, 2 for a double
    // extension, 3 for a blank run and 0 for none. The scan stops at the first hit in item order,
    // so with flags 3 readme.txt wins over report.pdf.exe. List matches ignore case and the
    // extension comes back in lower case. Without a hit it is that of the last item, here .bat.
    const struct {
        unsigned flags;
        const wchar_t* list;
        int finding;
        const wchar_t* extension;
    } cases[] = {
        {0, L"|.bat|.scr|", 1, L".bat"},
        {1, L"|.bat|.scr|", 2, L".exe"},
        {2, L"|.bat|.scr|", 3, L".doc"},
        {3, L"|.TXT|", 1, L".txt"},
        {0, L"|.scr|", 0, L".bat"},
    };
    for (const auto& item : cases) {
        std::wstring extension;
        EXPECT_EQ(item.finding, FindSuspiciousItem(reader, 4, extension, item.list, item.flags)) << item.flags;
        EXPECT_EQ(item.extension, extension) << item.flags;
    }

    // Items without a text path are passed over.
    std::wstring extension;
    auto noText = [](std::uint32_t, std::wstring&) { return false; };
    EXPECT_EQ(0, FindSuspiciousItem(noText, 3, extension, L"|.bat|", 3));
}

TEST(ItemNameChecks, SuspiciousScanReadsTheConfigSwitches)
{
    KestrixTest::ScratchProductKey key;
    const std::vector<std::wstring> items = {L"report.pdf.exe", L"x.jse", L"a     b.doc"};
    // There is no range check, so the count passed to the scan must not exceed the number of
    // items.
    auto reader = [&](std::uint32_t index, std::wstring& path) {
        path = items[index];
        return true;
    };
    std::wstring extension;
    // Both switches absent: only the default warning list applies.
    EXPECT_EQ(1, FindSuspiciousItem(reader, 3, extension));
    EXPECT_EQ(L".jse", extension);

    // With the switch on, the first item is reported before the scan gets to x.jse.
    key.WriteDword(L"Config", L"SuspicionWarningDoubleExt", 1);
    EXPECT_EQ(2, FindSuspiciousItem(reader, 3, extension));

    // Turned off again, or the first item would still give 2. The written list replaces the
    // default one, so x.jse no longer matches and the scan reaches the blank run in the third
    // item.
    key.WriteDword(L"Config", L"SuspicionWarningDoubleExt", 0);
    key.WriteDword(L"Config", L"SuspicionWarningPattern", 1);
    key.WriteText(L"Config", L"WarningExtensions", L"|.cmd|", REG_EXPAND_SZ);
    EXPECT_EQ(3, FindSuspiciousItem(reader, 3, extension));
    EXPECT_EQ(L".doc", extension);
}

// An opened archive as the 7-Zip library hands it out: item paths come as
// BSTR properties, and some items carry none or a number instead.
class PathArchive : public SevenZip::IInArchive {
public:
    // Takes over the strings inside the values, and the destructor frees them. Copying a VARIANT
    // copies just the pointer, so the caller must not clear its own, and the archive itself must
    // not be copied.
    explicit PathArchive(std::vector<VARIANT> paths) : paths_(std::move(paths)) {}
    ~PathArchive()
    {
        for (VARIANT& value : paths_)
            ::VariantClear(&value);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is fixed because the tests keep the archive on the stack; Release must never
    // delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream*, const std::uint64_t*, SevenZip::IArchiveOpenCallback*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* count) override
    {
        *count = static_cast<std::uint32_t>(paths_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) override
    {
        if (index >= paths_.size() || id != SevenZip::kpidPath)
            return E_INVALIDARG;
        ::PropVariantInit(value);
        // VariantCopy allocates a new string, so the receiver can clear its value without touching
        // the stored one. It clears the target first, which is why the target is initialised
        // above. The cast works because both structures share their layout for these types.
        return ::VariantCopy(reinterpret_cast<VARIANT*>(value), &paths_[index]);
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
    std::vector<VARIANT> paths_;
};

// The string allocated here is freed by the PathArchive that receives the value.
VARIANT Text(const wchar_t* text)
{
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = ::SysAllocString(text);
    return value;
}

// Gives an item whose path property is there but is not text.
VARIANT Number(LONG number)
{
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

TEST(ItemNameChecks, SuspiciousScanOverAnOpenedArchive)
{
    KestrixTest::ScratchProductKey key;
    key.WriteDword(L"Config", L"SuspicionWarningDoubleExt", 1);
    std::wstring extension;

    // Both reads succeed but give numbers, which the scan passes over just like items without a
    // path.
    PathArchive noText({Number(1), Number(2)});
    EXPECT_EQ(0, FindSuspiciousItem(&noText, 2, extension));
    // The cast selects the archive overload. A null archive counts as nothing found.
    EXPECT_EQ(0, FindSuspiciousItem(static_cast<SevenZip::IInArchive*>(nullptr), 2, extension));

    // The number is skipped and the text file is harmless, so the third item is the first hit. It
    // gives 2 before x.bat is reached, and the leading "../" does not hide its name.
    PathArchive mixed({Number(1), Text(L"docs/readme.txt"), Text(L"../invoice.pdf.exe"), Text(L"x.bat")});
    EXPECT_EQ(2, FindSuspiciousItem(&mixed, 4, extension));
    EXPECT_EQ(L".exe", extension);
    // Items past the count given are not looked at.
    EXPECT_EQ(0, FindSuspiciousItem(&mixed, 2, extension));
}

} // namespace
