// The protected extraction handed from the context menu to Kestrix.exe, end
// to end: Vorlick.dll writes the request and starts Kestrix with the request
// digest, and Kestrix extracts into a safe folder only what matches it. A
// request changed after it was written (as any process of the user's own
// rights could change it before the elevated Kestrix reads it) is refused
// with a message, and its section goes.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kestrix/frontend/tests/KestrixProcess.h"
#include "platform/RequestDigest.h"
#include "platform/UniqueHandle.h"
#include "platform/tests/HarnessHelpers.h"
#include "resources/kestrix/DialogIds.h"
#include "support/LoadedLibrary.h"
#include "support/VorlickTestSupport.h"

#include <tlhelp32.h>

using namespace VorlickTest;
using MektoTest::AllTexts;
using MektoTest::IsDialog;
using MektoTest::IsDialogWith;
using KestrixTest::Kestrix;

namespace {

// Menu positions of the extract words.
constexpr int kCurrentExtract = 0;
constexpr int kProtectExtract = 2;
constexpr int kNameExtract = 4;
constexpr int kEachExtract = 5;

// The Korean run of these tests (see KestrixHandOver.cmake).
bool Korean()
{
    wchar_t language[8] = {};
    return ::GetEnvironmentVariableW(L"MEKTO_TEST_INTERFACE_LANGUAGE", language, 8) && std::wstring(language) == L"ko";
}

std::wstring Shots()
{
    return KestrixTest::FixtureFolder(L"kestrix-window") + L"shots";
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string ReadAll(const std::wstring& path)
{
    std::string text;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
        text.append(buffer, read);
    ::CloseHandle(file);
    return text;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A Config value of the real user key, set for the test and put back as it
// was at the end (Kestrix's extract-to dialog stores some of them too).
class ConfigValueForTest
{
public:
    explicit ConfigValueForTest(const wchar_t* name) : name_(name)
    {
        DWORD size = 0;
        had_ = ::RegGetValueW(HKEY_CURRENT_USER, kConfigKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, nullptr, &size) ==
               ERROR_SUCCESS;
        old_.resize(size);
        if (had_ && ::RegGetValueW(HKEY_CURRENT_USER, kConfigKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, old_.data(),
                                   &size) != ERROR_SUCCESS)
            had_ = false;
    }
    ConfigValueForTest(const wchar_t* name, DWORD value) : ConfigValueForTest(name)
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kConfigKey, name, REG_DWORD, &value, sizeof value);
    }
    ~ConfigValueForTest()
    {
        if (had_)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, kConfigKey, name_, type_, old_.data(),
                              static_cast<DWORD>(old_.size()));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kConfigKey, name_);
    }
    ConfigValueForTest(const ConfigValueForTest&) = delete;
    ConfigValueForTest& operator=(const ConfigValueForTest&) = delete;

private:
    const wchar_t* name_;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> old_;
    bool had_ = false;
};

// The thirteen sub-commands of the Vorlick.dll at `path`, as File Explorer
// gets them.
class MenuCommands
{
public:
    explicit MenuCommands(const std::wstring& path)
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        library_ = ::LoadLibraryW(path.c_str());
        if (!library_)
            return;
        const auto getClassObject = reinterpret_cast<LoadedLibrary::GetClassObject>(
            reinterpret_cast<void*>(::GetProcAddress(library_, "DllGetClassObject")));
        Wrl::ComPtr<IClassFactory> factory;
        Wrl::ComPtr<IExplorerCommand> root;
        Wrl::ComPtr<IEnumExplorerCommand> enumerator;
        if (!getClassObject ||
            FAILED(getClassObject(kCommandsClsid, IID_IClassFactory,
                                  reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()))) ||
            FAILED(factory->CreateInstance(nullptr, IID_IExplorerCommand,
                                           reinterpret_cast<void**>(root.ReleaseAndGetAddressOf()))) ||
            FAILED(root->EnumSubCommands(enumerator.ReleaseAndGetAddressOf())))
            return;
        IExplorerCommand* commands[kCommandCount] = {};
        ULONG fetched = 0;
        if (enumerator->Next(kCommandCount, commands, &fetched) != S_OK)
            return;
        for (IExplorerCommand* command : commands)
            commands_.emplace_back().Attach(command);
    }
    ~MenuCommands()
    {
        commands_.clear();
        if (library_)
            ::FreeLibrary(library_);
        ::CoUninitialize();
    }
    MenuCommands(const MenuCommands&) = delete;
    MenuCommands& operator=(const MenuCommands&) = delete;

    bool Ready() const { return commands_.size() == kCommandCount; }
    // Chooses the command at its menu position for the archives.
    HRESULT Invoke(int position, const std::vector<std::wstring>& archives)
    {
        Wrl::ComPtr<IShellItemArray> items = MakeItemArray(archives);
        return items ? commands_[position]->Invoke(items.Get(), nullptr) : E_FAIL;
    }

