// Format descriptions and the built-in format library.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/Unknown.h"
#include "kestrix/engine/tests/support/KobWriter.h"

using namespace NKestrix;

namespace {

// A library answering from a table of (format, property) -> value makers.
class CTableLibrary : public IArchiveLibrary {
public:
    using Maker = std::function<HRESULT(PROPVARIANT*)>;

    // The tests with this class read descriptions only, so no handler is ever created through it.
    HRESULT CreateObject(const GUID*, const GUID*, void**) override { return E_NOTIMPL; }
    // The count is written even when countResult is a failure. A list builder that ignored the
    // result would therefore still find formats to load, and the test would notice.
    HRESULT GetNumberOfFormats(std::uint32_t* count) override
    {
        *count = formats;
        return countResult;
    }
    // The value is initialised before the maker runs, so a maker that only returns a result leaves
    // VT_EMPTY behind and not stale data.
    HRESULT GetHandlerProperty2(std::uint32_t index, PROPID id, PROPVARIANT* value) override
    {
        ::PropVariantInit(value);
        const auto found = table.find({index, id});
        return found == table.end() ? S_OK : found->second(value); // absent: VT_EMPTY
    }

    // A complete, valid format.
    void AddFormat(std::uint32_t index, const wchar_t* name, const wchar_t* extension, unsigned char classByte)
    {
        // The count is the highest index plus one, so formats may be added in any order; an index
        // left out in between still counts as a format, one with only empty properties.
        formats = std::max(formats, index + 1);
        table[{index, NHandlerPropID::kName}] = Text(name);
        GUID id = SevenZip::HandlerClassId(classByte);
        // The class id travels as a BSTR holding the 16 raw bytes of the GUID. It is allocated by
        // byte length because those bytes may contain zeros, at which a text copy would stop. The
        // id is captured by value, since the local variable is gone when the maker runs.
        table[{index, NHandlerPropID::kClassID}] = [id](PROPVARIANT* v) {
            v->vt = VT_BSTR;
            v->bstrVal = ::SysAllocStringByteLen(reinterpret_cast<const char*>(&id), 16);
            return S_OK;
        };
        table[{index, NHandlerPropID::kExtension}] = Text(extension);
        table[{index, NHandlerPropID::kUpdate}] = [](PROPVARIANT* v) {
            v->vt = VT_BOOL;
            v->boolVal = VARIANT_TRUE;
            return S_OK;
        };
        table[{index, NHandlerPropID::kSignatureOffset}] = Number(0);
        table[{index, NHandlerPropID::kFlags}] = Number(0x10);
    }

    // Only the pointer is captured, so the text must outlive the library. The callers pass string
    // literals.
    static Maker Text(const wchar_t* text)
    {
        return [text](PROPVARIANT* v) {
            v->vt = VT_BSTR;
            v->bstrVal = ::SysAllocString(text);
            return S_OK;
        };
    }
    // Gives a VT_UI4. Besides the real numeric properties, it provides the wrong type for those
    // that should be a string or a boolean.
    static Maker Number(ULONG number)
    {
        return [number](PROPVARIANT* v) {
            v->vt = VT_UI4;
            v->ulVal = number;
            return S_OK;
        };
    }
    static Maker Fails(HRESULT result)
    {
        return [result](PROPVARIANT*) { return result; };
    }

    std::uint32_t formats = 0;
    HRESULT countResult = S_OK;
    // The key is format index and property. Assigning to an existing key replaces its maker, which
    // is how the tests spoil one property of an otherwise valid format.
    std::map<std::pair<std::uint32_t, PROPID>, Maker> table;
};

using Extensions = std::vector<std::wstring>;

} // namespace

