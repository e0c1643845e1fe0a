// The frame's extract commands as the user gives them, from a menu or an
// accelerator, over copies of archives the host made: what they write is
// compared with what Debian's unzip writes; whole archives handed to
// Kestrix and to an elevated instance reach stand-ins of both programs in a
// copy of the program folder, and a hand-off that cannot start says so. One
// hand-off reaches the real Kestrix.exe and its result page.

#include "MainWindowHost.h"

#include "app/HandOvers.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "kestrix/frontend/tests/KestrixProcess.h"
#include "platform/RequestDigest.h"
#include "platform/UniqueHandle.h"
#include "resources/ExtractToIds.h"
#include "support/RecordingLauncher.h"
#include "support/ServiceRecord.h"

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <map>

namespace {

using namespace MainWindowTest;

constexpr UINT kExtractDialog = 30004;
constexpr UINT kExtractDialogFromList = 33010;
constexpr UINT kExtractHere = 30005;
constexpr UINT kExtractNamed = 30006;
constexpr UINT kExtractDefault = 30007;
constexpr UINT kExtractDesktop = 527;
constexpr UINT kExtractDownloads = 528;
constexpr UINT kExtractSource = 529;

std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-frame-extract\\" + name;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c < 128 ? c : '?');
    return out;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

void DeleteTree(const std::wstring& folder)
{
    if (folder.empty())
        return;
    std::wstring from = folder;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    ::SHFileOperationW(&operation);
}

// A value of a request section as text (the first text of a multi-text value).
std::wstring SectionValue(const std::wstring& key, const wchar_t* name)
{
    wchar_t data[1024] {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, nullptr, data,
                       &size) != ERROR_SUCCESS)
        return L"<none>";
    return data;
}

std::wstring SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

bool g_needsRights = false;
int g_rightsAsked = 0;
bool AnswerRights(const wchar_t*)
{
    ++g_rightsAsked;
    return g_needsRights;
}

// The panel of the extract-to dialog and its Location box, found from the
// browser window the frame's command opened.
HWND FindPanel(HWND browser)
{
    HWND found = nullptr;
    ::EnumChildWindows(
        browser,
        [](HWND child, LPARAM data) CALLBACK -> BOOL {
            if (::GetDlgCtrlID(child) != IDC_ET_LOCATION)
                return TRUE;
            *reinterpret_cast<HWND*>(data) = ::GetParent(child);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class FrameExtract : public Host {
protected:
    void SetUp() override
    {
        Host::SetUp();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kContextKey);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKestrixKey);
        settings_->SetString(Option::ExceptExtractExtensions, L"");
        settings_->SetBool(Option::WarnExeLnk, 0);
        settings_->SetBool(Option::ScanVirusOnExtracting, 0);
        settings_->SetBool(Option::OpenFolderAfterExtract, 0);
        settings_->SetBool(Option::UseFastExtraction, 0);
        g_needsRights = false;
        g_rightsAsked = 0;
        MektoMain::SetElevationCheckForTesting(&AnswerRights);
        ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
    }

    void TearDown() override
    {
        MektoMain::SetElevationCheckForTesting(nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kContextKey);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKestrixKey);
        Host::TearDown();
    }

    MektoMain& Frame() { return *controller_->GetMainFrame(); }

    // A copy of the fixture in a folder of its own below the scratch folder, opened.
    std::wstring OpenIn(const wchar_t* fixture, const std::wstring& folder, const std::wstring& name)
    {
        const std::wstring directory = scratch_ / folder;
        ::CreateDirectoryW(directory.c_str(), nullptr);
        const std::wstring copy = directory + L"\\" + name;
        EXPECT_TRUE(::CopyFileW(Fixture(fixture).c_str(), copy.c_str(), FALSE));
        EXPECT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        Pump();
        return copy;
    }

    void Select(std::initializer_list<const wchar_t*> names)
    {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (const wchar_t* name : names) {
            const int row = Row(name);
            EXPECT_GE(row, 0) << Narrow(name);
            ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
        }
        Pump();
    }

    void FocusList() { ::SetFocus(List()); }
    void FocusTree() { ::SetFocus(Frame().GetLeftSection().m_hWnd); }

    // The command as a menu sends it (an accelerator with `accelerator`).
    void Command(UINT id, bool accelerator = false)
    {
        ::SendMessageW(Frame().m_hWnd, WM_COMMAND, MAKEWPARAM(id, accelerator ? 1 : 0), 0);
        Pump();
    }

    std::string Events() const
    {
        std::string events;
        for (const std::string& line : record_.Lines())
            events += line + "\n";
        return events;
    }

    // What unzip writes of the fixture (only the names, when given).
    std::vector<std::string> Unzipped(const wchar_t* fixture, const std::string& names, const wchar_t* folder)
    {
        const std::wstring host = scratch_ / folder;
        HostRun("unzip -qo '" + UnixPath(Fixture(fixture)) + "' " + names + " -d '" + UnixPath(host) + "'");
        return FilesBelow(host);
    }

    // A copy of the program folder holding stand-ins of Kestrix.exe and
    // Mekto.exe that write their arguments into `starts`.
    void UseStandInPrograms()
    {
        programs_ = scratch_ / L"program";
        ::CreateDirectoryW(programs_.c_str(), nullptr);
        const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
        for (const wchar_t* name : {L"Kestrix.exe", L"Mekto.exe"})
            EXPECT_TRUE(::CopyFileW(stub.c_str(), (programs_ + L"\\" + name).c_str(), FALSE));
        starts_ = scratch_ / L"starts.txt";
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", starts_.c_str());
        mediator_.SetProgramFolder(programs_);
    }

    // The lines the stand-ins wrote, once `count` of them are there.
    std::vector<std::string> StandInLines(std::size_t count)
    {
        std::vector<std::string> lines;
        PumpUntil([&] {
            lines.clear();
            std::string text = MektoTest::ScratchFolder::ReadFile(starts_);
            for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
                lines.push_back(text.substr(0, text.size() && text[at - 1] == '\r' ? at - 1 : at));
            return lines.size() >= count;
        }, 20000);
        return lines;
    }

    MektoTest::ServiceRecord record_ {L"frame-extract"};
    std::wstring programs_;
    std::wstring starts_;
};