private:
    static constexpr ULONG kCommandCount = 13;
    HMODULE library_ = nullptr;
    std::vector<Wrl::ComPtr<IExplorerCommand>> commands_;
};

// The Kestrix.exe that the process `parent` started, once it shows; its
// handle and id.
PROCESS_INFORMATION WaitForStartedKestrix(DWORD parent = ::GetCurrentProcessId())
{
    PROCESS_INFORMATION found{};
    for (int attempt = 0; attempt < 1500 && !found.hProcess; ++attempt) {
        Base::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry)) {
            if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"Kestrix.exe") == 0) {
                found.hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                               FALSE, entry.th32ProcessID);
                found.dwProcessId = entry.th32ProcessID;
                break;
            }
        }
        if (!found.hProcess)
            ::Sleep(20);
    }
    return found;
}

class KestrixHandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            ::CopyFileW((KestrixTest::FixtureFolder(L"kestrix-window") + L"a.zip").c_str(), archive.c_str(), FALSE));
        ::CreateDirectoryW(out.c_str(), nullptr);
        ::SetEnvironmentVariableW(L"VORLICK_STUB_RECORD", scratch.Path().c_str());
        before = SubKeyNames(kKestrixKey);
    }

    void TearDown() override
    {
        // A request a failed run left behind is not left to the next one.
        for (const std::wstring& section : NewSections())
            ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + section).c_str());
    }

    // Request sections that appeared during the test; their names begin with
    // a digit, unlike the subkeys of Kestrix's own profile beside them.
    std::vector<std::wstring> NewSections() const
    {
        std::vector<std::wstring> added;
        for (const std::wstring& section : SubKeyNames(kKestrixKey)) {
            if (!section.empty() && section[0] >= L'0' && section[0] <= L'9' &&
                std::find(before.begin(), before.end(), section) == before.end())
                added.push_back(section);
        }
        return added;
    }

    // The safe folder Kestrix makes for a.zip below the destination.
    std::wstring SafeFolder() const { return out + L"\\[Safe Folder]a"; }

    ScratchFolder scratch{L"kestrix-hand-over"};
    std::wstring archive = scratch.Path() + L"\\a.zip";
    std::wstring out = scratch.Path() + L"\\out";
    std::vector<std::wstring> before;
    ConfigValueForTest fast{L"UseFastExtraction", 1};
    // Nothing opens a folder window; what the dialog stores is put back.
    ConfigValueForTest openFolder{L"OpenFolderAfterExtract", 0};
    ConfigValueForTest createFolder{L"CreateFilenameFolderUnderSelectedFolder"};
    ConfigValueForTest lastPath{L"ExtractLastPath"};
};

bool IsResultPage(HWND window)
{
    return !IsDialog(window) && AllTexts(window).find(L" success / ") != std::wstring::npos;
}

// Closes the finished window through the view's Close button.
void CloseFinishedWindow(HWND frame)
{
    ::SendMessageW(frame, WM_USER + 44, 0, 0);
}

TEST_F(KestrixHandOver, TheMenusProtectedExtractIsVerifiedAndExtractedIntoASafeFolder)
{
    MenuCommands menu(KestrixTest::ProgramFolder() + L"Vorlick\\Vorlick.dll");
    ASSERT_TRUE(menu.Ready());
    // Xvfb runs no window manager: Kestrix's windows are not handed to one.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed", REG_SZ,
                      L"N", 2 * sizeof(wchar_t));
    ASSERT_EQ(S_OK, menu.Invoke(kProtectExtract, {archive}));
    const PROCESS_INFORMATION started = WaitForStartedKestrix();
    ASSERT_NE(nullptr, started.hProcess) << "Kestrix.exe was not started";
    Kestrix kestrix(started);

    // The request names no destination: Kestrix asks for one.
    HWND dialog = kestrix.WaitForWindow([](HWND window) { return IsDialogWith(window, IDC_KX_FOLDER_TREE); });
    ASSERT_NE(nullptr, dialog) << "no extract-to dialog";
    // The folder tree's first selection rewrites the path box; the typed
    // destination goes in once the box holds the tree's choice.
    for (int attempt = 0; attempt < 100 && MektoTest::ControlText(dialog, IDC_KX_NAME).empty(); ++attempt)
        ::Sleep(50);
    ::Sleep(500);
    ::SetDlgItemTextW(dialog, IDC_KX_NAME, out.c_str());
    ::Sleep(300);
    ::SetDlgItemTextW(dialog, IDC_KX_NAME, out.c_str());
    ASSERT_EQ(Narrow(out), Narrow(MektoTest::ControlText(dialog, IDC_KX_NAME)));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);

    HWND frame = kestrix.WaitForWindow(&IsResultPage);
    ASSERT_NE(nullptr, frame) << "no result page";
    const std::wstring texts = AllTexts(frame);
    EXPECT_NE(std::wstring::npos, texts.find(L"Total 3 (3 success / 0 failed)")) << Narrow(texts);
    MektoTest::Screenshot(Shots(), L"vorlick-protected-extract-verified", frame);
    EXPECT_EQ("hello\n", ReadAll(SafeFolder() + L"\\a.txt"));
    EXPECT_EQ("world\n", ReadAll(SafeFolder() + L"\\sub\\b.txt"));
    EXPECT_TRUE(Exists(archive)) << "the request did not ask for the archive to be deleted";
    EXPECT_TRUE(NewSections().empty()) << "the section was read and deleted";
    CloseFinishedWindow(frame);
    EXPECT_EQ(0, kestrix.WaitForExit());
}