// "zip  zipx" splits into "zip", an empty word and "zipx", and reading ends at the empty one, so
// .zipx is lost. For the same reason a leading space gives no extension at all, while a trailing
// one does no harm. A dot is added only where the word has none, so ".tar" does not become
// "..tar".
TEST(FormatRegistry, ExtensionTextIsCutAtSpacesUpToTheFirstEmptyWord)
{
    const struct {
        const wchar_t* text;
        Extensions expected;
    } cases[] = {
        {L"zip zipx", {L".zip", L".zipx"}},
        {L"zip  zipx", {L".zip"}},
        {L" zip", {}},
        {L"", {}},
        {L".tar tgz", {L".tar", L".tgz"}},
        {L"gz ", {L".gz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ParseExtensionList(c.text), c.expected);
    }
}

TEST(FormatRegistry, SevenZipDescriptionLoadsItsPropertiesAndRejectsWrongTypes)
{
    CTableLibrary library;
    library.AddFormat(0, L"zip", L"zip zipx", 0x01);
    C7zFormatInfo info;
    ASSERT_EQ(info.Load(library, 0), S_OK);
    EXPECT_EQ(info.name, L"zip");
    EXPECT_EQ(info.classId, SevenZip::HandlerClassId(0x01));
    EXPECT_EQ(info.extensions, (Extensions{L".zip", L".zipx"}));
    EXPECT_EQ(info.GetDefaultExtension(), L".zip");
    EXPECT_TRUE(info.CanUpdate());
    EXPECT_EQ(info.flags, 0x10u);
    EXPECT_EQ(info.GetLibraryKind(), kLibrary7z);

    using P = PROPID;
    // Each case spoils one property. A wrong type gives 0x8007000D, the HRESULT of
    // ERROR_INVALID_DATA, while an error from the library itself passes through unchanged. The two
    // extension properties are forgiven either way. Update may be empty but not of another type;
    // the signature offset may not even be empty.
    const struct {
        P property;
        CTableLibrary::Maker value;
        HRESULT expected;
    } cases[] = {
        {NHandlerPropID::kName, CTableLibrary::Number(1), HRESULT(0x8007000D)},
        {NHandlerPropID::kName, CTableLibrary::Fails(E_ABORT), E_ABORT},
        {NHandlerPropID::kClassID, CTableLibrary::Text(L"short"), HRESULT(0x8007000D)},
        {NHandlerPropID::kExtension, CTableLibrary::Fails(E_FAIL), S_OK}, // optional
        {NHandlerPropID::kAddExtension, CTableLibrary::Number(3), S_OK},  // optional
        {NHandlerPropID::kUpdate, CTableLibrary::Number(1), HRESULT(0x8007000D)},
        {NHandlerPropID::kUpdate, [](PROPVARIANT*) { return S_OK; }, S_OK}, // empty: cannot update
        {NHandlerPropID::kSignatureOffset, [](PROPVARIANT*) { return S_OK; }, HRESULT(0x8007000D)},
        {NHandlerPropID::kFlags, CTableLibrary::Text(L"x"), HRESULT(0x8007000D)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        CTableLibrary broken;
        broken.AddFormat(0, L"zip", L"zip", 0x01);
        broken.table[{0, c.property}] = c.value;
        // A new description for each case, so nothing loaded by an earlier one can hide a failure.
        C7zFormatInfo loaded;
        EXPECT_EQ(loaded.Load(broken, 0), c.expected);
    }

    // A class id may also come as a VT_CLSID.
    static GUID id = SevenZip::HandlerClassId(0x07);
    // This lambda captures nothing and can use id only because it is static.
    library.table[{0, NHandlerPropID::kClassID}] = [](PROPVARIANT* v) {
        v->vt = VT_CLSID;
        // PropVariantClear releases a VT_CLSID with CoTaskMemFree, so the memory has to come from
        // the matching allocator and not from new.
        v->puuid = static_cast<CLSID*>(::CoTaskMemAlloc(sizeof(CLSID)));
        *v->puuid = id;
        return S_OK;
    };
    library.table[{0, NHandlerPropID::kUpdate}] = [](PROPVARIANT*) { return S_OK; };
    C7zFormatInfo clsid;
    ASSERT_EQ(clsid.Load(library, 0), S_OK);
    EXPECT_EQ(clsid.classId, id);
    EXPECT_FALSE(clsid.CanUpdate());
}

// Index 2 has a text where its flags should be a number and is left out without ending the list.
// "Iso" (index 0) and "ISO" (index 4) both move behind the others, so case does not matter, and
// they keep their order among themselves: zip, 7z, Iso, ISO.
TEST(FormatRegistry, SevenZipListKeepsIndexOrderWithIsoLastAndLeavesOutBrokenFormats)
{
    CTableLibrary library;
    library.AddFormat(0, L"Iso", L"iso img", 0xE7);
    library.AddFormat(1, L"zip", L"zip", 0x01);
    library.AddFormat(2, L"broken", L"b", 0x02);
    library.table[{2, NHandlerPropID::kFlags}] = CTableLibrary::Text(L"no");
    library.AddFormat(3, L"7z", L"7z", 0x07);
    library.AddFormat(4, L"ISO", L"iso", 0xE8);

    std::vector<std::wstring> names;
    for (const auto& info : Build7zFormatList(library))
        names.push_back(info.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"zip", L"7z", L"Iso", L"ISO"}));

    // The five formats are still in the table and the count is still written; the failing result
    // alone must make the list empty.
    library.countResult = E_NOINTERFACE;
    EXPECT_TRUE(Build7zFormatList(library).empty());
}

// Descriptions are looked up by index, and the same index must name the same reader in the list
// and in the library. The order KOB, MKT, TAR is therefore fixed here; other tests take TAR from
// position 2.
TEST(FormatRegistry, BuiltInLibraryDescribesAndCreatesItsThreeReaders)
{
    const auto& list = GetMektoFormatList();
    ASSERT_EQ(list.size(), 3u);
    const struct {
        const wchar_t* name;
        GUID classId;
        const wchar_t* extension;
    } expected[] = {
        {L"KOB", CLSID_KobHandler, L".kob"},
        {L"MKT", CLSID_MktHandler, L".mkt"},
        {L"TAR", SevenZip::HandlerClassId(0xEE), L".tar"},
    };
    CMektoLibrary& library = CMektoLibrary::GetInstance();
    for (std::uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const CMektoFormatInfo& info = list.at(index);
        EXPECT_EQ(info.formatIndex, index);
        EXPECT_EQ(info.name, expected[index].name);
        EXPECT_EQ(info.classId, expected[index].classId);
        EXPECT_EQ(info.GetDefaultExtension(), expected[index].extension);
        EXPECT_EQ(info.GetLibraryKind(), kLibraryMekto);
        EXPECT_FALSE(info.CanUpdate());

        TComPtr<SevenZip::IInArchive> archive;
        ASSERT_EQ(library.CreateObject(&info.classId, &SevenZip::IID_IInArchive, reinterpret_cast<void**>(archive.Out())),
                  S_OK);
        EXPECT_TRUE(archive);
    }
    // The TComPtr of each round has released its handler by now. A count above zero would mean
    // that CreateObject handed out a reference too many.
    EXPECT_EQ(LiveObjectCount(), 0);

    // Starts as a non-null value so that the check below can tell whether the failing call really
    // cleared the output pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(library.CreateObject(&CLSID_KobHandler, &IID_IUnknown, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    const GUID zip = SevenZip::HandlerClassId(0x01);
    // A class id the library does not have gives E_NOTIMPL, a known class with an interface it
    // does not offer gives E_NOINTERFACE; callers can tell the two apart.
    EXPECT_EQ(library.CreateObject(&zip, &SevenZip::IID_IInArchive, &object), E_NOTIMPL);

    PROPVARIANT value;
    ::PropVariantInit(&value);
    // 0x80070032 is the HRESULT of ERROR_NOT_SUPPORTED. The built-in library has no answer for the
    // update property, which agrees with CanUpdate() being false for its formats above.
    EXPECT_EQ(library.GetHandlerProperty2(0, NHandlerPropID::kUpdate, &value), HRESULT(0x80070032));
    // The valid indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(library.GetHandlerProperty2(3, NHandlerPropID::kName, &value), E_INVALIDARG);
    EXPECT_EQ(library.GetNumberOfFormats(nullptr), E_INVALIDARG);
}

TEST(FormatRegistry, SevenZipLibraryListsItsFormatsAndCreatesTheirHandlers)
{
    const std::vector<C7zFormatInfo>* list = nullptr;
    ASSERT_NO_THROW(list = &Get7zFormatList());
    ASSERT_FALSE(list->empty());
    const C7zFormatInfo* zip = nullptr;
    const C7zFormatInfo* tar = nullptr;
    // Once an ISO handler has been seen, each later format must be one too. This checks the order
    // without depending on which formats the library contains.
    bool isoSeen = false;
    for (const auto& info : *list) {
        const bool iso = ::CompareStringOrdinal(info.name.c_str(), -1, L"iso", -1, TRUE) == CSTR_EQUAL;
        EXPECT_TRUE(iso || !isoSeen) << "a format after an ISO handler: " << testing::PrintToString(info.name);
        isoSeen = isoSeen || iso;
        if (info.name == L"zip")
            zip = &info;
        if (::CompareStringOrdinal(info.name.c_str(), -1, L"tar", -1, TRUE) == CSTR_EQUAL)
            tar = &info;
    }
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->classId, SevenZip::CLSID_ZipHandler);
    EXPECT_EQ(zip->GetDefaultExtension(), L".zip");
    // The built-in TAR reader answers to the class id of the library's own TAR handler.
    ASSERT_NE(tar, nullptr);
    EXPECT_EQ(tar->classId, CLSID_TarHandler);

    // One format of each library goes through the same function, which has to pick the right
    // library by itself. The casts are needed because the list must have a single element type,
    // the common base.
    for (const CFormatInfo* format : {static_cast<const CFormatInfo*>(zip),
                                      static_cast<const CFormatInfo*>(&GetMektoFormatList().at(2))}) {
        TComPtr<SevenZip::IInArchive> archive;
        EXPECT_EQ(CreateInArchiveForFormat(format, archive.Out()), S_OK);
        EXPECT_TRUE(archive);
    }
    SevenZip::IInArchive* none = nullptr;
    EXPECT_EQ(CreateInArchiveForFormat(nullptr, &none), E_INVALIDARG);
}

