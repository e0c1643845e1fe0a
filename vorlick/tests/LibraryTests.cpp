// Vorlick.dll loaded from below a program folder: its exports, its class
// factory and when it may be unloaded.

#include <gtest/gtest.h>

#include <shobjidl.h>

#include <cwctype>
#include <map>
#include <string>

#include "support/LoadedLibrary.h"
#include "support/VorlickTestSupport.h"

using namespace VorlickTest;

namespace {

// Loads the library into the test process and calls it as COM would, through its exports and the
// interfaces they hand out. Tests get a class factory from the Factory helper, create commands
// with it, and check results, output pointers and the unload answer. That answer depends on live
// objects and server locks, so tests that read it must release their pointers first. Each test has
// its own fixture object; COM is entered in SetUp and left in TearDown, after the pointers local
// to a test body are gone. The string tables are read straight from the loaded module's resources.
class LibraryTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but googletest still runs TearDown, so the COM
    // calls stay paired.
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(library.Loaded()) << "cannot load " << std::string(LoadedLibrary::LibraryPath().begin(),
                                                                         LoadedLibrary::LibraryPath().end());
    }
    void TearDown() override { ::CoUninitialize(); }

    // An ASSERT macro returns without a value and cannot stand in a function that returns one, so
    // this uses EXPECT. A failure is recorded but does not stop the caller, which must test the
    // pointer before using it.
    Wrl::ComPtr<IClassFactory> Factory()
    {
        Wrl::ComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, library.getClassObject(kCommandsClsid, IID_IClassFactory,
                                               reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
        return factory;
    }

    LoadedLibrary library;
};

TEST_F(LibraryTest, ExportsAreNumberedOneToThreeInNameOrder)
{
    // MAKEINTRESOURCEA packs a number into a string pointer, the form in which an export is asked
    // for by ordinal. Each pair must give the same address by name and by number.
    EXPECT_EQ(library.Export("DllCanUnloadNow"), library.Export(MAKEINTRESOURCEA(1)));
    EXPECT_EQ(library.Export("DllGetActivationFactory"), library.Export(MAKEINTRESOURCEA(2)));
    EXPECT_EQ(library.Export("DllGetClassObject"), library.Export(MAKEINTRESOURCEA(3)));
    EXPECT_EQ(nullptr, library.Export(MAKEINTRESOURCEA(4)));
    // The installer registers the class; the library holds no registration code.
    EXPECT_EQ(nullptr, library.Export("DllRegisterServer"));
}

TEST_F(LibraryTest, OtherClassIdsAreNotAvailable)
{
    // Three ids that must miss: the null id, an unrelated one, and an interface id passed where a
    // class id belongs.
    const CLSID others[] = {CLSID_NULL, {0x202bce06, 0x8a30, 0x41e3, {0xba, 0xcb, 0xc0, 0xc0, 0x50, 0x03, 0x1c, 0xbb}},
                            IID_IClassFactory};
    for (const CLSID& clsid : others) {
        // The value 1 is a marker that must not survive: the check for null below passes only if
        // the refusing call clears the output itself.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, library.getClassObject(clsid, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
    // A refused request must leave nothing counted behind.
    EXPECT_EQ(S_OK, library.canUnloadNow());
}

TEST_F(LibraryTest, ActivationFactoriesAreRefusedAndMalformedIdsTold)
{
    struct Case {
        const wchar_t* text;
        // Counted in characters without a terminator. The length is given explicitly so that the
        // embedded null gets into the string: 7 + 1 + 8 = 16 in both texts.
        UINT32 length;
        HRESULT expected;
    } cases[] = {
        {nullptr, 0, E_INVALIDARG},                         // the empty id
        {L"Vorlick\0Commands", 16, E_INVALIDARG},           // an embedded null
        {L"Vorlick.Commands", 16, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        HSTRING id = nullptr;
        // A null HSTRING is the empty string, so the first case needs no string made, and deleting
        // it below is harmless.
        if (c.text) {
            ASSERT_EQ(S_OK, ::WindowsCreateString(c.text, c.length, &id));
        }
        IActivationFactory* factory = reinterpret_cast<IActivationFactory*>(1);
        EXPECT_EQ(c.expected, library.getActivationFactory(id, &factory));
        EXPECT_EQ(nullptr, factory);
        ::WindowsDeleteString(id);
    }
}

// The holders are given up one after another, and the answer may turn to S_OK only after the last:
// factory, root, enumerator, sub-command, then the lock.
TEST_F(LibraryTest, UnloadWaitsForEveryObjectAndLock)
{
    ASSERT_EQ(S_OK, library.canUnloadNow());
    Wrl::ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_FALSE, library.canUnloadNow()) << "the class factory counts while it lives";

    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    Wrl::ComPtr<IExplorerCommand> root;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IExplorerCommand,
                                            reinterpret_cast<void**>(root.ReleaseAndGetAddressOf())));
    // Releasing the factory does not take back the lock it was asked for.
    factory.Reset();
    EXPECT_EQ(S_FALSE, library.canUnloadNow());

    // A sub-command outlives the root and its enumerator.
    Wrl::ComPtr<IEnumExplorerCommand> commands;
    ASSERT_EQ(S_OK, root->EnumSubCommands(commands.ReleaseAndGetAddressOf()));
    Wrl::ComPtr<IExplorerCommand> first;
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, commands->Next(1, first.ReleaseAndGetAddressOf(), &fetched));
    commands.Reset();
    root.Reset();
    EXPECT_EQ(S_FALSE, library.canUnloadNow());
    first.Reset();
    EXPECT_EQ(S_FALSE, library.canUnloadNow()) << "the server lock is still held";

    // The lock belongs to the library, not to the factory that took it, so a newly fetched factory
    // can give it back.
    factory = Factory();
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, library.canUnloadNow());
}