TEST_F(KestrixHandOver, ARequestAskingForDeletionHasItsArchiveDeletedOnceVerified)
{
    // Written as every writer of the suite writes a request for Kestrix.
    const std::wstring section = L"20261215080000123";
    const std::vector<Base::RequestValue> values = {
        Base::RequestMultiString(L"statistics", {L"Qvt110_003", L"Qvt1215_005"}),
        Base::RequestDword(L"count", 1),
        Base::RequestText(L"file0", archive),
        Base::RequestText(L"addruncount", L"1"),
        Base::RequestText(L"deletearchive", L"1"),
        Base::RequestText(L"destination", out),
        Base::RequestText(L"openfolder", L"0"),
        Base::RequestText(L"protection", L"1"),
    };
    {
        Base::UniqueRegKey key;
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + section).c_str(), 0,
                                    nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr));
        for (const Base::RequestValue& value : values)
            ASSERT_EQ(ERROR_SUCCESS, Base::WriteRequestValue(key.get(), value));
    }
    Kestrix kestrix(L"--extract --section=\"" + section + L"\" --requestdigest=" +
                    Base::ComputeRequestDigest(section, values));
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow(&IsResultPage);
    ASSERT_NE(nullptr, frame) << "no result page";
    EXPECT_NE(std::wstring::npos, AllTexts(frame).find(L"Total 3 (3 success / 0 failed)")) << Narrow(AllTexts(frame));
    EXPECT_EQ("hello\n", ReadAll(SafeFolder() + L"\\a.txt"));
    for (int attempt = 0; attempt < 1500 && Exists(archive); ++attempt)
        ::Sleep(20);
    EXPECT_FALSE(Exists(archive)) << "the verified request asked for the archive to be deleted";
    EXPECT_TRUE(NewSections().empty());
    CloseFinishedWindow(frame);
    EXPECT_EQ(0, kestrix.WaitForExit());
}

TEST_F(KestrixHandOver, AMenuRequestChangedAfterWritingIsRefused)
{
    // The stand-in Kestrix.exe beside this Vorlick.dll records its command
    // line and leaves the section as Vorlick wrote it.
    MenuCommands menu(LoadedLibrary::LibraryPath());
    ASSERT_TRUE(menu.Ready());
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed", REG_SZ,
                      L"N", 2 * sizeof(wchar_t));
    const std::vector<std::pair<const char*, Base::RequestValue>> changes = {
        {"a-different-destination", Base::RequestText(L"destination", out + L"\\elsewhere")},
        {"an-added-file1", Base::RequestText(L"file1", archive)},
        {"a-changed-deletearchive", Base::RequestText(L"deletearchive", L"1")},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const std::wstring record = scratch.Path() + L"\\Kestrix.exe.txt";
        ::DeleteFileW(record.c_str());
        ASSERT_EQ(S_OK, menu.Invoke(kProtectExtract, {archive}));
        const std::wstring arguments = ArgumentsOf(WaitForRecord(record));
        const std::vector<std::wstring> sections = NewSections();
        ASSERT_EQ(1u, sections.size());
        const std::wstring sectionPath = std::wstring(kKestrixKey) + L"\\" + sections[0];

        // The digest on the command line is the shared function's over the
        // section as stored.
        std::vector<Base::RequestValue> stored;
        {
            Base::UniqueRegKey key;
            ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, sectionPath.c_str(), 0,
                                                     KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()));
            ASSERT_EQ(DWORD{ERROR_SUCCESS}, Base::ReadRequestValues(key.get(), stored));
            EXPECT_EQ(Narrow(L"--extract --section=\"" + sections[0] + L"\" --requestdigest=" +
                             Base::ComputeRequestDigest(sections[0], stored)),
                      Narrow(arguments));
            ASSERT_EQ(ERROR_SUCCESS, Base::WriteRequestValue(key.get(), change));
        }

        Kestrix kestrix(arguments);
        ASSERT_TRUE(kestrix.Started());
        HWND message = kestrix.WaitForWindow(&IsDialog);
        ASSERT_NE(nullptr, message) << "no message";
        const std::wstring texts = AllTexts(message);
        EXPECT_NE(std::wstring::npos, texts.find(Korean() ? L"압축 풀기 요청을 실행하지 않았습니다"
                                                          : L"The extraction request was not carried out"))
            << Narrow(texts);
        MektoTest::Screenshot(Shots(),
                                std::wstring(L"vorlick-request-refused-") +
                                    std::wstring(name, name + std::strlen(name)) + (Korean() ? L"-ko" : L""),
                                message);
        ::PostMessageW(message, WM_COMMAND, IDOK, 0);
        EXPECT_NE(-1, kestrix.WaitForExit()) << "Kestrix did not end after the message";
        EXPECT_TRUE(NewSections().empty()) << "the refused section is deleted";
        EXPECT_TRUE(Exists(archive));
        EXPECT_FALSE(Exists(SafeFolder())) << "nothing is extracted";
    }
}