// Two different failures: a file that does not load, and a module that loads but lacks the
// functions. In the second case each call has to answer E_NOINTERFACE and must not call through a
// null function pointer.
TEST(FormatRegistry, LibraryWithoutTheExportsAnswersNoInterface)
{
    C7zLibrary missing;
    EXPECT_FALSE(missing.Load(L"Z:\\no\\such\\folder\\7za.dll"));
    EXPECT_FALSE(missing.IsLoaded());

    C7zLibrary other; // a module that loads but has none of the exports
    ASSERT_TRUE(other.Load(L"version.dll"));
    // Finding a function that version.dll does export proves that the module is loaded, so the
    // errors below come from the absent exports alone.
    EXPECT_NE(other.GetProcAddress(L"GetFileVersionInfoW"), nullptr);
    std::uint32_t count = 0;
    EXPECT_EQ(other.GetNumberOfFormats(&count), E_NOINTERFACE);
    PROPVARIANT value;
    ::PropVariantInit(&value);
    EXPECT_EQ(other.GetHandlerProperty2(0, NHandlerPropID::kName, &value), E_NOINTERFACE);
    void* object = nullptr;
    EXPECT_EQ(other.CreateObject(&SevenZip::CLSID_ZipHandler, &SevenZip::IID_IInArchive, &object), E_NOINTERFACE);
    EXPECT_TRUE(Build7zFormatList(other).empty());
}