// The extract commands over the ZIP of ten files, each compared with unzip's
// tree of the same names. The desktop and downloads folders are the
// prefix's own: the test takes out what it put there.
TEST_F(FrameExtract, TheCommandsWriteWhatUnzipWrites)
{
    enum Where { kBeside, kBesideNamed, kDesktopNamed, kDownloadsNamed, kDefaultNamed };
    struct Case {
        UINT id;
        std::vector<const wchar_t*> selected;
        bool listFocus;
        Where where;
        const char* event;   // besides the one of a ZIP extracted here
    };
    const Case cases[] = {
        {kExtractHere, {L"f03.txt", L"f07.txt"}, true, kBeside, "Qvt80_001"},
        {kExtractDesktop, {L"f03.txt", L"f07.txt"}, false, kDesktopNamed, "Qvt1200_001"},
        {kExtractNamed, {}, false, kBesideNamed, nullptr},
        {kExtractDownloads, {}, true, kDownloadsNamed, "Qvt1200_002"},
        {kExtractSource, {}, true, kBesideNamed, "Qvt1200_003"},
        {kExtractDefault, {}, true, kDefaultNamed, nullptr},
        // The tree's focus makes two selected rows the whole archive here.
        {kExtractHere, {L"f03.txt", L"f07.txt"}, false, kBeside, "Qvt80_001"},
    };
    BoxAnswerer closer(IDOK, controller_);
    // unzip's tree per selection, made once: the cases share three of them.
    std::map<std::string, std::vector<std::string>> unzipped;
    int index = 0;
    for (const Case& c : cases) {
        ++index;
        SCOPED_TRACE(std::to_string(c.id) + " case " + std::to_string(index));
        const std::wstring name = L"frame-ten-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(index);
        const std::wstring archive = OpenIn(L"ten.zip", L"case" + std::to_wstring(index), name + L".zip");
        std::wstring written;
        switch (c.where) {
        case kBeside: written = archive.substr(0, archive.rfind(L'\\')); break;
        case kBesideNamed: written = archive.substr(0, archive.rfind(L'.')); break;
        case kDesktopNamed: written = KnownFolder(FOLDERID_Desktop) + L"\\" + name; break;
        case kDownloadsNamed: written = KnownFolder(FOLDERID_Downloads) + L"\\" + name; break;
        case kDefaultNamed: {
            std::wstring folder = settings_->GetStorage().GetDefaultExtractFolder(archive);
            if (!folder.empty() && folder.back() != L'\\')
                folder += L'\\';
            written = folder + name;
            break;
        }
        }
        Select({});
        for (const wchar_t* row : c.selected)
            ListView_SetItemState(List(), Row(row), LVIS_SELECTED, LVIS_SELECTED);
        c.listFocus ? FocusList() : FocusTree();
        // The desktop, downloads and documents folders outlive a run: a run
        // killed half-way leaves its tree there, and Wine gives process ids
        // out again, so a later run would meet it and be asked to overwrite.
        const bool outsideScratch = c.where == kDesktopNamed || c.where == kDownloadsNamed || c.where == kDefaultNamed;
        if (outsideScratch)
            DeleteTree(written);
        record_.Clear();
        Command(c.id, index % 2 == 0);

        std::string names;
        if (c.listFocus || c.where != kBeside)
            for (const wchar_t* row : c.selected)
                names += " '" + Narrow(row) + "'";
        std::vector<std::string> files = FilesBelow(written);
        files.erase(std::remove(files.begin(), files.end(), Narrow(name) + ".zip"), files.end());
        if (!unzipped.count(names))
            unzipped[names] = Unzipped(L"ten.zip", names, (L"host" + std::to_wstring(index)).c_str());
        EXPECT_EQ(unzipped[names], files);
        EXPECT_EQ(c.selected.empty() || (!c.listFocus && c.where == kBeside) ? 10u : 2u, files.size());
        const std::string events = Events();
        EXPECT_NE(std::string::npos, events.find("Qvt1127_001")) << events;
        if (c.event) {
            EXPECT_NE(std::string::npos, events.find(c.event)) << events;
        }
        EXPECT_TRUE(SubkeysOf(kKestrixKey).empty());
        if (outsideScratch)
            DeleteTree(written);
        controller_->CloseArchive();
    }
}