// The extract words with fast extraction on, for a target that needs
// elevation: Kestrix, started by the menu without it, hands the request to an
// elevated instance of itself through a section of its own and that
// section's digest, and the instance verifies it before it extracts.
TEST_F(KestrixHandOver, FastExtractWordsWhoseTargetNeedsElevationReachAVerifiedElevatedInstance)
{
    MenuCommands menu(KestrixTest::ProgramFolder() + L"Vorlick\\Vorlick.dll");
    ASSERT_TRUE(menu.Ready());
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed", REG_SZ,
                      L"N", 2 * sizeof(wchar_t));
    const std::wstring second = scratch.Path() + L"\\b.zip";
    ASSERT_TRUE(::CopyFileW(archive.c_str(), second.c_str(), FALSE));
    const struct
    {
        const char* name;
        int position;
        std::vector<std::wstring> archives;
        std::vector<std::wstring> written; // below the archives' folder
    } words[] = {
        {"extract here", kCurrentExtract, {archive}, {L"a.txt", L"sub\\b.txt"}},
        {"extract to a folder of its name", kNameExtract, {archive}, {L"a\\a.txt", L"a\\sub\\b.txt"}},
        {"extract each to a folder of its name", kEachExtract, {archive, second}, {L"a\\a.txt", L"b\\sub\\b.txt"}},
    };
    for (const auto& word : words) {
        SCOPED_TRACE(word.name);
        for (const wchar_t* output : {L"a.txt", L"sub", L"a", L"b"})
            MektoTest::RemoveTree(scratch.Path() + L"\\" + output);
        ::DeleteFileW((scratch.Path() + L"\\a.txt").c_str());
        // Every target below the archives' folder needs elevation.
        ::SetEnvironmentVariableW(L"KESTRIX_TEST_PROTECTED_FOLDER", scratch.Path().c_str());
        ASSERT_EQ(S_OK, menu.Invoke(word.position, word.archives));
        const PROCESS_INFORMATION first = WaitForStartedKestrix();
        ::SetEnvironmentVariableW(L"KESTRIX_TEST_PROTECTED_FOLDER", nullptr);
        ASSERT_NE(nullptr, first.hProcess) << "the menu started no Kestrix.exe";
        Kestrix limited(first);
        const PROCESS_INFORMATION handedTo = WaitForStartedKestrix(first.dwProcessId);
        ASSERT_NE(nullptr, handedTo.hProcess) << "Kestrix handed nothing to an elevated instance";
        Kestrix elevated(handedTo);
        EXPECT_NE(-1, limited.WaitForExit()) << "the instance that handed over did not end";

        HWND frame = elevated.WaitForWindow(&IsResultPage);
        ASSERT_NE(nullptr, frame) << "the elevated instance showed no result page";
        const std::wstring texts = AllTexts(frame);
        EXPECT_NE(std::wstring::npos, texts.find(L" success / 0 failed)")) << Narrow(texts);
        for (const std::wstring& file : word.written)
            EXPECT_TRUE(Exists(scratch.Path() + L"\\" + file)) << Narrow(file);
        EXPECT_TRUE(NewSections().empty()) << "both sections were read and deleted";
        CloseFinishedWindow(frame);
        EXPECT_EQ(0, elevated.WaitForExit());
    }
}

} // namespace