namespace {

std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-formats\\" + name;
}

} // namespace

// The library's single-stream formats take their one item's name from the
// archive's; every other format, and a built-in reader of the same number,
// names its items itself.
TEST(FormatRegistry, SingleStreamFormatsAreKnownByTheLibrarysFormatNumbers)
{
    // The numbers are the byte that HandlerClassId puts into the class id. Each is tried with a
    // library description and a built-in one carrying the same id, and the built-in one must
    // always give false: the id alone does not decide, the kind of library counts as well.
    const struct {
        unsigned char number;
        bool single;
    } cases[] = {
        {0xEF, true},  {0x02, true},  {0x0C, true},  {0x0A, true}, {0x0B, true}, {0x05, true},
        {0x0E, true},  {0x01, false}, {0x07, false}, {0xEE, false}, {0xEA, false},
    };
    for (const auto& c : cases) {
        C7zFormatInfo library;
        library.classId = SevenZip::HandlerClassId(c.number);
        EXPECT_EQ(IsSingleStreamFormat(&library), c.single) << int(c.number);
        CMektoFormatInfo builtIn;
        builtIn.classId = library.classId;
        EXPECT_FALSE(IsSingleStreamFormat(&builtIn)) << int(c.number);
    }
    EXPECT_FALSE(IsSingleStreamFormat(nullptr));
}

