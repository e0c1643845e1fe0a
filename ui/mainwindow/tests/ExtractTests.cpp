// Extracting from the main window over copies of archives the host made: the
// trees written are compared with what Debian's unzip, 7z and tar write on
// the host; the do-not-extract list, the suspicious-file warning and its
// safe-folder hand-over, the archive recycled afterwards, the output folder
// opened and the virus scan.

#include "MainWindowHost.h"
#include "StubEditorEvents.h"

#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "commands/LogManager.h"
#include "platform/FileNames.h"
#include "platform/RequestDigest.h"
#include "platform/TextFunctions.h"
#include "platform/tests/HostTools.h"
#include "plugin/ConfigurableFormat.h"
#include "resources/DialogIds.h"
#include "resources/ExtractMainIds.h"
#include "resources/MainWindowIds.h"
#include "support/RecordingLauncher.h"
#include "ui/controllers/ModeBackgroundJobs.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/dialogs/AutoRunDlg.h"
#include "ui/toolkit/DragDrop.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace {

using namespace MainWindowTest;
using MektoTest::TrashFolder;
using Base::ResultWord;

// SetUp deletes this key before each test, so a section found later was written by the test that
// finds it.
const wchar_t kContextKey[] = L"Software\\Quorbel\\Mekto\\Context";

std::wstring ExtractFixture(const wchar_t* name)
{
    // This is the original below the build folder. Open works on a copy of it, since tests
    // recycle, move and rewrite their archive, while the host tools of the tree comparison read
    // the original itself.
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-extract\\" + name;
}

// Takes what the test recycled out of the trash again.
void ForgetRecycled(const std::wstring& name)
{
    ::DeleteFileW((TrashFolder() + L"files\\" + name).c_str());
    ::DeleteFileW((TrashFolder() + L"info\\" + name + L".trashinfo").c_str());
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c < 128 ? c : '?');
    return out;
}

// The files below the folder, relative, sorted, "/" between levels.
void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::string>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    // A folder that does not exist gives the same empty list as an empty one. Tests that care
    // whether the folder is there ask Exists in addition.
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        // FindFirstFile reports the folder itself and its parent as directories; without this
        // check the recursion would go into "." again and again.
        if (name == L"." || name == L"..")
            continue;
        // A directory adds only the files below it to the list, so an empty folder leaves no trace
        // here. The "diff -r" of the tree comparison covers those.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L"\\" + name, prefix + name + L"/", out);
        else
            out.push_back(Narrow(prefix + name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // Every level sorts the whole shared list, and the outermost call, finishing last, gives the
    // final order. It is plain char order: "_aux" comes before "a_b.txt" because '_' is 95 and 'a'
    // is 97.
    std::sort(out.begin(), out.end());
}

std::vector<std::string> Files(const std::wstring& folder)
{
    // The paths have no leading separator, because the outermost prefix is empty:
    // "docs/sub/b.txt", whichever folder was listed. That makes two trees in different places
    // comparable with one EXPECT_EQ.
    std::vector<std::string> files;
    ListFiles(folder, L"", files);
    return files;
}

// The Context request sections below the product key.
std::vector<std::wstring> ContextSections()
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    // A missing key is not an error for the callers: it is the state SetUp leaves, and it means
    // that no request is waiting.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kContextKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    // A registry key name has at most 255 characters, so 256 holds the longest one with its
    // terminator.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // The length goes in as the size of the buffer and comes back as the length of the name,
        // so it has to be set anew in each round. Otherwise a short name would shrink the buffer
        // for the next one.
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    ::RegCloseKey(key);
    return names;
}

std::wstring SectionText(const std::wstring& id, const wchar_t* value)
{
    // The section is addressed by its id, the key name that ContextSections returned. The test
    // goes from the one to the other to see what was stored for the started program.
    return RegistryTest::GetText(HKEY_CURRENT_USER, std::wstring(kContextKey) + L"\\" + id, value);
}

// A visible dialog of this process holding the control.
HWND FindDialogWith(int control)
{
    // A window callback is a plain function pointer and cannot capture, so the control searched
    // for and the window found travel through the LPARAM in this struct.
    struct Search {
        int control;
        HWND found;
    } search {control, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) CALLBACK -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // Control numbers repeat between programs, so windows of other processes are left out.
            // The visibility check skips a dialog that is still being built, which the answering
            // threads would otherwise photograph or answer too early.
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                ::GetDlgItem(window, search->control)) {
                // Returning FALSE ends the enumeration at the first match. When nothing matches,
                // found stays null, and the polling callers take that as "not yet".
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Answers the suspicious-file warning with the button, keeping each
// warning's texts; the first is photographed under the shot name.
class WarningAnswerer {
public:
    // The thread starts polling inside the constructor, so the object has to exist before the call
    // that brings up the warning. That call blocks the test's thread in the modal dialog, and only
    // another thread can press the button.
    WarningAnswerer(int button, const wchar_t* shot = nullptr)
        : button_(button), shot_(shot ? shot : L""), thread_([this] { Serve(); })
    {
    }
    ~WarningAnswerer()
    {
        // The flag is looked at between rounds, so the join also waits for a round in progress,
        // which can last up to ten seconds when a warning refuses to close.
        stop_ = true;
        thread_.join();
    }
    std::vector<std::wstring> Contents()
    {
        // Returns a copy, because the thread may still add to the list. Serve stores the texts
        // before it presses the button, so once the extraction call has returned, the warning it
        // showed is already in here.
        std::lock_guard<std::mutex> hold(lock_);
        return contents_;
    }

private:
    void Serve()
    {
        // Each round handles one warning: find it, let it finish drawing, take picture and texts,
        // press the button, wait until it is gone. The stop flag ends the loop also when no
        // warning ever came.
        while (!stop_) {
            HWND warning = FindDialogWith(IDC_SUS_SAFE_FOLDER);
            if (!warning) {
                ::Sleep(10);
                continue;
            }
            ::Sleep(100);
            // The picture is taken before the button closes the dialog, and the emptied name keeps
            // later warnings from overwriting it.
            if (!shot_.empty()) {
                DialogTest::Photograph(warning, shot_);
                shot_.clear();
            }
            std::wstring texts = MektoTest::AllTexts(warning);
            // The dialog is recognised by this very control, which GetDlgItem finds even when it
            // is hidden. Whether the safe folder is offered therefore shows in the control's
            // visibility, and the marker line carries that into the recorded texts.
            if (::IsWindowVisible(::GetDlgItem(warning, IDC_SUS_SAFE_FOLDER)))
                texts += L"\n<safe folder offered>";
            {
                // The texts are stored before the button message is posted. In the other order the
                // extraction could return, and the test read the list, before the warning was in
                // it.
                std::lock_guard<std::mutex> hold(lock_);
                contents_.push_back(texts);
            }
            ::PostMessageW(warning, WM_COMMAND, button_, 0);
            // Without this wait the next round could find the same dialog while it is closing and
            // record it a second time, which would break the tests that expect exactly one
            // warning.
            MektoTest::WaitUntil([&] { return !::IsWindow(warning) || !::IsWindowVisible(warning); }, 10000);
        }
    }

    int button_;
    std::wstring shot_;
    // Written by the test's thread in the destructor and read by the polling thread, hence atomic.
    std::atomic<bool> stop_ {false};
    // Guards contents_ alone. shot_ needs no lock: after construction only the polling thread
    // touches it.
    std::mutex lock_;
    std::vector<std::wstring> contents_;
    // Has to stay the last member. Members are initialised in the order of their declaration, and
    // Serve uses the flag, the lock and the list as soon as the thread starts.
    std::thread thread_;
};

class Extract : public Host {
protected:
    // Puts the request key and the screening options into a known state for each test. A test that
    // switches a warning on does so after this, so its setting does not decide what the following
    // test sees.
    void SetUp() override
    {
        Host::SetUp();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kContextKey);
        // No warnings unless a case asks for them.
        settings_->SetString(Option::ExceptExtractExtensions, L"");
        settings_->SetBool(Option::WarnExeLnk, 0);
        settings_->SetBool(Option::ScanVirusOnExtracting, 0);
        settings_->SetBool(Option::OpenFolderAfterExtract, 0);
    }

    // A copy of the fixture in the scratch folder under the name, opened.
    std::wstring Open(const wchar_t* fixture, const std::wstring& name = {})
    {
        // Opening the same fixture twice in a test gives the same path again, so a path kept from
        // the first call still names the second copy. A test that needs two copies side by side
        // passes a name.
        const std::wstring copy = scratch_ / (name.empty() ? std::wstring(fixture) : name);
        // The copy overwrites an earlier one, as FALSE allows it. EXPECT is used here because the
        // ASSERT macros return without a value and cannot stand in a function that returns a
        // string.
        EXPECT_TRUE(::CopyFileW(ExtractFixture(fixture).c_str(), copy.c_str(), FALSE));
        EXPECT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        return copy;
    }

    // A fresh folder in the scratch folder, with a trailing backslash.
    std::wstring Target(const wchar_t* name)
    {
        // Only the path is made; creating the folder is left to the extraction. That is why a test
        // can tell a declined extraction from a finished one by asking whether the folder exists.
        const std::wstring folder = scratch_ / name;
        return folder + L"\\";
    }

    // The rows of the current folder showing the names.
    std::vector<int> Rows(std::initializer_list<const wchar_t*> names)
    {
        // The numbers are positions in the list as it is shown now, so the folder or view has to
        // be chosen before the call. They come back in the order of the names given, which the
        // drag tests rely on when they compare the dropped paths one by one.
        std::vector<int> rows;
        for (const wchar_t* name : names) {
            // A name that is not found is still added, as a negative row, so the result keeps one
            // number per name while the EXPECT below reports the failure.
            rows.push_back(Row(name));
            EXPECT_GE(rows.back(), 0) << Narrow(name);
        }
        return rows;
    }
};