TEST_F(FrameExtract, ExtractToTheSourceFolderNeedsABackslashInThePath)
{
    OpenIn(L"ten.zip", L"source", L"ten.zip");
    archives_->SetCurrentArchivePath(L"ten.zip");
    BoxAnswerer closer(IDOK, controller_);
    record_.Clear();
    Command(kExtractSource);
    EXPECT_EQ("", Events());
    EXPECT_EQ((std::vector<std::string> {"ten.zip"}), FilesBelow(scratch_ / L"source"));
}

using FrameExtractScreenshot = FrameExtract;

// An archive in the temporary folder starts the dialog in the documents
// folder; its selected-files choice and its location are honoured.
TEST_F(FrameExtractScreenshot, TheDialogStartsInDocumentsForATemporaryArchive)
{
    const std::wstring archive = OpenIn(L"ten.zip", L"temporary", L"ten.zip");
    ASSERT_TRUE(mediator_.IsInTemporaryFolder(archive)) << Narrow(archive);
    Select({L"f02.txt", L"f09.txt"});
    FocusList();
    const std::wstring target = scratch_ / L"chosen";
    record_.Clear();
    BoxAnswerer closer(IDOK, controller_);
    std::wstring location;
    bool namedFolder = false;
    MektoTest::RunDriven(Base::LoadResourceText(IDS_ET_TITLE).c_str(), [&] { Command(kExtractDialog); return 0; },
                         [&](HWND browser) {
                             HWND panel = nullptr;
                             MektoTest::WaitUntil([&] { return (panel = FindPanel(browser)) != nullptr; }, 10000);
                             ASSERT_NE(nullptr, panel);
                             ::Sleep(300);
                             location = MektoTest::ItemText(panel, IDC_ET_LOCATION);
                             DialogTest::Photograph(browser, L"frame-extract-to-dialog");
                             EXPECT_TRUE(MektoTest::IsChecked(panel, IDC_ET_SELECTED_FILES));
                             namedFolder = MektoTest::IsChecked(panel, IDC_ET_CREATE_FOLDER);
                             DialogTest::PutText(panel, IDC_ET_LOCATION, target);
                             MektoTest::Click(browser, IDOK);
                         });
    std::wstring documents = mediator_.GetDocumentsFolder();
    EXPECT_EQ(0u, location.find(documents)) << Narrow(location) << " / " << Narrow(documents);
    // With the dialog's named-folder choice the files go into "ten" below the target.
    EXPECT_EQ(Unzipped(L"ten.zip", "f02.txt f09.txt", L"host"), FilesBelow(namedFolder ? target + L"\\ten" : target));
    EXPECT_TRUE(namedFolder || !Exists(target + L"\\ten"));
    EXPECT_NE(std::string::npos, Events().find("Qvt1110_001")) << Events();
}