// The KOB file is written by the test, the others are fixtures. Both the name and the library kind
// are compared, because a TAR found by the wrong library could still have a matching name.
TEST(FormatSearch, FindsBuiltInReadersFirstThenTheSevenZipLibrary)
{
    EngineTest::TempFolder folder(L"format-search");
    EngineTest::KobArchiveLayout layout;
    EngineTest::KobFileLayout file;
    file.path = "k.txt";
    file.blocks.push_back({NKobFormat::kMethodStore, EngineTest::TextBytes(100)});
    layout.files.push_back(file);
    const std::wstring kob = folder.Write(L"a.kob", EngineTest::KobArchive(layout));

    const struct {
        std::wstring path;
        const wchar_t* name;
        std::uint32_t kind;
    } cases[] = {
        {kob, L"KOB", kLibraryMekto},
        // The library also reads TAR; the built-in reader comes first.
        {Fixture(L"sample.tar"), L"TAR", kLibraryMekto},
        {Fixture(L"sample.zip"), L"zip", kLibrary7z},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        HRESULT code = E_FAIL;
        const CFormatInfo* format = FindArchiveFormat(c.path.c_str(), nullptr, &code);
        EXPECT_EQ(code, S_OK);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->name, c.name);
        EXPECT_EQ(format->GetLibraryKind(), c.kind);

        TComPtr<SevenZip::IInArchive> archive;
        ASSERT_EQ(CreateInArchiveForFormat(format, archive.Out()), S_OK);
        EXPECT_TRUE(archive);
    }

    HRESULT code = E_FAIL;
    EXPECT_EQ(FindArchiveFormat(Fixture(L"plain.txt").c_str(), nullptr, &code), nullptr);
    // S_FALSE with a null format means that the file was read and no reader knew it. A caller must
    // handle this apart from a real error, as S_FALSE passes a SUCCEEDED test.
    EXPECT_EQ(code, S_FALSE);
    // A file that cannot be opened stops the search with an error.
    EXPECT_EQ(FindArchiveFormat(folder.Path(L"missing.zip").c_str(), nullptr, &code), nullptr);
    EXPECT_TRUE(FAILED(code));
}

namespace {

// Answers every password request with the given result; lives on the stack.
class CAnsweringPasswords : public ICryptoGetTextPasswordOfItem {
public:
    explicit CAnsweringPasswords(HRESULT answer, const wchar_t* password = L"secret")
        : answer_(answer), password_(password)
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        *object = id == IID_IUnknown ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // AddRef and Release return fixed numbers and never delete, because the object belongs to the
    // test's stack frame. QueryInterface can hand out the pointer without counting for the same
    // reason. The object must outlive the search that uses it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Forwards to the per-item question, so both ways of asking are counted in requests and get
    // the same answer.
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        return CryptoGetTextPasswordOfItem(L"", password);
    }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t*, BSTR* password) override
    {
        // Counted before answering, so refused questions are included. On a failing answer the
        // password is set to null, and a caller has no string to free.
        ++requests;
        *password = SUCCEEDED(answer_) ? ::SysAllocString(password_) : nullptr;
        return answer_;
    }
    HRESULT STDMETHODCALLTYPE SetPasswordWrong() override { return S_OK; }
    int requests = 0;

private:
    HRESULT answer_;
    // Holds the pointer only, so the text must live as long as this object; the tests pass
    // literals.
    const wchar_t* password_;
};

} // namespace

TEST(FormatSearch, CancelledPasswordRequestStopsTheSearchWithThatError)
{
    const std::wstring locked = Fixture(L"locked.7z");
    CAnsweringPasswords cancel(HRESULT(0x800704C7));
    // Starts as S_OK so that the expected error can only come from the search.
    HRESULT code = S_OK;
    EXPECT_EQ(FindArchiveFormat(locked.c_str(), &cancel, &code), nullptr);
    EXPECT_EQ(code, HRESULT(0x800704C7));
    // At least one question proves that the search ended because of the cancel. The exact number
    // is left open, since it depends on how often readers ask.
    EXPECT_GE(cancel.requests, 1);

    // The same file opens with the default password, which shows that the null result above was
    // due to the cancel and not to the archive.
    CAnsweringPasswords answer(S_OK);
    const CFormatInfo* format = FindArchiveFormat(locked.c_str(), &answer, &code);
    EXPECT_EQ(code, S_OK);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->name, L"7z");
}