TEST(ExtractSizeEvents, BucketsOverTheBoundaries)
{
    constexpr std::uint64_t MiB = 1048576;
    // A limit belongs to the bucket above it: 511999 gives 40 and 512000 gives 41, and 1 MiB - 1
    // still gives 41 while 1 MiB gives 2. Numbers 2 to 5 come with the code "1110", the others
    // with "1109". The last row is the largest 64-bit size, which has to land in the open-ended
    // bucket of 4096 MiB and more.
    const struct {
        std::uint64_t size;
        int number;
        const char* code;
    } cases[] = {
        {0, 40, "1109"},          {511999, 40, "1109"},      {512000, 41, "1109"},     {MiB - 1, 41, "1109"},
        {MiB, 2, "1110"},         {20 * MiB - 1, 2, "1110"}, {20 * MiB, 3, "1110"},    {40 * MiB, 4, "1110"},
        {60 * MiB, 5, "1110"},    {80 * MiB, 32, "1109"},    {100 * MiB, 33, "1109"},  {500 * MiB, 34, "1109"},
        {1024 * MiB, 35, "1109"}, {2048 * MiB, 36, "1109"},  {3072 * MiB, 37, "1109"}, {4096 * MiB - 1, 37, "1109"},
        {4096 * MiB, 38, "1109"}, {~0ull, 38, "1109"},
    };
    for (const auto& c : cases) {
        const GUI::SizeUsageEvent event = GUI::PickSizeUsageEvent(c.size);
        EXPECT_EQ(c.number, event.number) << c.size;
        // Compares the characters of the two codes; EXPECT_EQ on two char pointers would compare
        // addresses.
        EXPECT_STREQ(c.code, event.code) << c.size;
    }
}

TEST_F(Extract, WholeArchivesEqualTheHostToolsTrees)
{
    MektoTest::ServiceRecord record(L"extract-usage");
    ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
    struct Case {
        const wchar_t* fixture;
        const char* hostTool;   // extracts the archive (ARCHIVE) into the folder (FOLDER)
    };
    // The commands differ in how they treat the target: unzip and 7z create it, with 7z taking it
    // joined to -o without a blank, while tar -C needs an existing folder. Hence the mkdir, and
    // hence a command that names FOLDER twice.
    const Case cases[] = {
        {L"tree.zip", "unzip -q ARCHIVE -d FOLDER"},
        {L"tree.7z", "7z x -bd -y -oFOLDER ARCHIVE >/dev/null"},
        {L"tree.tar.gz", "mkdir -p FOLDER && tar xzf ARCHIVE -C FOLDER"},
    };
    BoxAnswerer closer(IDOK, controller_);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.fixture));
        const std::wstring archive = Open(c.fixture);
        const std::wstring ours = Target((std::wstring(L"ours-") + c.fixture).c_str());
        const std::wstring host = scratch_ / (std::wstring(L"host-") + c.fixture);
        // Drops the events of the previous archive, so the checks at the end of the round see this
        // extraction's events and nothing older.
        record.Clear();
        // The second argument asks for the archive to be recycled after the extraction and the
        // third for the output folder to be opened, as the tests for those two show. Both are off
        // here, so the result is the written tree alone.
        ASSERT_EQ(1u, controller_->ExtractAll(ours, false, false));
        std::string line = c.hostTool;
        // 7 is the length of "ARCHIVE", which each command holds once. The quotes keep a path with
        // blanks one argument for the host's shell.
        line.replace(line.find("ARCHIVE"), 7, "'" + UnixPath(ExtractFixture(c.fixture)) + "'");
        // 6 is the length of "FOLDER". The search starts at the beginning again after each
        // replacement, so it ends only if the paths put in do not contain that word themselves.
        for (std::size_t at; (at = line.find("FOLDER")) != std::string::npos;)
            line.replace(at, 6, "'" + UnixPath(host) + "'");
        HostRun(line);
        const std::vector<std::string> written = Files(ours);
        // Comparing the name lists first makes a failure readable: it prints the files missing on
        // either side before diff looks into them.
        EXPECT_EQ(Files(host), written);
        EXPECT_EQ(5u, written.size());
        // diff -r prints nothing for equal trees. It compares the bytes of the files and also
        // reports folders found on one side only, which the name lists cannot show.
        const std::string differences = HostRun("diff -r '" + UnixPath(host) + "' '" + UnixPath(ours) + "'");
        EXPECT_EQ("", differences);
        // The target was given with a trailing backslash, and the remembered path has to be
        // without it.
        EXPECT_EQ(ours.substr(0, ours.size() - 1), settings_->GetString(Option::ExtractLastPath));
        std::string events;
        for (const std::string& line : record.Lines())
            events += line + "\n";
        EXPECT_NE(std::string::npos, events.find("Qvt1109_004")) << events;
        // This is the recorded form of the size event {40, "1109"} from the bucket table above,
        // which stands for sizes from 0 to 511999 bytes.
        EXPECT_NE(std::string::npos, events.find("Qvt1109_040")) << events << " a file below 512000 bytes";
        controller_->CloseArchive();
    }
}

TEST_F(Extract, AFolderRowAndAFileRowWriteThoseEntriesWithTheirFolders)
{
    Open(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ShowFolder(L"docs");
    const std::wstring target = Target(L"rows");
    // The rows are picked inside "docs", and still the files are written below "docs/" in the
    // target. The folder row brings everything under it, down to "deep", so three of the archive's
    // five files appear.
    ASSERT_EQ(1u, controller_->ExtractEntries(Rows({L"sub", L"a.txt"}), target, false, false));
    EXPECT_EQ((std::vector<std::string> {"docs/a.txt", "docs/sub/b.txt", "docs/sub/deep/c.txt"}), Files(target));
}

TEST_F(Extract, TheDoNotExtractListMatchesWholePatternsAndNotesOnce)
{
    struct Case {
        const wchar_t* fixture;
        const wchar_t* list;
        std::vector<std::string> written;
        std::size_t notes;
    };
    // The patterns must fit the whole name, so "*.exe" takes x.exe and leaves y.ex, and "z" has no
    // extension to match. The rows also cover the separators ';', ',' with blanks around it, and
    // '|', and a pattern in capitals that matches lower-case names.
    const Case cases[] = {
        {L"screen.zip", L"*.exe;*.bat", {"a.txt", "y.ex", "z"}, 1},
        {L"screen.zip", L"*.EXE , *.txt", {"y.ex", "z"}, 1},
        {L"screen.zip", L"", {"a.txt", "x.exe", "y.ex", "z"}, 0},
        // Nothing left to mark: no note, and the job still runs.
        {L"excluded.zip", L"*.exe|*.bat", {}, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.list));
        settings_->SetString(Option::ExceptExtractExtensions, c.list);
        Open(c.fixture);
        // The counter gives each case its own target, so files of an earlier case cannot be
        // counted again. Being raised here, it is 1 during the first case, the one whose note is
        // photographed.
        const std::wstring target = Target((L"screened" + std::to_wstring(++index)).c_str());
        std::vector<std::wstring> texts;
        {
            BoxAnswerer closer(IDOK, controller_, index == 1 ? L"extract-exclusion-note" : nullptr);
            const ResultWord result = controller_->ExtractAll(target, false, false);
            // With every file excluded the return value is left open; what counts then is that
            // nothing was written and no note came.
            if (!c.written.empty()) {
                EXPECT_EQ(1u, result);
            }
            // Takes the texts out of the answerer before the block ends it, since the counting
            // below happens outside.
            texts = closer.Texts();
        }
        EXPECT_EQ(c.written, Files(target));
        // The note quotes the list in lower case but otherwise as it was typed: "*.EXE , *.txt"
        // appears as "*.exe , *.txt". The expected text is therefore built from a lowered copy of
        // the whole list.
        std::wstring lowered = c.list;
        Base::MakeLower(lowered);
        std::wstring note;
        Base::FormatString(note, Base::LoadResourceText(IDS_XM_ARCHIVE_EXCLUDED).c_str(), lowered.c_str());
        // Counts boxes whose complete text equals the note, so a note shown twice, or one with
        // another list in it, fails as well.
        EXPECT_EQ(c.notes, static_cast<std::size_t>(std::count(texts.begin(), texts.end(), note)));
        controller_->CloseArchive();
    }

    // The rows' extraction notes in its own words.
    settings_->SetString(Option::ExceptExtractExtensions, L"*.exe");
    Open(L"screen.zip");
    const std::wstring target = Target(L"selected");
    BoxAnswerer closer(IDOK, controller_);
    // Two files are missing from the result for different reasons: x.exe was picked but is on the
    // list, and y.ex was not picked at all.
    ASSERT_EQ(1u, controller_->ExtractEntries(Rows({L"x.exe", L"a.txt", L"z"}), target, false, false));
    EXPECT_EQ((std::vector<std::string> {"a.txt", "z"}), Files(target));
    std::wstring note;
    // A picked selection uses another text than a whole archive does, so the note is looked up
    // under its own resource.
    Base::FormatString(note, Base::LoadResourceText(IDS_XM_SELECTED_EXCLUDED).c_str(), L"*.exe");
    const std::vector<std::wstring> texts = closer.Texts();
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), note));
}

using ExtractScreenshot = Extract;

TEST_F(ExtractScreenshot, SuspiciousFilesAskOnceAndADeclineWritesNothing)
{
    struct Case {
        const wchar_t* fixture;
        int option;                // the option that makes the entry suspicious
    };
    // Built once by a lambda called on the spot, so the result can be const. The reason quotes the
    // extension without the dot and bars that the option's list puts around it: "|.wsf|" becomes
    // "wsf".
    const std::wstring contains = [] {
        std::wstring text;
        Base::FormatString(text, Base::LoadResourceText(IDS_SUSPICION_CONTAINS).c_str(), L"wsf");
        return text;
    }();
    const Case cases[] = {
        {L"double.zip", Option::SuspicionWarningDoubleExt},
        {L"watched.zip", Option::WarningExtensions},
        {L"pattern.zip", Option::SuspicionWarningPattern},
    };
    // Runs parallel to cases: the reason at an index is the one expected for the fixture at the
    // same index. A new case needs its reason at the same place.
    const std::wstring reasons[] = {Base::LoadResourceText(IDS_SUSPICION_DOUBLE_EXTENSION), contains,
                                    Base::LoadResourceText(IDS_SUSPICION_ABNORMAL_PATTERN)};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.fixture));
        // The general switch is on for every case and exactly one of the three causes with it, so
        // the reason found in the warning can come only from the cause under test. When the
        // extension list is not the cause it holds ".xyz" in place of the watched ".wsf".
        settings_->SetBool(Option::WarnExeLnk, 1);
        settings_->SetBool(Option::SuspicionWarningDoubleExt, c.option == Option::SuspicionWarningDoubleExt);
        settings_->SetBool(Option::SuspicionWarningPattern, c.option == Option::SuspicionWarningPattern);
        settings_->SetString(Option::WarningExtensions, c.option == Option::WarningExtensions ? L"|.wsf|" : L"|.xyz|");
        const std::wstring archive = Open(c.fixture);
        // The increment makes the number run from 1 for the rest of the round: the targets are
        // yes1, no1 and rows1, and 1 marks the case that is photographed.
        const std::wstring reason = reasons[index++];

        // Yes: asked once, everything written.
        const std::wstring yes = Target((L"yes" + std::to_wstring(index)).c_str());
        {
            BoxAnswerer closer(IDOK, controller_);
            WarningAnswerer user(IDYES, index == 1 ? L"extract-suspicious-warning" : nullptr);
            EXPECT_EQ(1u, controller_->ExtractAll(yes, false, false));
            // The extraction has returned by now, so a second question would be in the list too.
            // Checking the size with ASSERT also protects the access to the first element below.
            const std::vector<std::wstring> contents = user.Contents();
            ASSERT_EQ(1u, contents.size());
            EXPECT_NE(std::wstring::npos, contents[0].find(reason)) << Narrow(contents[0]);
            EXPECT_NE(std::wstring::npos, contents[0].find(archive.substr(archive.rfind(L'\\') + 1)))
                << Narrow(contents[0]);
        }
        EXPECT_EQ(3u, Files(yes).size());

        // No: 3840, nothing written and no empty target left.
        const std::wstring no = Target((L"no" + std::to_wstring(index)).c_str());
        {
            BoxAnswerer closer(IDOK, controller_);
            WarningAnswerer user(IDNO);
            // 3840 is the result of an extraction the user declined. It differs both from success,
            // 1, and from the error codes the other tests expect.
            EXPECT_EQ(3840u, controller_->ExtractAll(no, false, false));
            EXPECT_EQ(1u, user.Contents().size());
        }
        EXPECT_FALSE(Exists(no)) << "the empty target is removed";

        // The rows' extraction declined writes nothing either.
        const std::wstring rows = Target((L"rows" + std::to_wstring(index)).c_str());
        {
            BoxAnswerer closer(IDOK, controller_);
            WarningAnswerer user(IDNO);
            // In double.zip neither picked row is the suspicious report.pdf.exe, and still the
            // declined result is expected. The screening therefore has to look at more than the
            // rows that were picked.
            EXPECT_EQ(3840u, controller_->ExtractEntries(Rows({L"a.txt", L"b.txt"}), rows, false, false));
        }
        EXPECT_TRUE(Files(rows).empty());
        controller_->CloseArchive();
    }
}