// Whole archives go to Kestrix with their request; the dialog command does
// so whatever option 167 says, the list's context-menu command only with it.
TEST_F(FrameExtract, WholeArchivesOfAFastTypeGoToKestrix)
{
    UseStandInPrograms();
    MektoTest::RecordingLauncher launcher;
    launcher.passOn = true;
    BoxAnswerer closer(IDOK, controller_);
    struct Case {
        const wchar_t* fixture;
        const wchar_t* name;
        UINT id;
        BOOL fast;
        const wchar_t* statistics;
        const wchar_t* createFolder;   // null: no destination either
    };
    const Case cases[] = {
        {L"ten.zip", L"ten.zip", kExtractHere, 1, L"Qvt1127_001", L"0"},
        {L"ten.zip", L"ten.zip", kExtractDialog, 0, L"Qvt1127_001", nullptr},
        {L"ten.kob", L"ten.kob", kExtractNamed, 1, L"Qvt80_110", L"1"},
        {L"ten", L"ten", kExtractHere, 1, nullptr, L"0"},
        {L"ten.7z", L"ten.7z", kExtractDesktop, 1, nullptr, L"1"},
    };
    std::size_t lines = 0;
    int index = 0;
    for (const Case& c : cases) {
        ++index;
        SCOPED_TRACE(Narrow(c.name) + " " + std::to_string(c.id));
        settings_->SetBool(Option::UseFastExtraction, c.fast);
        const std::wstring archive = OpenIn(c.fixture, L"fast" + std::to_wstring(index), c.name);
        const std::wstring folder = archive.substr(0, archive.rfind(L'\\') + 1);
        // Rows selected in the list count only with the list's focus.
        if (c.id == kExtractHere || c.id == kExtractNamed)
            Select({L"f01.txt", L"f02.txt"});
        else
            Select({});
        FocusTree();
        record_.Clear();
        launcher.starts.clear();
        Command(c.id);

        const std::vector<std::wstring> sections = SubkeysOf(kKestrixKey);
        ASSERT_EQ(1u, sections.size());
        const std::wstring key = std::wstring(kKestrixKey) + L"\\" + sections[0];
        EXPECT_EQ(archive, SectionValue(key, L"file0"));
        EXPECT_EQ(c.statistics ? c.statistics : L"<none>", SectionValue(key, L"statistics"));
        EXPECT_EQ(c.createFolder ? c.createFolder : L"<none>", SectionValue(key, L"createfolder"));
        const std::wstring destination = c.id == kExtractDesktop ? KnownFolder(FOLDERID_Desktop)
            : c.createFolder                                     ? folder
                                                                 : L"<none>";
        EXPECT_EQ(destination, SectionValue(key, L"destination"));
        ASSERT_EQ(1u, launcher.starts.size());
        EXPECT_EQ(programs_ + L"\\Kestrix.exe", launcher.starts[0].file);
        lines += 2;
        const std::vector<std::string> written = StandInLines(lines);
        ASSERT_EQ(lines, written.size());
        EXPECT_EQ("--extract", written[lines - 2]);
        EXPECT_EQ("--section=" + Narrow(sections[0]), written[lines - 1]);
        // Nothing is extracted here, and no extraction is counted.
        EXPECT_EQ(1u, FilesBelow(folder).size());
        EXPECT_EQ(std::string::npos, Events().find("Qvt1127_001")) << Events();
        EXPECT_EQ(std::string::npos, Events().find("Qvt80_110")) << Events();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKestrixKey);
        controller_->CloseArchive();
    }

    // Extracted here, a .kob records its own tag as a usage event.
    settings_->SetBool(Option::UseFastExtraction, 0);
    const std::wstring kob = OpenIn(L"ten.kob", L"kob-here", L"ten.kob");
    record_.Clear();
    Command(kExtractNamed);
    EXPECT_EQ(10u, FilesBelow(kob.substr(0, kob.rfind(L'.'))).size());
    EXPECT_NE(std::string::npos, Events().find("Qvt80_110")) << Events();
    EXPECT_TRUE(SubkeysOf(kKestrixKey).empty());

    // The list's context-menu command with option 167 off opens the dialog.
    OpenIn(L"ten.zip", L"from-list", L"ten.zip");
    Select({});
    bool opened = false;
    MektoTest::RunDriven(Base::LoadResourceText(IDS_ET_TITLE).c_str(),
                         [&] { Command(kExtractDialogFromList); return 0; }, [&](HWND browser) {
                             opened = true;
                             MektoTest::Click(browser, IDCANCEL);
                         });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(SubkeysOf(kKestrixKey).empty());
}