TEST_F(LibraryTest, FactoryRefusesAggregationAndDropsObjectsItCannotHandOut)
{
    Wrl::ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    void* object = reinterpret_cast<void*>(1);
    // Any non-null outer object asks for aggregation; the factory itself merely serves as one that
    // is at hand.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory.Get(), IID_IUnknown, &object));
    EXPECT_EQ(nullptr, object);
    // The call before has set the pointer to null, so the marker must be put back for this check
    // to mean anything.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IShellFolder, &object));
    EXPECT_EQ(nullptr, object);

    Wrl::ComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IObjectWithSite,
                                            reinterpret_cast<void**>(withSite.ReleaseAndGetAddressOf())));
    Wrl::ComPtr<IExplorerCommand> root;
    // Both interfaces must be reachable from the same object, whichever was asked for first.
    EXPECT_EQ(S_OK, withSite.As(&root));
    factory.Reset();
    withSite.Reset();
    root.Reset();
    EXPECT_EQ(S_OK, library.canUnloadNow()) << "the refused objects were destroyed again";
}

TEST_F(LibraryTest, RootNamesItsClassAndFindsProgramsInTheFolderAbove)
{
    Wrl::ComPtr<IClassFactory> factory = Factory();
    Wrl::ComPtr<IExplorerCommand> root;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IExplorerCommand,
                                            reinterpret_cast<void**>(root.ReleaseAndGetAddressOf())));
    GUID name = GUID_NULL;
    EXPECT_EQ(S_OK, root->GetCanonicalName(&name));
    EXPECT_TRUE(IsEqualGUID(kCommandsClsid, name));
    EXPCMDFLAGS flags = 0;
    EXPECT_EQ(S_OK, root->GetFlags(&flags));
    EXPECT_EQ(ECF_HASSUBCOMMANDS, flags);

    // The command allocates each text with the COM task allocator; the caller frees it before the
    // pointer is used again.
    LPWSTR text = nullptr;
    ASSERT_EQ(S_OK, root->GetTitle(nullptr, &text));
    EXPECT_STREQ(L"Mekto", text);
    ::CoTaskMemFree(text);
    ASSERT_EQ(S_OK, root->GetIcon(nullptr, &text));
    // In an icon location a negative number after the comma is a resource id; a positive one would
    // be an index.
    EXPECT_EQ(LoadedLibrary::HostFolder() + L"\\Kestrix.exe,-1028", std::wstring(text));
    ::CoTaskMemFree(text);
    text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(E_NOTIMPL, root->GetToolTip(nullptr, &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(E_NOTIMPL, root->Invoke(nullptr, nullptr));
}

// Stands in for File Explorer's site: a window to own started programs.
class Site : public Wrl::RuntimeClass<IOleWindow> {
public:
    STDMETHODIMP GetWindow(HWND* window) override
    {
        *window = ::GetDesktopWindow();
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
};

TEST_F(LibraryTest, CommandsKeepTheSiteTheyAreGiven)
{
    Wrl::ComPtr<IClassFactory> factory = Factory();
    Wrl::ComPtr<IObjectWithSite> root;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IObjectWithSite,
                                            reinterpret_cast<void**>(root.ReleaseAndGetAddressOf())));
    Wrl::ComPtr<IOleWindow> window;
    // No site has been set yet, which is a different failure from a site lacking the interface,
    // tested below.
    EXPECT_EQ(E_FAIL, root->GetSite(IID_IOleWindow, reinterpret_cast<void**>(window.ReleaseAndGetAddressOf())));
    EXPECT_FALSE(window);

    Wrl::ComPtr<Site> site = Wrl::Make<Site>();
    EXPECT_EQ(S_OK, root->SetSite(static_cast<IOleWindow*>(site.Get())));
    // Setting the same site again must not add a second reference; the count below would then be
    // 3.
    EXPECT_EQ(S_OK, root->SetSite(static_cast<IOleWindow*>(site.Get())));
    EXPECT_EQ(S_OK, root->GetSite(IID_IOleWindow, reinterpret_cast<void**>(window.ReleaseAndGetAddressOf())));
    EXPECT_EQ(static_cast<IOleWindow*>(site.Get()), window.Get());
    // This pointer holds a reference of its own. It must go before the count is read, so that only
    // the test's and the command's remain: 2.
    window.Reset();
    Wrl::ComPtr<IClassFactory> notThere;
    EXPECT_EQ(E_NOINTERFACE,
              root->GetSite(IID_IClassFactory, reinterpret_cast<void**>(notThere.ReleaseAndGetAddressOf())));

    // The command holds exactly one reference on its site, given back on a new site.
    EXPECT_EQ(2u, site->AddRef() - 1);
    // AddRef returned the raised count, hence the subtraction above; this takes the extra
    // reference off again.
    site->Release();
    EXPECT_EQ(S_OK, root->SetSite(nullptr));
    EXPECT_EQ(1u, site->AddRef() - 1);
    site->Release();
}