TEST_F(Extract, TheSafeFolderHandsTheArchiveToAnElevatedInstance)
{
    settings_->SetBool(Option::WarnExeLnk, 1);
    settings_->SetBool(Option::SuspicionWarningDoubleExt, 1);
    // Together with the warning itself this option makes the dialog show its safe-folder button;
    // the marker check below depends on it.
    settings_->SetBool(Option::UseLinkToProtectionFolder, 1);
    const std::wstring archive = Open(L"double.zip");
    const std::wstring target = Target(L"safe");
    {
        // While the launcher lives, program starts are written down and not carried out, so the
        // stub path need not exist. It ends with this block, and the second half of the test meets
        // a start that really fails.
        MektoTest::RecordingLauncher launcher;
        controller_->SetSafeFolderProgramForTesting(L"C:\\stub\\Mekto.exe");
        BoxAnswerer closer(IDOK, controller_);
        WarningAnswerer user(IDC_SUS_SAFE_FOLDER, L"extract-safe-folder-offer");
        // The hand-over ends this instance's extraction with the same result as a decline, and
        // like a decline it leaves no target folder behind.
        EXPECT_EQ(3840u, controller_->ExtractAll(target, false, false));
        ASSERT_EQ(1u, user.Contents().size());
        EXPECT_NE(std::wstring::npos, user.Contents()[0].find(L"<safe folder offered>"));
        EXPECT_FALSE(Exists(target));
        ASSERT_EQ(1u, launcher.starts.size());
        const ProgramStart& start = launcher.starts[0];
        EXPECT_EQ(L"Runas", start.verb);
        EXPECT_EQ(L"C:\\stub\\Mekto.exe", start.file);
        const std::vector<std::wstring> sections = ContextSections();
        // SetUp emptied the key, so the one section must come from this hand-over, and its name is
        // the id that the command line has to carry.
        ASSERT_EQ(1u, sections.size());
        const std::wstring& id = sections[0];
        EXPECT_EQ(L"extractprotection", SectionText(id, L"Command"));
        EXPECT_EQ(archive, SectionText(id, L"Source0"));
        EXPECT_EQ(archive.substr(0, archive.rfind(L'\\')), SectionText(id, L"BaseDirectory"));
        const std::wstring expected = L"/context " + id + L" /digest=";
        // ASSERT matters here: the next line cuts the digest off at the end of the expected text,
        // and substr throws when the parameters are shorter than that.
        ASSERT_EQ(expected, start.parameters.substr(0, expected.size()));
        const std::wstring digest = start.parameters.substr(expected.size());
        EXPECT_EQ(64u, digest.size());
        // The digest is the one the elevated instance recomputes from the section.
        HKEY section = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str(),
                                                 0, KEY_QUERY_VALUE, &section));
        // The values are read back from the registry and not taken from the test's own
        // expectations, so the digest is checked against what was really stored. The id goes into
        // the check as well, which ties the digest to this one section.
        std::vector<Base::RequestValue> values;
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Base::ReadRequestValues(section, values));
        ::RegCloseKey(section);
        EXPECT_TRUE(Base::RequestDigestMatches(digest, id, values));
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kContextKey);

    // A program that cannot start: no section stays, the log names the program.
    const std::wstring missing = scratch_ / L"missing\\Mekto.exe";
    // The parent folder does not exist either, so the start has to fail.
    controller_->SetSafeFolderProgramForTesting(missing);
    BoxAnswerer closer(IDOK, controller_);
    WarningAnswerer user(IDC_SUS_SAFE_FOLDER);
    // A failed start is an error with its own code, not the 3840 of a successful hand-over. Its
    // section has to go, since no program was started that would pick it up.
    EXPECT_EQ(0x64040500u, controller_->ExtractAll(target, false, false));
    EXPECT_TRUE(ContextSections().empty());
    EXPECT_FALSE(Exists(target));
    LogManager* log = mediator_.GetLogManager();
    ASSERT_NE(nullptr, log);
    ActivityCollection& collection = log->GetCollection();
    // Held while the entry is read: GetLastEntry returns a pointer into the collection, which must
    // not change until the last check is done.
    ActivityCollection::ReadLock hold(collection);
    ASSERT_NE(nullptr, collection.GetLastEntry());
    EXPECT_EQ(0x64040500u, collection.GetLastEntry()->result);
    EXPECT_EQ(missing, collection.GetLastEntry()->GetText());
}

TEST_F(Extract, TheArchiveIsRecycledAfterTheExtraction)
{
    BoxAnswerer closer(IDOK, controller_);
    // The trash is shared beyond this test's scratch folder. The process id in the file names
    // keeps leftovers of another run from being taken for the files recycled here.
    const std::wstring unique = std::to_wstring(::GetCurrentProcessId());

    // Every volume of a ".001" set.
    std::vector<std::wstring> volumes;
    for (const wchar_t* suffix : {L".001", L".002", L".003"}) {
        const std::wstring name = L"split" + unique + L".zip" + suffix;
        // The volumes are copied by hand, since Open copies a single file. The id goes in front of
        // ".zip" and the volume number stays at the end, for example split1234.zip.001, so the set
        // still belongs together.
        ASSERT_TRUE(::CopyFileW(ExtractFixture((std::wstring(L"split.zip") + suffix).c_str()).c_str(),
                                (scratch_ / name).c_str(), FALSE));
        volumes.push_back(name);
    }
    // Only the first volume is opened; the others have to be found through it, and recycled with
    // it.
    ASSERT_EQ(1u, controller_->OpenArchive(scratch_ / volumes[0], nullptr));
    const std::wstring split = Target(L"split");
    ASSERT_EQ(1u, controller_->ExtractAll(split, true, false));
    EXPECT_EQ((std::vector<std::string> {"blob.bin"}), Files(split));
    for (const std::wstring& name : volumes) {
        // Both halves are needed: a volume that is gone could have been deleted, and one that is
        // in the trash could have been copied there.
        EXPECT_FALSE(Exists(scratch_ / name)) << Narrow(name);
        EXPECT_TRUE(Exists(TrashFolder() + L"files\\" + name)) << Narrow(name);
        ForgetRecycled(name);
    }
    controller_->CloseArchive();

    // A tar unpacked from its gzip: the tar and the gzip file, once each.
    const std::wstring gzip = L"tree" + unique + L".tar.gz";
    Open(L"tree.tar.gz", gzip);
    // For a .tar.gz the current archive is the tar unpacked into a temporary folder, not the file
    // that was opened. Recycling has to treat both files.
    const std::wstring tar = archives_->GetCurrentArchivePath();
    ASSERT_NE(std::wstring::npos, tar.find(L"_MKTMP")) << "opened through its tar";
    const std::wstring out = Target(L"gzip");
    ASSERT_EQ(1u, controller_->ExtractAll(out, true, false));
    EXPECT_EQ(5u, Files(out).size());
    EXPECT_FALSE(Exists(scratch_ / gzip));
    EXPECT_FALSE(Exists(tar));
    const std::wstring tarName = tar.substr(tar.rfind(L'\\') + 1);
    EXPECT_TRUE(Exists(TrashFolder() + L"files\\" + gzip));
    EXPECT_TRUE(Exists(TrashFolder() + L"files\\" + tarName));
    // Cutting the 3 characters of ".gz" and adding ".2.gz" gives, for example, tree1234.tar.2.gz,
    // the name looked for as a second copy of the gzip file. It would be there if the file had
    // been put into the trash twice.
    EXPECT_FALSE(Exists(TrashFolder() + L"files\\" + gzip.substr(0, gzip.size() - 3) + L".2.gz"));
    ForgetRecycled(gzip);
    ForgetRecycled(tarName);
}

TEST_F(Extract, TheOutputFolderOpensOnlyAfterAnExtractAndOpen)
{
    // The option stays on for both rounds, so what makes the difference is the third argument of
    // the extraction and not the setting.
    settings_->SetBool(Option::OpenFolderAfterExtract, 1);
    Open(L"tree.zip");
    MektoTest::RecordingLauncher launcher;
    BoxAnswerer closer(IDOK, controller_);
    for (bool openFolder : {false, true}) {
        SCOPED_TRACE(openFolder);
        launcher.starts.clear();
        const std::wstring target = Target(openFolder ? L"opened" : L"plain");
        ASSERT_EQ(1u, controller_->ExtractAll(target, false, openFolder));
        // In the opening round this ends as soon as a start is recorded. In the plain round no
        // start should come, so the full 500 ms pass, which gives a late, unwanted one the time to
        // show up.
        PumpUntil([&] { return !launcher.starts.empty(); }, openFolder ? 10000 : 500);
        std::size_t opened = 0;
        // Counts starts that name the target, compared without its trailing backslash. Starts of
        // anything else do not count, and a folder opened twice gives 2 and fails.
        for (const ProgramStart& start : launcher.starts)
            opened += start.file.find(target.substr(0, target.size() - 1)) != std::wstring::npos;
        EXPECT_EQ(openFolder ? 1u : 0u, opened);
    }
}