// A target that needs administrator rights goes to a new instance started
// elevated with the request id and its digest; the dialog's selected-files
// choice extracts here instead.
TEST_F(FrameExtract, ATargetThatNeedsRightsGoesToAnElevatedInstance)
{
    UseStandInPrograms();
    MektoTest::RecordingLauncher launcher;
    launcher.passOn = true;
    BoxAnswerer closer(IDOK, controller_);
    const std::wstring archive = OpenIn(L"ten.zip", L"rights", L"ten.zip");
    g_needsRights = true;
    FocusTree();
    Command(kExtractNamed);

    const std::vector<std::wstring> sections = SubkeysOf(kContextKey);
    ASSERT_EQ(1u, sections.size());
    const std::wstring& id = sections[0];
    const std::wstring key = std::wstring(kContextKey) + L"\\" + id;
    const std::wstring target = archive.substr(0, archive.rfind(L'.')) + L"\\";
    EXPECT_EQ(L"extract", SectionValue(key, L"Command"));
    EXPECT_EQ(archive, SectionValue(key, L"Source0"));
    EXPECT_EQ(target, SectionValue(key, L"BaseDirectory"));
    ASSERT_EQ(1u, launcher.starts.size());
    const ProgramStart& start = launcher.starts[0];
    EXPECT_EQ(0, _wcsicmp(L"runas", start.verb.c_str()));
    EXPECT_EQ(programs_ + L"\\Mekto.exe", start.file);
    const std::wstring expected = L"/context " + id + L" /digest=";
    ASSERT_EQ(expected, start.parameters.substr(0, expected.size()));
    HKEY section = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &section));
    std::vector<Base::RequestValue> values;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Base::ReadRequestValues(section, values));
    ::RegCloseKey(section);
    EXPECT_TRUE(Base::RequestDigestMatches(start.parameters.substr(expected.size()), id, values));
    const std::vector<std::string> written = StandInLines(3);
    ASSERT_EQ(3u, written.size());
    EXPECT_EQ("/context", written[0]);
    EXPECT_EQ(Narrow(id), written[1]);
    EXPECT_FALSE(Exists(target)) << "nothing is extracted here";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kContextKey);

    // The selected files are never handed over: they are extracted here.
    Select({L"f04.txt", L"f05.txt"});
    FocusList();
    const std::wstring chosen = scratch_ / L"chosen";
    bool namedFolder = false;
    MektoTest::RunDriven(Base::LoadResourceText(IDS_ET_TITLE).c_str(), [&] { Command(kExtractDialog); return 0; },
                         [&](HWND browser) {
                             HWND panel = nullptr;
                             MektoTest::WaitUntil([&] { return (panel = FindPanel(browser)) != nullptr; }, 10000);
                             ASSERT_NE(nullptr, panel);
                             ::Sleep(300);
                             MektoTest::ClickButton(panel, IDC_ET_SELECTED_FILES);
                             // The other choice of the named folder than the last run.
                             MektoTest::ClickButton(panel, IDC_ET_CREATE_FOLDER);
                             namedFolder = MektoTest::IsChecked(panel, IDC_ET_CREATE_FOLDER);
                             DialogTest::PutText(panel, IDC_ET_LOCATION, chosen);
                             MektoTest::Click(browser, IDOK);
                         });
    EXPECT_EQ(Unzipped(L"ten.zip", "f04.txt f05.txt", L"host"), FilesBelow(namedFolder ? chosen + L"\\ten" : chosen));
    EXPECT_TRUE(SubkeysOf(kContextKey).empty());
    EXPECT_EQ(1u, launcher.starts.size());
}