// Both tables carry every id; the Korean one is what a Korean user interface gets.
TEST_F(LibraryTest, StringTablesHoldEnglishAndKoreanTexts)
{
    // String resources lie in blocks of sixteen, numbered from 1. Id 105 is in block 105 / 16 + 1
    // = 7, at position 105 % 16 = 9, so nine entries are skipped.
    auto text = [this](LANGID language, UINT id) {
        HRSRC block = ::FindResourceExW(library.Handle(), RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
        if (!block)
            return std::wstring(L"<no block>");
        const auto* p = static_cast<const WCHAR*>(::LockResource(::LoadResource(library.Handle(), block)));
        // Each entry is a length followed by that many characters. An unused id is a lone zero
        // length, so the step is then 1.
        for (UINT i = 0; i < id % 16; ++i)
            p += 1 + *p;
        // The entries have no terminator; the length must be passed.
        return std::wstring(p + 1, *p);
    };
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    EXPECT_EQ(L"Extract to \"%s\"(&W)", text(english, 105));
    EXPECT_EQ(L"\"%s\"에 압축풀기(&W)", text(korean, 105));
    EXPECT_EQ(L"Extract F&ast...", text(english, 107));
    EXPECT_EQ(L"가상 드라이브에 마운트(&B)", text(korean, 117));
    EXPECT_EQ(L"멕토", text(korean, 101));
    for (UINT id = 101; id <= 117; ++id) {
        EXPECT_FALSE(text(english, id).empty()) << id;
        EXPECT_FALSE(text(korean, id).empty()) << id;
    }
    EXPECT_EQ(L"Extract each to separate folder with filename(&R)", text(english, 106));
    EXPECT_EQ(L"Compress separately using each f&older name", text(english, 111));
    EXPECT_EQ(L"Compress separately &using each filename", text(english, 112));
    // The product name ends in a vowel: the particle after it is 로.
    EXPECT_EQ(L"멕토로 압축풀기(&A)...", text(korean, 102));
    EXPECT_EQ(L"멕토로 압축하기(&L)...", text(korean, 108));
    // Every item of the menu has an access key of its own, in both languages.
    for (const LANGID language : {english, korean}) {
        std::map<wchar_t, UINT> owners;
        // Starts at 102 because 101 is the bare product name, which has no access key.
        for (UINT id = 102; id <= 117; ++id) {
            const std::wstring title = text(language, id);
            const size_t amp = title.find(L'&');
            ASSERT_NE(std::wstring::npos, amp) << id;
            ASSERT_LT(amp + 1, title.size()) << id;
            // Upper case makes keys that differ only in case collide: "Extract F&ast..." claims A.
            const wchar_t key = static_cast<wchar_t>(std::towupper(title[amp + 1]));
            // emplace leaves an existing entry alone, so on a clash the owner is the earlier id
            // and the message can name both.
            const auto [owner, fresh] = owners.emplace(key, id);
            EXPECT_TRUE(fresh) << "ids " << owner->second << " and " << id << " share the key " << char(key)
                               << " (language " << language << ")";
        }
    }
}

} // namespace