TEST_F(ExtractScreenshot, TheVirusScanGivesTheScannerTheWorkFolder)
{
    Open(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    MektoTest::ServiceRecord record(L"scan-usage");
    ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
    wchar_t self[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The running test program plays the scanner, because its path surely names an existing file.
    // The launcher further down records the start, so it is not run a second time.
    settings_->SetString(Option::VirusScanner, self);
    // The placeholder is the whole parameter text, so what the launcher records is the bare path
    // of the work folder, and Files can use it as it is.
    settings_->SetString(Option::VirusScannerParam, L"%DESTDIR%");
    std::wstring folder;
    {
        MektoTest::RecordingLauncher launcher;
        // With no rows given the whole archive is unpacked for the scanner, hence the five files
        // in the folder.
        ASSERT_EQ(1u, controller_->ScanForViruses({}));
        ASSERT_EQ(1u, launcher.starts.size());
        EXPECT_EQ(self, launcher.starts[0].file);
        folder = launcher.starts[0].parameters;
        EXPECT_NE(std::wstring::npos, folder.find(L"_MKTMP")) << Narrow(folder);
        EXPECT_EQ(5u, Files(folder).size());
    }
    bool scanned = false;
    for (const std::string& line : record.Lines())
        scanned = scanned || line.find("Qvt1087_022") != std::string::npos;
    EXPECT_TRUE(scanned);
    controller_->CloseArchive();
    EXPECT_FALSE(Exists(folder)) << "gone with the archive";

    // Without a scanner the antivirus notice comes instead.
    settings_->SetString(Option::VirusScanner, scratch_ / L"no-scanner.exe");
    Open(L"tree.zip");
    bool shown = false;
    // The notice is modal and keeps this thread inside ScanForViruses, so a second thread has to
    // find and close it. If none appears within 20 seconds the thread gives up and shown stays
    // false.
    std::thread user([&] {
        HWND notice = nullptr;
        MektoTest::WaitUntil([&] { return (notice = FindDialogWith(IDC_AVN_CONNECT)) != nullptr; }, 20000);
        if (!notice)
            return;
        shown = true;
        DialogTest::Photograph(notice, L"extract-antivirus-notice");
        ::PostMessageW(notice, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(0u, controller_->ScanForViruses({}));
    // After the join the plain bool can be read without a lock, as its only writer has ended.
    user.join();
    EXPECT_TRUE(shown);
}

// The names a data source offers as a file drop.
std::vector<std::wstring> DroppedNames(DataSource& source)
{
    std::vector<std::wstring> names;
    FORMATETC format {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium {};
    // A source without a file drop gives an empty list, which is what the failed drag at the end
    // of the next test expects.
    if (FAILED(source.GetDataObject()->GetData(&format, &medium)))
        return names;
    auto drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal));
    // The index 0xFFFFFFFF asks DragQueryFile for the number of files and not for a name.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        wchar_t name[MAX_PATH * 2] {};
        ::DragQueryFileW(drop, index, name, MAX_PATH * 2);
        names.push_back(name);
    }
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    return names;
}

TEST_F(Extract, DraggedEntriesBecomeFilesInAWorkFolderUntilTheArchiveCloses)
{
    const std::wstring archive = Open(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ShowFolder(L"docs");

    // Rows of the folder view: their paths inside the work folder.
    DataSource rows;
    DragOutRequest request;
    request.sourceKind = DragOutRequest::kMainList;
    // The drop has to list the rows in this order: the checks below take the folder as the first
    // name and the file as the second.
    request.rows = Rows({L"sub", L"a.txt"});
    request.dataSource = &rows;
    ASSERT_EQ(1u, controller_->ExtractForDragOut(request));
    const std::vector<std::wstring> dropped = DroppedNames(rows);
    ASSERT_EQ(2u, dropped.size());
    // Cuts the 10 characters of "docs\a.txt" off the second path. What is left is the work folder
    // with its trailing backslash, so paths inside the archive can be appended directly.
    const std::wstring work = dropped[1].substr(0, dropped[1].size() - std::wstring(L"docs\\a.txt").size());
    EXPECT_NE(std::wstring::npos, work.find(L"_MKTMP"));
    EXPECT_EQ(work + L"docs\\sub", dropped[0]);
    EXPECT_EQ(work + L"docs\\a.txt", dropped[1]);
    for (const std::wstring& name : dropped)
        EXPECT_TRUE(Exists(name)) << Narrow(name);

    // The tree's root: one folder named after the archive holding all of it.
    DataSource root;
    DragOutRequest whole;
    whole.sourceKind = DragOutRequest::kFolderTree;
    whole.node = &controller_->GetViewHandler()->GetRoot();
    whole.wholeArchive = 1;
    whole.dataSource = &root;
    ASSERT_EQ(1u, controller_->ExtractForDragOut(whole));
    const std::vector<std::wstring> folder = DroppedNames(root);
    ASSERT_EQ(1u, folder.size());
    // The folder is named after the archive without its extension, tree.zip giving "tree".
    EXPECT_EQ(L"\\tree", folder[0].substr(folder[0].rfind(L'\\')));
    EXPECT_EQ(5u, Files(folder[0]).size());

    // The archive moved away: the failure, shown, and no files.
    controller_->CloseArchive();
    EXPECT_FALSE(Exists(work)) << "closing the archive deletes the work folder";
    EXPECT_FALSE(Exists(folder[0]));
    Open(L"tree.zip");
    // The path from the first Open is still right, because opening the fixture again puts the copy
    // at the same place. The move comes after the opening, so the list still has rows to drag
    // while the file behind them is gone.
    ASSERT_TRUE(::MoveFileW(archive.c_str(), (archive + L".moved").c_str()));
    DataSource none;
    DragOutRequest gone;
    gone.rows = {Row(L"top.txt")};
    gone.dataSource = &none;
    // The same code that deleting an entry gives when its archive has vanished, with the text
    // "Cannot find the file."
    EXPECT_EQ(0x1000200u, controller_->ExtractForDragOut(gone));
    EXPECT_TRUE(DroppedNames(none).empty());
}

// In a filter view the dragged files lie bare in the work folder; dragging
// every row of the list lets the suspicious-file warning offer the safe
// folder, dragging some of them does not.
TEST_F(Extract, DraggedFilterRowsAreBareAndOnlyAllRowsOfferTheSafeFolder)
{
    Open(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ASSERT_EQ(1u, controller_->GetViewHandler()->AddFilter(1, new ExtensionFilter(L"*.txt")));
    ASSERT_EQ(1u, controller_->GetViewHandler()->SetView(1));
    Pump();
    DataSource rows;
    DragOutRequest request;
    // The filter view shows files from different folders in one list: c.txt lies in docs/sub/deep
    // and a.txt in docs. No folder has to be opened to reach them.
    request.rows = Rows({L"c.txt", L"a.txt"});
    request.dataSource = &rows;
    ASSERT_EQ(1u, controller_->ExtractForDragOut(request));
    const std::vector<std::wstring> dropped = DroppedNames(rows);
    ASSERT_EQ(2u, dropped.size());
    // Everything after the last backslash must be the bare name. The next check, that both have
    // the same parent, shows that the folders from the archive were dropped.
    EXPECT_EQ(L"\\c.txt", dropped[0].substr(dropped[0].rfind(L'\\')));
    EXPECT_EQ(dropped[0].substr(0, dropped[0].rfind(L'\\')), dropped[1].substr(0, dropped[1].rfind(L'\\')))
        << "both lie in the work folder itself";
    for (const std::wstring& name : dropped)
        EXPECT_TRUE(Exists(name)) << Narrow(name);
    controller_->GetViewHandler()->SetView(0);
    controller_->CloseArchive();

    settings_->SetBool(Option::WarnExeLnk, 1);
    settings_->SetBool(Option::SuspicionWarningDoubleExt, 1);
    settings_->SetBool(Option::UseLinkToProtectionFolder, 1);
    Open(L"double.zip");
    // The three names are all the rows of double.zip, the single one is a part of them. Both
    // selections contain the suspicious file, so the offer can depend only on whether everything
    // is dragged.
    const struct {
        std::vector<const wchar_t*> names;
        bool offered;
    } cases[] = {{{L"a.txt", L"report.pdf.exe", L"b.txt"}, true}, {{L"report.pdf.exe"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.size());
        DataSource source;
        DragOutRequest drag;
        for (const wchar_t* name : c.names)
            drag.rows.push_back(Row(name));
        drag.dataSource = &source;
        // A new answerer for each selection, so its list holds the warnings of this drag alone.
        WarningAnswerer user(IDYES);
        EXPECT_EQ(1u, controller_->ExtractForDragOut(drag));
        const std::vector<std::wstring> contents = user.Contents();
        ASSERT_EQ(1u, contents.size());
        EXPECT_EQ(c.offered, contents[0].find(L"<safe folder offered>") != std::wstring::npos) << Narrow(contents[0]);
        // Answered with Yes, the warning must not cost any of the picked files.
        EXPECT_EQ(c.names.size(), DroppedNames(source).size());
    }
}

TEST_F(Extract, RunningARowOpensItsFileOrChangesTheFolder)
{
    Open(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ShowFolder(L"docs");

    // ".." selects the parent; a folder row shows that folder; neither runs anything.
    PostedMessages posted({WM_APP + 46});
    ASSERT_EQ(1u, controller_->RunEntries(Row(L".."), 1));
    Pump();
    EXPECT_GE(Row(L"docs"), 0) << "the archive's root is shown";
    ASSERT_EQ(1u, controller_->RunEntries(Row(L"docs"), 1));
    Pump();
    EXPECT_GE(Row(L"sub"), 0) << "docs is shown";
    EXPECT_EQ(2u, posted.Count(WM_APP + 46));
    EXPECT_EQ(0u, controller_->GetExecuterCount());

    // Mode 2: the chosen program gets the extracted file as one argument,
    // even when the temporary folder's path holds a blank.
    const std::wstring record = scratch_ / L"arguments.txt";
    // The blank is the point of this part: unquoted, the path would reach the program as
    // "...\temp", "with" and "blank\..." and be recorded as at least three lines.
    const std::wstring blankTemp = scratch_ / L"temp with blank\\";
    ::CreateDirectoryW(blankTemp.c_str(), nullptr);
    // Both variables are redirected and then put back directly after the run. The result is kept
    // in a variable until that is done, because a failing ASSERT leaves the test at once and would
    // skip the restoring.
    wchar_t oldTemp[MAX_PATH] {}, oldTmp[MAX_PATH] {};
    ::GetEnvironmentVariableW(L"TEMP", oldTemp, MAX_PATH);
    ::GetEnvironmentVariableW(L"TMP", oldTmp, MAX_PATH);
    ::SetEnvironmentVariableW(L"TEMP", blankTemp.c_str());
    ::SetEnvironmentVariableW(L"TMP", blankTemp.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
    settings_->SetString(Option::SpecifiedProgram,
                         std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe");
    const ResultWord ran = controller_->RunEntries(Row(L"a.txt"), 2);
    ::SetEnvironmentVariableW(L"TEMP", oldTemp);
    ::SetEnvironmentVariableW(L"TMP", oldTmp);
    ASSERT_EQ(1u, ran);
    // The run returns while the program is still working. Both conditions are needed: the runner
    // must have gone, and the record must have been written, before the arguments can be read.
    EXPECT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && Exists(record); }, 30000));
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
    const std::string arguments = MektoTest::ScratchFolder::ReadFile(record);
    const std::string expectedStart = Narrow(blankTemp);
    // The argument has to start with the redirected folder, blank included, which shows that no
    // quote and no other argument stands before it.
    EXPECT_EQ(0u, arguments.find(expectedStart)) << arguments;
    EXPECT_NE(std::string::npos, arguments.find("\\a.txt\r\n")) << arguments;
    EXPECT_EQ(1, std::count(arguments.begin(), arguments.end(), '\n')) << "one argument: " << arguments;
}

// Mode 3 hands the file to option 126's program unless option 127 finds a
// registered program for the file's extension; an entry without extension
// has none.
TEST_F(Extract, RunModeThreeStartsTheDefaultProgramWithTheFile)
{
    // The first case switches the search for a registered program off. The second switches it on
    // with an entry that has no extension, so the search finds nothing and the default program is
    // started after all.
    const struct {
        const wchar_t* archive;
        const wchar_t* entry;
        BOOL registeredFirst;
    } cases[] = {{L"tree.zip", L"top.txt", 0}, {L"screen.zip", L"z", 1}};
    const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.entry));
        Open(c.archive);
        BoxAnswerer closer(IDOK, controller_);
        // Each case has its own record. A shared one would already exist in the second round and
        // end the wait before the program had run.
        const std::wstring record = scratch_ / (std::wstring(c.entry) + L".args");
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
        settings_->SetString(Option::DefaultProgram, stub);
        settings_->SetBool(Option::ExecuteDefPrgIfNotRegisteredPrg, c.registeredFirst);
        ASSERT_EQ(1u, controller_->RunEntries(Row(c.entry), 3));
        EXPECT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && Exists(record); }, 30000));
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
        const std::string arguments = MektoTest::ScratchFolder::ReadFile(record);
        EXPECT_NE(std::string::npos, arguments.find("_MKTMP")) << arguments;
        EXPECT_NE(std::string::npos, arguments.find("\\" + Narrow(c.entry) + "\r\n")) << arguments;
        EXPECT_EQ(1, std::count(arguments.begin(), arguments.end(), '\n')) << arguments;
        controller_->CloseArchive();
    }
}