// A reader that knew the file and refused it says why, and no later reader
// gets the file: a wrong password for encrypted headers, a cancelled password
// question. A TAR whose headers break off after its first entry stays the
// built-in reader's, which reports the damage.
TEST(FormatSearch, RefusalsOfAReaderThatKnewTheFileEndTheSearchWithTheirReason)
{
    CAnsweringPasswords wrong(S_OK, L"not the password");
    CAnsweringPasswords cancel(HRESULT(0x800704C7));
    struct Case {
        const wchar_t* file;
        ICryptoGetTextPasswordOfItem* passwords;
        HRESULT expected;
    };
    const Case cases[] = {
        {L"locked.7z", &wrong, kArchiveWrongPassword},
        {L"locked.7z", &cancel, kCancelled},
    };
    for (const Case& c : cases) {
        // Reset for each case, so an error left by the previous one can't pass for this one's
        // result.
        HRESULT code = S_OK;
        EXPECT_EQ(FindArchiveFormat(Fixture(c.file).c_str(), c.passwords, &code), nullptr) << c.file;
        EXPECT_EQ(code, c.expected) << c.file;
    }

    // A KOB whose records break off or make no sense is a damaged KOB, not a
    // file for the next reader.
    using EngineTest::Bytes;
    EngineTest::KobArchiveLayout layout;
    EngineTest::KobFileLayout file;
    file.path = "a.txt";
    file.blocks.push_back({NKobFormat::kMethodStore, EngineTest::TextBytes(300)});
    layout.files.push_back(file);
    const Bytes whole = EngineTest::KobArchive(layout);
    EngineTest::TempFolder folder(L"damaged-kob");
    // The header (14 bytes) and its end marker, then the file record.
    const std::size_t record = NKobFormat::kArchiveHeaderSize + 4;
    Bytes garbled = whole;
    // XOR with a non-zero value always changes the byte, whatever it was. It is the first byte of
    // the file record, so the header in front stays intact and the KOB reader still knows the file
    // as its own.
    garbled[record] ^= 0x55;
    const struct {
        const wchar_t* name;
        Bytes bytes;
        // The cut file ends 6 bytes into the file record: 14 + 4 + 6 = 24 bytes. It has a whole
        // header but an unfinished record, which must be reported as an unexpected end and not as
        // damaged headers.
        HRESULT expected;
    } kobs[] = {
        {L"cut.kob", Bytes(whole.begin(), whole.begin() + record + 6), kArchiveUnexpectedEnd},
        {L"garbled.kob", garbled, kArchiveHeadersDamaged},
    };
    for (const auto& kob : kobs) {
        HRESULT found = S_OK;
        EXPECT_EQ(FindArchiveFormat(folder.Write(kob.name, kob.bytes).c_str(), nullptr, &found), nullptr) << kob.name;
        EXPECT_EQ(found, kob.expected) << kob.name;
    }

    HRESULT code = E_FAIL;
    const CFormatInfo* tar = FindArchiveFormat(Fixture(L"damaged.tar").c_str(), nullptr, &code);
    ASSERT_NE(tar, nullptr);
    EXPECT_EQ(tar->name, L"TAR");
    EXPECT_EQ(tar->GetLibraryKind(), std::uint32_t(kLibraryMekto));
    TComPtr<SevenZip::IInArchive> handler;
    // The search returns only a description, so the damage has to be read from a handler created
    // and opened here.
    ASSERT_EQ(CreateInArchiveForFormat(tar, handler.Out()), S_OK);
    auto callback = MakeObject<COpenCallback>();
    TComPtr<SevenZip::IInStream> stream;
    ASSERT_EQ(callback->GetStream(Fixture(L"damaged.tar").c_str(), stream.Out()), S_OK);
    // Open succeeds in spite of the damage, so its result alone does not show it. Callers have to
    // ask the opened handler with ReadArchiveDamage, as the next line does.
    ASSERT_EQ(handler->Open(stream.Get(), nullptr, callback.Get()), S_OK);
    EXPECT_TRUE(IsArchiveDamage(ReadArchiveDamage(handler.Get())));
}