// A hand-off whose program is missing shows the system's text and leaves
// no request behind.
TEST_F(FrameExtractScreenshot, AMissingProgramIsReportedAndLeavesNoRequest)
{
    UseStandInPrograms();
    ::DeleteFileW((programs_ + L"\\Kestrix.exe").c_str());
    ::DeleteFileW((programs_ + L"\\Mekto.exe").c_str());
    const std::wstring archive = OpenIn(L"ten.zip", L"missing", L"ten.zip");
    FocusTree();
    const struct {
        bool fast;
        bool needsRights;
        UINT id;
        const wchar_t* shot;
        const wchar_t* key;
    } cases[] = {
        {true, false, kExtractHere, L"frame-extract-kestrix-missing", kKestrixKey},
        {false, true, kExtractNamed, L"frame-extract-mekto-missing", kContextKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.shot));
        settings_->SetBool(Option::UseFastExtraction, c.fast ? 1 : 0);
        g_needsRights = c.needsRights;
        BoxAnswerer user(IDOK, controller_, c.shot);
        Command(c.id);
        PumpUntil([&] { return !user.Texts().empty(); }, 5000);
        const std::vector<std::wstring> texts = user.Texts();
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND), texts[0]);
        EXPECT_EQ(DialogTest::AppTitle(), user.Captions()[0]);
        EXPECT_TRUE(SubkeysOf(c.key).empty());
        EXPECT_EQ(1u, FilesBelow(archive.substr(0, archive.rfind(L'\\'))).size()) << "nothing extracted here";
    }
}

// The user's own key as other processes see HKEY_CURRENT_USER: below
// HKEY_USERS, which this process's redirection leaves alone.
std::wstring UserKeyUnderUsers()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    std::wstring path;
    wchar_t* sid = nullptr;
    if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
        path = sid;
    ::LocalFree(sid);
    ::CloseHandle(token);
    return path;
}

// One whole archive handed to the real Kestrix.exe of the program folder,
// which ends on its result page with the files unzip writes. The section
// the frame wrote lives in this process's private registry, so the test
// plays the part of the shared one: it copies the section to where Kestrix
// reads it and starts the program the frame named with the frame's
// parameters, adding only "--openfolder=0" so that no Explorer window opens.
TEST_F(FrameExtract, TheRealKestrixEndsOnItsResultPageWithTheFilesOfUnzip)
{
    const std::wstring users = UserKeyUnderUsers();
    ASSERT_FALSE(users.empty());
    MektoTest::RecordingLauncher launcher;
    settings_->SetBool(Option::UseFastExtraction, 1);
    const std::wstring archive = OpenIn(L"ten.zip", L"real-kestrix", L"ten.zip");
    const std::wstring folder = archive.substr(0, archive.rfind(L'\\'));
    Select({L"f01.txt", L"f02.txt"});
    FocusTree();
    Command(kExtractHere);
    ASSERT_EQ(1u, launcher.starts.size());
    const std::vector<std::wstring> sections = SubkeysOf(kKestrixKey);
    ASSERT_EQ(1u, sections.size());
    const std::wstring section = std::wstring(kKestrixKey) + L"\\" + sections[0];
    const std::wstring shared = users + L"\\" + section;
    {
        Base::UniqueRegKey from;
        Base::UniqueRegKey to;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, section.c_str(), 0, KEY_READ, from.put()));
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_USERS, shared.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                   to.put(), nullptr));
        ASSERT_EQ(ERROR_SUCCESS, ::RegCopyTreeW(from.get(), nullptr, to.get()));
    }
    const std::wstring program = launcher.starts[0].file;
    const std::size_t slash = program.rfind(L'\\');
    KestrixTest::Kestrix kestrix(launcher.starts[0].parameters + L" --openfolder=0", program.substr(0, slash + 1),
                                 program.substr(slash + 1));
    ASSERT_TRUE(kestrix.Started()) << Narrow(program);
    const HWND result = kestrix.WaitForWindow(
        [](HWND window) { return MektoTest::AllTexts(window).find(L" success / ") != std::wstring::npos; });
    ::RegDeleteTreeW(HKEY_USERS, shared.c_str());
    ASSERT_NE(nullptr, result) << "no result page";
    DialogTest::Photograph(result, L"frame-extract-real-kestrix");
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(0, kestrix.WaitForExit());

    std::vector<std::string> written = FilesBelow(folder);
    written.erase(std::remove(written.begin(), written.end(), "ten.zip"), written.end());
    EXPECT_EQ(Unzipped(L"ten.zip", "", L"unzipped"), written);
}

} // namespace