// A double-click on a file that no program is registered for asks for one
// ("Temporary Connecting Program"); the program chosen there is started with
// the extracted file and kept as the next proposal.
TEST_F(ExtractScreenshot, ADoubleClickedFileWithoutAProgramOpensInTheProgramChosenForIt)
{
    Open(L"unassociated.zip");
    settings_->SetString(Option::DefaultProgram, L"");
    settings_->SetString(Option::SpecifiedProgram, L"");
    const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
    const std::wstring record = scratch_ / L"arguments.txt";
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
    const int row = Row(L"notes.mkqz");
    ASSERT_GE(row, 0);

    // Written by the thread and compared only after the join, so it needs no lock.
    std::wstring proposed;
    // Ends the thread when the chooser never appears. Without it a failing test would hang in the
    // join and not report anything.
    std::atomic<bool> done {false};
    std::thread user([&] {
        HWND chooser = nullptr;
        while (!done && !(chooser = FindDialogWith(IDC_USP_PROGRAM)))
            ::Sleep(10);
        if (!chooser)
            return;
        // The proposal is read before the stub's path replaces it in the same control.
        proposed = MektoTest::ItemText(chooser, IDC_USP_PROGRAM);
        DialogTest::Photograph(chooser, L"extract-run-choose-program");
        DialogTest::PutText(chooser, IDC_USP_PROGRAM, stub);
        ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    });
    // The user's double-click on the row's name.
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // LVM_GETITEMRECT reads from the left field which part of the row is wanted and then fills in
    // the whole rectangle. Asking for the label puts the click on the name itself.
    RECT label {LVIR_LABEL, 0, 0, 0};
    ::SendMessageW(List(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&label));
    const LPARAM point = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    ::SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    ::SendMessageW(List(), WM_LBUTTONUP, 0, point);
    const bool ran = PumpUntil([&] { return controller_->GetExecuterCount() == 0 && Exists(record); }, 30000);
    // The result of the wait is kept until the thread has been joined and the environment
    // restored. An ASSERT before that would leave with a joinable thread, whose destructor ends
    // the whole program.
    done = true;
    user.join();
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
    ASSERT_TRUE(ran) << "the chosen program never ran";

    EXPECT_EQ(L"notepad.exe", proposed) << "with no program kept, Notepad is proposed";
    const std::string arguments = MektoTest::ScratchFolder::ReadFile(record);
    EXPECT_NE(std::string::npos, arguments.find("_MKTMP")) << arguments;
    EXPECT_NE(std::string::npos, arguments.find("\\notes.mkqz\r\n")) << "the program got the extracted file: " << arguments;
    EXPECT_EQ(1, std::count(arguments.begin(), arguments.end(), '\n')) << arguments;
    EXPECT_EQ(stub, settings_->GetString(Option::SpecifiedProgram));
}

// Entry names Windows cannot hold in a file name (a character it refuses, a
// device name) are listed as they are written: every row extracts, under the
// name the row shows.
TEST_F(Extract, NamesWindowsCannotHoldAreListedAndWrittenTheSameSafeWay)
{
    Open(L"unsafe.zip");
    BoxAnswerer closer(IDOK, controller_);
    std::vector<std::wstring> rows = ListTexts();
    std::sort(rows.begin(), rows.end());
    // Shows both rules: a device name gets an underscore in front, so "con.txt" becomes
    // "_con.txt", and a refused character is replaced by one, so "pipe|name.txt" becomes
    // "pipe_name.txt". The rows are sorted first, because their order in the list is not the
    // subject.
    const std::vector<std::wstring> expected = {L"_aux", L"_con.txt", L"_nul.txt", L"a_b.txt", L"dir",
                                                L"pipe_name.txt", L"q_uote.txt"};
    EXPECT_EQ(expected, rows);
    ShowFolder(L"dir");
    EXPECT_GE(Row(L"star_.txt"), 0) << "a name in a folder too";

    const std::wstring target = Target(L"unsafe");
    ASSERT_EQ(1u, controller_->ExtractAll(target, false, false));
    EXPECT_EQ((std::vector<std::string> {"_aux", "_con.txt", "_nul.txt", "a_b.txt", "dir/star_.txt", "pipe_name.txt",
                                         "q_uote.txt"}),
              Files(target));
    // The entries contain their stored names, so the contents prove that each file got the data of
    // the right entry and not only a fitting name.
    EXPECT_EQ("text of pipe|name.txt\n", MektoTest::ScratchFolder::ReadFile(target + L"pipe_name.txt"));
    EXPECT_EQ("text of con.txt\n", MektoTest::ScratchFolder::ReadFile(target + L"_con.txt"));
    // The message after << is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(closer.Texts().empty()) << Narrow(closer.Texts().front());
}

// The archive moved away after it was opened: the extraction's failure is
// logged, and nothing is started.
TEST_F(Extract, RunningARowOfAMissingArchiveStartsNothing)
{
    const std::wstring archive = Open(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ASSERT_TRUE(::MoveFileW(archive.c_str(), (archive + L".moved").c_str()));
    // The run itself reports 1 although nothing could be extracted; the failure is found in the
    // log and in the missing runner.
    EXPECT_EQ(1u, controller_->RunEntries(Row(L"top.txt"), 1));
    Pump();
    EXPECT_EQ(0u, controller_->GetExecuterCount());
    LogManager* log = mediator_.GetLogManager();
    ASSERT_NE(nullptr, log);
    ActivityCollection& collection = log->GetCollection();
    ActivityCollection::ReadLock hold(collection);
    ASSERT_NE(nullptr, collection.GetLastEntry());
    EXPECT_FALSE(Base::IsSuccess(collection.GetLastEntry()->result)) << std::hex << collection.GetLastEntry()->result;
}

// The auto-run dialog as the user meets it: its offers are kept, the first
// one is photographed, and the chosen kind (0: Esc) answers it.
struct AutoRunUser {
    // Every run that is to be judged starts from a newly assigned object, so offers and paths of
    // an earlier run do not mix with the new ones. It is a global because the dialog runner is a
    // free function with the dialog as its only argument.
    int choose = 0;
    std::wstring shot;
    std::vector<std::vector<int>> offered;
    // Gets the path of each offer in turn. The last offer's path is the temporary folder with a
    // trailing backslash, which is why the tests take back() and append file names to it.
    std::vector<std::wstring> paths;
} g_autoRun;

INT_PTR RunAutoRunAsTheUser(CDialog& dialog)
{
    // The same hook receives other dialogs as well. Those are shown normally, and only the
    // auto-run dialog is answered here.
    auto* autoRun = dynamic_cast<AutoRunDlg*>(&dialog);
    if (!autoRun)
        return dialog.DoModal();
    std::vector<int> kinds;
    for (const AutoRunEntry& entry : autoRun->entries) {
        kinds.push_back(entry.kind);
        g_autoRun.paths.push_back(entry.path.str());
    }
    g_autoRun.offered.push_back(kinds);
    // The dialog comes on screen only for the picture. In other runs its entries are read and the
    // answer is given without a window, which keeps the tests quick.
    if (!g_autoRun.shot.empty()) {
        // The name is copied and cleared before the dialog runs, so a later run of the same test
        // does not take the picture again.
        const std::wstring shot = g_autoRun.shot;
        g_autoRun.shot.clear();
        MektoTest::RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
            ::Sleep(100);
            DialogTest::Photograph(window, shot);
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        });
    }
    if (!g_autoRun.choose)
        return IDCANCEL;
    // The picture round closes the window with Cancel, so the choice is written into the dialog
    // here and IDOK returned, as though the user had pressed that kind's button.
    autoRun->chosenKind = g_autoRun.choose;
    return IDOK;
}

// Registers the stub for the extensions under a class of the redirected
// registry's own.
void RegisterStubFor(std::initializer_list<const wchar_t*> extensions)
{
    const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
    // Two steps are needed: the class gets the open command, then each extension names the class
    // as its default value. The quotes around %1 keep a path with blanks one argument.
    RegistryTest::SetString(HKEY_CLASSES_ROOT, L"MektoStub.File\\shell\\open\\command", nullptr,
                            L"\"" + stub + L"\" \"%1\"");
    for (const wchar_t* extension : extensions)
        RegistryTest::SetString(HKEY_CLASSES_ROOT, extension, nullptr, L"MektoStub.File");
}

TEST_F(ExtractScreenshot, TheTemporaryArchiveOffersItsKindsAndStartsTheChosenOne)
{
    // Gives the media and text files of the archive a registered program.
    RegisterStubFor({L".png", L".mp3", L".mp4", L".txt"});
    Open(L"media.zip");
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunAutoRunAsTheUser);

    // Esc: 3840, and the files stay in the temporary folder.
    g_autoRun = AutoRunUser {0, L"extract-auto-run", {}, {}};
    EXPECT_EQ(3840u, controller_->OpenTemporaryArchive());
    ASSERT_EQ(1u, g_autoRun.offered.size());
    // The order is part of the check. Kind 4 is the audio one chosen further down, 2 is the one
    // that disappears once "*.exe" is excluded, and 1 stands last and carries the folder.
    EXPECT_EQ((std::vector<int> {3, 4, 5, 6, 2, 1}), g_autoRun.offered[0]);
    const std::wstring folder = g_autoRun.paths.back();
    EXPECT_NE(std::wstring::npos, folder.find(L"_MKTMP")) << Narrow(folder);
    EXPECT_TRUE(Exists(folder + L"p1.png"));
    EXPECT_TRUE(Exists(folder + L"setup.exe"));

    // Audio: one runner with a playlist of the two songs, in the same folder.
    const std::wstring record = scratch_ / L"player.txt";
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
    g_autoRun = AutoRunUser {4, L"", {}, {}};
    EXPECT_EQ(1u, controller_->OpenTemporaryArchive());
    EXPECT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && Exists(record); }, 30000));
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
    // The path is the same as in the first run: the archive keeps one temporary folder until it is
    // closed and does not unpack into a new one for each run.
    EXPECT_EQ(folder, g_autoRun.paths.back()) << "a second run reuses the folder";
    const std::string played = MektoTest::ScratchFolder::ReadFile(record);
    // The record holds the playlist's name and both song paths, while the pictures lying in the
    // same folder must not be in it.
    EXPECT_NE(std::string::npos, played.find(".m3u")) << played;
    EXPECT_NE(std::string::npos, played.find(Narrow(folder) + "s1.mp3")) << played;
    EXPECT_NE(std::string::npos, played.find(Narrow(folder) + "s2.mp3")) << played;
    EXPECT_EQ(std::string::npos, played.find(".png")) << played;

    // An extension on the do-not-extract list is not offered.
    settings_->SetString(Option::ExceptExtractExtensions, L"*.exe");
    g_autoRun = AutoRunUser {0, L"", {}, {}};
    EXPECT_EQ(3840u, controller_->OpenTemporaryArchive());
    ASSERT_EQ(1u, g_autoRun.offered.size());
    // The same offers as in the first run without 2. The files on disk are still there from
    // before, so the list has to be applied to the offers and not only to the extraction.
    EXPECT_EQ((std::vector<int> {3, 4, 5, 6, 1}), g_autoRun.offered[0]);
    controller_->CloseArchive();
    EXPECT_FALSE(Exists(folder)) << "closing the archive deletes the temporary folder";
}

// A later run that fails leaves the shared temporary folder as the earlier
// run's programs left it: what they saved there waits to be stored back.
TEST_F(Extract, AFailedSecondTemporaryArchiveRunKeepsTheFirstRunsFiles)
{
    const std::wstring archive = Open(L"media.zip");
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunAutoRunAsTheUser);
    g_autoRun = AutoRunUser {0, L"", {}, {}};
    EXPECT_EQ(3840u, controller_->OpenTemporaryArchive());
    ASSERT_FALSE(g_autoRun.paths.empty());
    const std::wstring folder = g_autoRun.paths.back();
    ASSERT_TRUE(Exists(folder + L"p1.png"));
    {
        // The first run's program saves an edit.
        HANDLE file = ::CreateFileW((folder + L"p1.png").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                    nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        ::WriteFile(file, "edited", 6, &written, nullptr);
        ::CloseHandle(file);
    }

    ASSERT_TRUE(::MoveFileW(archive.c_str(), (archive + L".moved").c_str()));
    g_autoRun = AutoRunUser {0, L"", {}, {}};
    // The archive is gone, so this run cannot extract. The checks below make sure that cleaning up
    // after the failure does not touch the folder, neither the edited picture nor a file nobody
    // changed.
    EXPECT_FALSE(Base::IsSuccess(controller_->OpenTemporaryArchive()));
    Pump();
    EXPECT_EQ("edited", MektoTest::ScratchFolder::ReadFile(folder + L"p1.png"));
    EXPECT_TRUE(Exists(folder + L"s1.mp3"));

    // The archive is back in its place before the close, because closing is the moment when an
    // edit left in the folder is dealt with.
    ASSERT_TRUE(::MoveFileW((archive + L".moved").c_str(), archive.c_str()));
    controller_->CloseArchive();
    EXPECT_FALSE(Exists(folder)) << "closing the archive still deletes the temporary folder";
}

std::string HostUnzipped(const std::wstring& archive, const char* entry)
{
    // unzip -p writes the entry's bytes without any heading, so the output can be compared with
    // the expected contents directly.
    return MektoTest::RunOnHost("unzip -p " + MektoTest::HostPath(archive) + " " + entry).output;
}

// Two runs from one temporary archive: the first run's editor saves its file
// and runs on, and the second run is declined at the suspicious-file warning.
// Before that run ends the edit is offered: Yes stores it, No leaves the file
// as saved; either way the editor keeps its file and runner, and the edit is
// not asked about again when the editor ends or the archive closes.
TEST_F(Extract, ADeclinedSecondTemporaryArchiveRunOffersTheFirstRunsEdit)
{
    RegisterStubFor({L".txt"});
    const std::wstring releaseName = StubEditorEvents::Name(L"MektoStubEditorRelease");
    // A manual-reset event, created unset: once set it stays set and lets every waiting stub go.
    // For that reason the loop resets it at the start of each round.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    controller_->SetDialogRunnerForTesting(&RunAutoRunAsTheUser);
    const std::string original = "text of a.txt\n";
    const std::string edited = original + "edited by the stub\n";
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        ::ResetEvent(release);
        // The first run has to get through without a question, so the warning is switched on only
        // after the editor is running.
        settings_->SetBool(Option::WarnExeLnk, 0);
        const std::wstring archive = Open(L"double.zip", answer == IDYES ? L"yes.zip" : L"no.zip");
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"change-wait");
        g_autoRun = AutoRunUser {6, L"", {}, {}};
        ASSERT_EQ(1u, controller_->OpenTemporaryArchive());
        ASSERT_FALSE(g_autoRun.paths.empty());
        const std::wstring file = g_autoRun.paths.back() + L"a.txt";
        // The size tells when the stub has finished saving: 14 bytes of original text and 19 added
        // ones make 33. Starting the second run earlier could find a file that is not changed yet.
        ASSERT_TRUE(MektoTest::WaitUntil([&] { return GetFileSizeOf(file.c_str()) == edited.size(); }, 30000));
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
        ASSERT_EQ(1u, controller_->GetExecuterCount());

        settings_->SetBool(Option::WarnExeLnk, 1);
        settings_->SetBool(Option::SuspicionWarningDoubleExt, 1);
        {
            BoxAnswerer user(answer, controller_);
            WarningAnswerer warning(IDNO);
            // Assigned anew so that the empty offer list proves the second run ended at the
            // warning, before the auto-run dialog was reached.
            g_autoRun = AutoRunUser {};
            EXPECT_EQ(3840u, controller_->OpenTemporaryArchive());
            EXPECT_EQ(1u, warning.Contents().size());
            EXPECT_TRUE(g_autoRun.offered.empty());
            EXPECT_EQ((std::vector<std::wstring> {L"File has been changed. Do you want to re-compress?"}),
                      user.Texts());
        }
        // Yes and No differ only in the archive. The file on disk, the runner and the open archive
        // have to be the same after both answers.
        EXPECT_EQ(answer == IDYES ? edited : original, HostUnzipped(archive, "a.txt"));
        EXPECT_EQ(edited, MektoTest::ScratchFolder::ReadFile(file));
        EXPECT_EQ(1u, controller_->GetExecuterCount()) << "the editor is still watched";
        EXPECT_TRUE(controller_->HasTemporaryArchive());
        EXPECT_EQ(archive, archives_->GetCurrentArchivePath());

        // Would answer Yes to a repeated question. In the No round that would also store the edit,
        // so the last comparison with the original text catches it as well as the empty list does.
        BoxAnswerer user(IDYES, controller_);
        ::SetEvent(release);
        EXPECT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0; }, 30000));
        Pump();
        controller_->CloseArchive();
        EXPECT_TRUE(user.Texts().empty()) << Narrow(user.Texts().empty() ? L"" : user.Texts()[0]);
        EXPECT_FALSE(Exists(file)) << "the close deletes the temporary folder";
        EXPECT_EQ(answer == IDYES ? edited : original, HostUnzipped(archive, "a.txt"));
    }
    settings_->SetBool(Option::WarnExeLnk, 0);
    settings_->SetBool(Option::SuspicionWarningDoubleExt, 0);
    ::SetEvent(release);
    ::CloseHandle(release);
}

// A file of the temporary archive saved with no runner watching it (the
// folder was opened, or the run declined) is offered before its folder goes.
TEST_F(Extract, AnEditInTheTemporaryArchiveIsOfferedBeforeItsFolderGoes)
{
    const std::wstring archive = Open(L"double.zip");
    controller_->SetDialogRunnerForTesting(&RunAutoRunAsTheUser);
    g_autoRun = AutoRunUser {};
    EXPECT_EQ(3840u, controller_->OpenTemporaryArchive());
    // Ending the run with Esc leaves the files in the folder with no runner, which is the state
    // this test needs.
    ASSERT_FALSE(g_autoRun.paths.empty());
    const std::wstring file = g_autoRun.paths.back() + L"b.txt";
    {
        // Plays a user saving from a program of their own: CREATE_ALWAYS empties the file first,
        // and 18 is the length of the text written, line end included.
        HANDLE saved = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, saved);
        DWORD written = 0;
        ::WriteFile(saved, "saved by the user\n", 18, &written, nullptr);
        ::CloseHandle(saved);
    }
    BoxAnswerer user(IDYES, controller_);
    // The question comes from inside this call. Its answer has to be stored before the folder is
    // deleted, so both the archive's new contents and the missing file are checked afterwards.
    controller_->CloseArchive();
    EXPECT_EQ((std::vector<std::wstring> {L"File has been changed. Do you want to re-compress?"}), user.Texts());
    EXPECT_EQ("saved by the user\n", HostUnzipped(archive, "b.txt"));
    EXPECT_FALSE(Exists(file));
}

// While a runner has a file of an archive holding an encrypted entry, a
// temporary-archive run is refused with one warning.
TEST_F(ExtractScreenshot, ATemporaryArchiveRunWaitsForTheEncryptedArchivesRunner)
{
    Open(L"locked.zip");
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"wait");
    // Created before the stub starts, under the name the stub waits for. The runner then stays
    // alive until the test sets the event.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, StubEditorEvents::Name(L"MektoStubEditorRelease").c_str());
    ::ResetEvent(release);
    settings_->SetString(Option::SpecifiedProgram,
                         std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe");
    // The picked entry is the plain one. The refusal below therefore depends on the archive
    // holding an encrypted entry, not on the file that is in use.
    ASSERT_EQ(1u, controller_->RunEntries(Row(L"plain.txt"), 2));
    EXPECT_EQ(1u, controller_->GetExecuterCount());
    controller_->SetDialogRunnerForTesting(&RunAutoRunAsTheUser);
    g_autoRun = AutoRunUser {};
    {
        BoxAnswerer user(IDOK, controller_, L"extract-one-encrypted");
        EXPECT_EQ(0u, controller_->OpenTemporaryArchive());
        Pump();
        // ASSERT on the exact number protects the access to the first text and at the same time
        // rejects a second warning.
        ASSERT_EQ(1u, user.Texts().size());
        EXPECT_EQ(Base::LoadResourceText(IDS_XM_ONE_ENCRYPTED_FILE), user.Texts()[0]);
    }
    EXPECT_TRUE(g_autoRun.offered.empty());
    ::SetEvent(release);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
    // Waits until the stub has ended and its runner is gone, so neither reaches into the next
    // test.
    EXPECT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0; }, 30000));
    ::CloseHandle(release);
}

TEST_F(Extract, RunSetupWithoutAnInstallerDoesNothing)
{
    Open(L"tree.zip");
    EXPECT_EQ(0u, controller_->RunSetup());
}

// A window of the test's own: its message lets the stub installer end. The
// message is posted once the installer has recorded its folder, so RunSetup
// can only come back when it was handled while RunSetup waited.
namespace InstallerRelease {
const UINT kMessage = WM_APP + 0x2A0;
// A plain int is enough: the procedure runs on the thread that created the window, the same one
// that resets and reads the counter.
int handled = 0;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kMessage)
        return ::DefWindowProcW(window, message, wParam, lParam);
    ++handled;
    // Opens the event and does not create it, since the test holds it for as long as the window
    // exists. A null handle means there is nobody to release.
    HANDLE release =
        ::OpenEventW(EVENT_MODIFY_STATE, FALSE, StubEditorEvents::Name(L"MektoStubInstallerRelease").c_str());
    if (release) {
        ::SetEvent(release);
        ::CloseHandle(release);
    }
    return 0;
}
} // namespace InstallerRelease

// The names in the work folder the stub installer recorded in `record`.
std::vector<std::wstring> ListWorkFolder(const std::wstring& record)
{
    std::string folder = MektoTest::ScratchFolder::ReadFile(record);
    // The record is one line with its line end; with that left on, the path would name no folder.
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
        folder.pop_back();
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found {};
    // Widens the path byte by byte, which is right for ASCII only. The folder and the record must
    // therefore have names without other characters.
    HANDLE find = ::FindFirstFileW((std::wstring(folder.begin(), folder.end()) + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
            names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

// Runs the archive's installer with the stub playing it, which records its
// folder in `record`; the message that lets it end comes while RunSetup waits.
ResultWord RunSetupWithTheStubInstaller(GUI::Manager& controller, const std::wstring& record,
                                        std::vector<std::wstring>* written = nullptr)
{
    InstallerRelease::handled = 0;
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"install");
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, StubEditorEvents::Name(L"MektoStubInstallerRelease").c_str());
    ::ResetEvent(release);
    WNDCLASSW type {};
    type.lpfnWndProc = InstallerRelease::Procedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"MektoInstallerRelease";
    ::RegisterClassW(&type);
    // A message-only window belonging to this thread: its message is handled only while this
    // thread fetches messages. That makes the counter a proof that RunSetup keeps the window alive
    // while it waits. A repeated registration of the class fails without harm, and its result is
    // not looked at.
    HWND window = ::CreateWindowW(L"MektoInstallerRelease", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  type.hInstance, nullptr);
    if (!window)
        return Base::Result::NotInitialised;
    // Lets the thread stop waiting when RunSetup comes back without having started anything;
    // otherwise the join would last the full 30 seconds.
    std::atomic<bool> returned {false};
    std::thread user([&] {
        // The stub makes its record before it writes its folder into it: the
        // folder is there once the record holds a whole line.
        const auto holdsALine = [&] {
            const std::string text = MektoTest::ScratchFolder::ReadFile(record);
            return !text.empty() && text.back() == '\n';
        };
        // If no record appears in time the event is set directly, so a stub that is waiting can
        // still end. Otherwise the folder is listed now, before the message goes out, because it
        // is deleted once the installer has ended.
        if (!MektoTest::WaitUntil([&] { return holdsALine() || returned; }, 30000))
            ::SetEvent(release);
        else if (written)
            *written = ListWorkFolder(record);
        ::PostMessageW(window, InstallerRelease::kMessage, 0, 0);
    });

    const ResultWord result = controller.RunSetup();
    returned = true;
    // The thread has to be done before the window is destroyed and the event closed, since it uses
    // both.
    user.join();
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
    ::DestroyWindow(window);
    ::CloseHandle(release);
    return result;
}

TEST_F(Extract, RunSetupRunsTheInstallerFromAWorkFolderWhileTheWindowLives)
{
    Open(L"setup.zip");
    BoxAnswerer closer(IDOK, controller_);
    const std::wstring record = scratch_ / L"installer.txt";
    const ResultWord result = RunSetupWithTheStubInstaller(*controller_, record);
    EXPECT_EQ(1u, result);
    // RunSetup returned, and the release message was handled exactly once, so it was dispatched
    // during the wait.
    EXPECT_EQ(1, InstallerRelease::handled);

    // The installer ran in the work folder, which is gone now.
    std::string folder = MektoTest::ScratchFolder::ReadFile(record);
    // Removes the line end, as the path is tested for existence below and would be missing in any
    // case with it attached.
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
        folder.pop_back();
    EXPECT_NE(std::string::npos, folder.find("_MKTMP")) << folder;
    const std::wstring work(folder.begin(), folder.end());
    EXPECT_FALSE(Exists(work)) << folder;

    LogManager* log = mediator_.GetLogManager();
    ASSERT_NE(nullptr, log);
    ActivityCollection& collection = log->GetCollection();
    ActivityCollection::ReadLock hold(collection);
    ASSERT_NE(nullptr, collection.GetLastEntry());
    EXPECT_EQ(1u, collection.GetLastEntry()->result);
    // The log names the installer by its path inside the archive, not by the temporary place it
    // was started from.
    EXPECT_EQ(L"tools\\setup.exe", collection.GetLastEntry()->GetText());
}

// The installer's folder name is one Windows cannot hold ("set|up", "setup.",
// a control character): the extraction writes it under a safe name, and that
// file is the one started.
TEST_F(Extract, RunSetupStartsTheInstallerUnderTheNameTheExtractionWrote)
{
    // Three ways to a writable name: the '|' and the control character each become an underscore,
    // and the final dot, which Windows does not keep in a name, is dropped. The second value is
    // the folder expected in the work folder.
    const std::vector<std::pair<const wchar_t*, std::wstring>> cases = {
        {L"unsafe-setup.zip", L"set_up"}, {L"dot-setup.zip", L"setup"}, {L"control-setup.zip", L"set_up"}};
    for (const auto& [archive, safe] : cases) {
        SCOPED_TRACE(std::string(archive, archive + wcslen(archive)));
        Open(archive);
        BoxAnswerer closer(IDOK, controller_);
        const std::wstring record = scratch_ / (std::wstring(archive) + L".txt");
        std::vector<std::wstring> written;
        EXPECT_EQ(1u, RunSetupWithTheStubInstaller(*controller_, record, &written));
        EXPECT_EQ(1, InstallerRelease::handled);
        // The list was taken while the installer was running. It shows the name on disk, and the
        // record shows that the program was found under it.
        EXPECT_NE(written.end(), std::find(written.begin(), written.end(), safe)) << "no folder " << safe;
        EXPECT_TRUE(Exists(record)) << "the installer never started";
    }
}

// Types the password into every password prompt of this process, counting
// them; the first is photographed under the shot name.
class PasswordTyper {
public:
    // Polls on its own thread like WarningAnswerer, because the prompt blocks the thread that runs
    // the archive. It has to exist before the run starts.
    PasswordTyper(const wchar_t* password, const wchar_t* shot)
        : password_(password), shot_(shot), thread_([this] { Serve(); })
    {
    }
    ~PasswordTyper()
    {
        stop_ = true;
        thread_.join();
    }
    int Prompts() const { return prompts_; }

private:
    void Serve()
    {
        while (!stop_) {
            HWND prompt = FindDialogWith(IDC_QPW_PASSWORD);
            if (!prompt) {
                ::Sleep(10);
                continue;
            }
            ::Sleep(100);
            if (!shot_.empty()) {
                DialogTest::Photograph(prompt, shot_);
                shot_.clear();
            }
            // Counted before OK is posted, so the number is complete when the run returns. A
            // password that was refused would bring up a new prompt and raise it to 2.
            ++prompts_;
            DialogTest::PutText(prompt, IDC_QPW_PASSWORD, password_);
            ::PostMessageW(prompt, WM_COMMAND, IDOK, 0);
            // Keeps the closing prompt from being found again, which would count one question
            // twice.
            MektoTest::WaitUntil([&] { return !::IsWindow(prompt) || !::IsWindowVisible(prompt); }, 10000);
        }
    }

    std::wstring password_;
    std::wstring shot_;
    std::atomic<bool> stop_ {false};
    std::atomic<int> prompts_ {0};
    // Last on purpose, as the thread uses the members above it from its first moment.
    std::thread thread_;
};

// Runs the row in mode 1 with the stub editor changing the file, and waits
// until the runner is gone and the re-store question has been answered.
// The arguments the editor got.
std::string RunAndEditInMode1(GUI::Manager& controller, int row, const std::wstring& record, BoxAnswerer& user)
{
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"change");
    EXPECT_EQ(1u, controller.RunEntries(row, 1));
    // The runner disappears when the editor ends, but the question about the edit can follow a
    // little later. Waiting for both, and pumping once more, lets the storing finish before the
    // caller looks at the archive.
    EXPECT_TRUE(PumpUntil([&] { return controller.GetExecuterCount() == 0 && !user.Texts().empty(); }, 30000));
    Pump();
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
    return MektoTest::ScratchFolder::ReadFile(record);
}

// Mode 1 opens the extracted file with the program registered for its type;
// its edit goes back into the archive after the question.
TEST_F(ExtractScreenshot, RunModeOneOpensTheRegisteredProgramAndStoresTheEditBack)
{
    RegisterStubFor({L".tst"});
    const std::wstring archive = Open(L"edit.zip");
    BoxAnswerer user(IDYES, controller_, L"extract-run-store-back");
    // The BoxAnswerer answers Yes, so the edit is stored. The returned arguments show that the
    // editor got the file from the temporary folder and not the archive.
    const std::string arguments = RunAndEditInMode1(*controller_, Row(L"doc.tst"), scratch_ / L"editor.txt", user);
    EXPECT_NE(std::string::npos, arguments.find("_MKTMP")) << arguments;
    EXPECT_NE(std::string::npos, arguments.find("\\doc.tst\r\n")) << arguments;
    const std::vector<std::wstring> texts = user.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(Base::LoadResourceText(IDS_MW_RECOMPRESS_CHANGED), texts.front());
    EXPECT_EQ("the document\nedited by the stub\n", HostRun("unzip -p '" + UnixPath(archive) + "' doc.tst"));
}

// An AES-256 entry asks its password once; the edit is stored back
// encrypted, and 7z opens it with the same password.
TEST_F(ExtractScreenshot, AnEncryptedEntryAsksItsPasswordOnceAndIsStoredBackEncrypted)
{
    RegisterStubFor({L".tst"});
    const std::wstring archive = Open(L"aes.zip");
    PasswordTyper typer(L"Aes256pw", L"extract-run-password");
    BoxAnswerer user(IDYES, controller_);
    // The list marks the encrypted entry with a star.
    const std::string arguments = RunAndEditInMode1(*controller_, Row(L"doc.tst*"), scratch_ / L"editor.txt", user);
    EXPECT_NE(std::string::npos, arguments.find("\\doc.tst\r\n")) << arguments;
    // The password is needed for extracting and again for encrypting the edited file, and still
    // the user may be asked a single time.
    EXPECT_EQ(1, typer.Prompts());
    const std::string host = UnixPath(archive);
    EXPECT_NE(std::string::npos, HostRun("7z t -pAes256pw '" + host + "'").find("Everything is Ok"));
    EXPECT_EQ("the document\nedited by the stub\n", HostRun("7z x -so -pAes256pw '" + host + "' doc.tst 2>/dev/null"));
    // The fields are name, encryption flag and comment, so this is one entry, encrypted, without a
    // comment. Comparing the whole text also rules out a second copy of the entry.
    EXPECT_EQ("doc.tst|1|\n", ZipEntries(archive)) << "still encrypted";
}

// The image viewer takes a .png row straight out of the archive when the
// type is registered to it and its product version is above 9.12; an older
// viewer or a ".001" volume extracts the row and opens it as any other file.
// An entry stored as `say "cheese".png` is listed, extracted and opened under
// the name a file can hold, with an underscore for each double quote.
TEST_F(Extract, TheImageViewerTakesAnImageStraightFromTheArchive)
{
    MektoTest::ServiceRecord usage(L"viewer-usage");
    ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
    const std::wstring viewerFolder = scratch_ / L"VySee";
    ASSERT_TRUE(::CreateDirectoryW(viewerFolder.c_str(), nullptr));
    const std::wstring viewer = viewerFolder + L"\\VySee.exe";
    // The viewer is found through this registry value, which names its folder; the program file is
    // then looked for inside it.
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CURRENT_USER, L"SOFTWARE\\Quorbel\\VySee", L"VySeePath", viewerFolder));
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CLASSES_ROOT, L".png", nullptr, L"VySee.png"));
    const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
    // The open command leads to the stub and not to the viewer's own file. If the viewer is passed
    // over, the stub runs and leaves a record, which tells the two ways apart.
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CLASSES_ROOT, L"VySee.png\\shell\\open\\command", nullptr,
                                        L"\"" + stub + L"\" \"%1\""));
    // The first two rows sit on both sides of the limit: 9.13 is above 9.12 and goes to the
    // viewer, 9.12 itself is not. The third has a good version but a volume, the fourth an old
    // version and a name with replaced quotes.
    const struct {
        const wchar_t* version;
        const wchar_t* fixture;
        const wchar_t* entry;
        bool viewer;
        bool opened;   // by the program registered for the type
    } cases[] = {
        {L"9.13", L"pictures.zip", L"p.png", true, false},
        {L"9.12", L"pictures.zip", L"p.png", false, true},
        {L"9.13", L"volume.zip.001", L"p.png", false, true},
        {L"9.12", L"pictures.zip", L"say _cheese_.png", false, true},
    };
    BoxAnswerer closer(IDOK, controller_);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.version) + L" " + c.fixture + L" " + c.entry));
        // Overwrites the previous round's viewer, so the path in the registry stays the same and
        // only the version changes.
        ASSERT_TRUE(::CopyFileW((std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\vysee-" + c.version +
                                 L"\\VySee.exe").c_str(), viewer.c_str(), FALSE));
        const std::wstring archive = Open(c.fixture);
        const std::wstring record = scratch_ / (L"opened" + std::to_wstring(++index) + L".txt");
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
        usage.Clear();
        std::vector<ProgramStart> starts;
        {
            MektoTest::RecordingLauncher launcher;
            ASSERT_EQ(1u, controller_->RunEntries(Row(c.entry), 1));
            // The starts are copied out because the launcher ends with this block. It covers the
            // run alone.
            starts = launcher.starts;
        }
        bool recorded = false;
        for (const std::string& line : usage.Lines())
            recorded = recorded || line.find("Qvt1207_001") != std::string::npos;
        if (c.viewer) {
            ASSERT_EQ(1u, starts.size());
            EXPECT_EQ(viewer, starts[0].file);
            // The viewer gets the archive and the entry in one quoted argument, joined by '?', a
            // character no Windows path can contain. For the first row that is the copy's path
            // followed by "?p.png".
            EXPECT_EQ(L"\"" + archive + L"?" + c.entry + L"\"", starts[0].parameters);
            // Nothing was extracted, so there is no file to watch and no runner.
            EXPECT_EQ(0u, controller_->GetExecuterCount());
            EXPECT_TRUE(recorded);
        } else if (c.opened) {
            // The registered program does not go through the recorded launcher; it really runs,
            // and its record is the evidence.
            EXPECT_TRUE(starts.empty());
            EXPECT_FALSE(recorded);
            EXPECT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && Exists(record); }, 30000));
            const std::string opened = MektoTest::ScratchFolder::ReadFile(record);
            EXPECT_NE(std::string::npos, opened.find("_MKTMP")) << opened;
            EXPECT_NE(std::string::npos, opened.find(".png\r\n")) << opened;
            // For the last row the name must be the one with underscores, the same that the list
            // showed and that the row was found by.
            EXPECT_NE(std::string::npos, opened.find("\\" + Narrow(c.entry) + "\r\n")) << opened;
        } else {
            EXPECT_TRUE(starts.empty());
            EXPECT_FALSE(recorded);
            EXPECT_EQ(0u, controller_->GetExecuterCount());
            LogManager* log = mediator_.GetLogManager();
            ASSERT_NE(nullptr, log);
            ActivityCollection::ReadLock hold(log->GetCollection());
            const ActivityLog* last = log->GetCollection().GetLastEntry();
            ASSERT_NE(nullptr, last);
            EXPECT_FALSE(Base::IsSuccess(last->result)) << std::hex << last->result;
            EXPECT_EQ(archive, last->GetText());
        }
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
        controller_->CloseArchive();
    }
}

// An archive larger than its format allows warns before it is extracted,
// and the extraction goes on. The format is a test format with a limit of
// 1 KiB that reads with the TAR library; the same tar opened as a TAR has
// no limit and no warning.
TEST_F(ExtractScreenshot, AnArchiveLargerThanItsFormatAllowsWarnsAndGoesOn)
{
    const std::wstring warning = Base::LoadResourceText(IDS_XM_LARGER_THAN_FORMAT);
    const std::wstring tarLibrary = std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Formats\\Tar.dll";
    ConfigurableFormatSettings limited;
    limited.name = L"limited";
    limited.shortName = L"LIMITED";
    limited.extensions = L"lim;";
    limited.order = 0xFFFFFF;   // asked first
    // A tar of five files has at least five headers of 512 bytes and 1024 bytes of end blocks,
    // together 3584, so tree.tar is above this limit whatever its files contain.
    limited.maxArchiveSize = 1024;
    // A pointer into tarLibrary, so that string has to live as long as the settings are used.
    limited.readerLibrary = tarLibrary.c_str();
    // The order matters: the limited format is loaded in the second round and stays loaded, so the
    // plain TAR has to be measured before it is there.
    for (bool limit : {false, true}) {
        SCOPED_TRACE(limit);
        if (limit) {
            ASSERT_TRUE(Base::IsSuccess(
                CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));
        }
        Open(L"tree.tar", limit ? L"tree.lim" : L"tree.tar");
        const std::wstring target = Target(limit ? L"limited" : L"plain");
        std::vector<std::wstring> texts;
        {
            BoxAnswerer closer(IDOK, controller_, limit ? L"extract-larger-than-format" : nullptr);
            EXPECT_EQ(1u, controller_->ExtractAll(target, false, false));
            texts = closer.Texts();
        }
        // The same bytes are extracted in both rounds, so the warning can come only from the
        // format's limit. The five files in either target show that it does not stop the
        // extraction.
        EXPECT_EQ(limit ? 1 : 0, std::count(texts.begin(), texts.end(), warning));
        EXPECT_EQ(5u, Files(target).size());
        controller_->CloseArchive();
    }
}

} // namespace
