// Continue in the new-archive dialog, driven with real files in the list:
// each refused case leaves the dialog open with the user's input, each
// switch to KOB waits for a second Continue, and a passing Continue fills
// the result members and records its usage events. The limits come from the
// configurable test plug-in set up as a format with a total of 2^32 - 1
// bytes and three files, one without split, solid and encryption, and a
// KOB taking volumes from 64 KB to 4 GB.

#include "NewArchiveTestSupport.h"

#include "app/EnvironmentManager.h"
#include "platform/DisplayText.h"
#include "platform/TextFunctions.h"

#include <algorithm>

namespace {

using namespace NewArchiveTest;

constexpr std::uint64_t kGiB = 1ull << 30;

ConfigurableFormatSettings LimitedFormat()
{
    ConfigurableFormatSettings format;
    format.name = L"lim";
    format.shortName = L"LIM";
    format.extensions = L"lim;";
    format.capabilities = 0x1;
    // 4,294,967,295 bytes, one short of 4 GiB. The 5 GiB test file is 5,368,709,120 bytes and goes
    // over it by itself; four one-byte files stay far below and can only break the entry limit.
    format.maxArchiveSize = 0xFFFFFFFFll;
    format.maxEntries = 3;
    return format;
}

// Sets neither a size nor an entry limit, so the tests that use it get their KOB offers from the
// chosen options rather than from the files in the list.
ConfigurableFormatSettings PlainFormat()
{
    ConfigurableFormatSettings format;
    format.name = L"pln";
    format.shortName = L"PLN";
    format.extensions = L"pln;";
    format.capabilities = 0x1;
    return format;
}

// The free space every drive reports while a test runs.
std::uint64_t g_freeSpace = 0;

// Replaces the system's free space query, whose output pointers are optional: a null one is
// skipped. The three numbers are the same, so it doesn't matter which of them the caller looks at.
BOOL WINAPI ReportFreeSpace(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER total, PULARGE_INTEGER free)
{
    for (PULARGE_INTEGER value : {available, total, free}) {
        if (value)
            value->QuadPart = g_freeSpace;
    }
    return TRUE;
}

// Holds the replaced free space query for a scope. The number lives in one global and the
// destructor removes the hook outright instead of restoring an earlier one, so two instances must
// not overlap: the later number would serve both, and the first to go would unhook both.
class FreeSpace {
public:
    explicit FreeSpace(std::uint64_t bytes)
    {
        g_freeSpace = bytes;
        SetFreeSpaceQueryForTesting(&ReportFreeSpace);
    }
    ~FreeSpace() { SetFreeSpaceQueryForTesting(nullptr); }
};

// Presses Continue and answers the message it raises; the message.
std::wstring ContinueAnswering(HWND window, int button)
{
    Click(window, IDOK);
    return AnswerMessageBox(window, button);
}

// Presses Continue where no message may follow: true when the dialog closed.
bool ContinueCloses(HWND window)
{
    Click(window, IDOK);
    // A message box that nobody answers keeps the dialog open, so an unexpected question shows up
    // here as false after 20 seconds.
    return WaitUntil([&] { return !::IsWindow(window); }, 20000);
}

// Chosen over the template when there are no arguments, so the resource text is returned as it
// stands and is not run through the formatter.
std::wstring Message(UINT id)
{
    return Text(id);
}

// Arguments go in by value as numbers or string pointers, so callers pass c_str() and the string
// behind it must last until the call returns. A temporary path in the same expression does.
template <typename... Args>
std::wstring Message(UINT id, Args... args)
{
    return FormatMessageArgs(Text(id).c_str(), args...);
}

// ---------------------------------------------------------------------------

TEST(NewArchiveContinue, RefusedNamesKeepTheDialogOpenWithTheInput)
{
    Scene scene(L"ContinueNames");
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (folder / L"a.zip").c_str();
    dialog.initialPaths = {folder.WriteFile(L"one.txt", "1")};
    // The length case sits right at the limit: 260 characters plus the terminating null no longer
    // fit in MAX_PATH, while the normalising test lets 259 pass. Device names are refused with an
    // extension and in lower case, and also when their folder does not exist.
    const struct {
        const wchar_t* what;
        std::wstring typed;
        UINT message;
    } cases[] = {
        {L"empty", L"", IDS_ENTER_ARCHIVE_NAME},
        {L"a folder with a bar", L"C:\\no|dir\\a.zip", IDS_NA_ENTER_LOCATION},
        {L"a folder without a name", L"C:\\out\\", IDS_WRONG_FILENAME},
        {L"260 characters", ToolTest::PathOfLength(folder.Path(), 260, L".zip"), IDS_FILENAME_TOO_LONG},
        {L"a device in a folder that does not exist", L"C:\\out\\CON.zip", IDS_RESULT_INVALID_FILE},
        {L"a device in lower case", folder / L"com1.zip", IDS_RESULT_INVALID_FILE},
    };
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        // The row count shows that the initial file has reached the list; without this wait the
        // empty-list message could come instead of the one for the name.
        if (!ReadyWithRows(window, 1))
                return;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            PutText(window, IDC_NA_NAME, c.typed);
            EXPECT_EQ(Message(c.message), ContinueAnswering(window, IDOK));
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_EQ(c.typed, ItemText(window, IDC_NA_NAME));
        }
        Click(window, IDCANCEL);
    });

    // Nothing at the root; inside an empty folder the ".." row counts.
    ::CreateDirectoryW((folder / L"empty").c_str(), nullptr);
    NewArchiveDlg empty(nullptr);
    empty.archivePath = (folder / L"e.zip").c_str();
    const INT_PTR result = RunDriven(nullptr, [&] { return empty.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(Message(IDS_NA_ADD_FILES_FIRST), ContinueAnswering(window, IDOK));
        EXPECT_TRUE(::IsWindow(window));
        // Filled before the timer message is posted, since the dialog loads the paths when it
        // handles that message.
        empty.initialPaths = {folder / L"empty"};
        ::PostMessageW(window, WM_TIMER, NewArchiveDlg::kInitialFilesTimer, 0);
        if (!ReadyWithRows(window, 1))
                return;
        const HWND list = ::GetDlgItem(window, IDC_NA_LIST);
        // Enter acts on the focused row, so the folder row gets selection and focus first. The
        // opened folder is recognised by its ".." row, because the row count is 1 both before and
        // after.
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_TRUE(WaitUntil([&] { return RowText(window, 0) == L".."; }, 10000));
        EXPECT_TRUE(ContinueCloses(window));
    });
    EXPECT_EQ(IDOK, result);
}

TEST(NewArchiveContinue, TheNameIsNormalised)
{
    Scene scene(L"ContinueNormalise");
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"one.txt", "1");
    const std::wstring long259 = ToolTest::PathOfLength(folder.Path(), 259, L".zip");
    // A network path keeps its leading pair of backslashes. An extension foreign to the format is
    // replaced, so b.xyz becomes b.zip, whereas c.jar stays because the format also covers that
    // extension. CONSOLE.zip must pass, so a device check on the first letters alone would be too
    // strict.
    const struct {
        const wchar_t* what;
        std::wstring typed;
        std::wstring expected;
    } cases[] = {
        {L"259 characters pass", long259, long259},
        {L"a doubled backslash", folder.Path() + L"\\a.zip", folder / L"a.zip"},
        {L"a network path keeps its start", L"\\\\srv\\s\\a.zip", L"\\\\srv\\s\\a.zip"},
        {L"another extension", folder / L"b.xyz", folder / L"b.zip"},
        {L"another extension of the format", folder / L"c.jar", folder / L"c.jar"},
        {L"a name that only begins like a device", folder / L"CONSOLE.zip", folder / L"CONSOLE.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = (folder / L"start.zip").c_str();
        dialog.initialPaths = {file};
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (!ReadyWithRows(window, 1))
                return;
            PutText(window, IDC_NA_NAME, c.typed);
            EXPECT_TRUE(ContinueCloses(window));
        });
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.expected, std::wstring(dialog.archivePath.GetString()));
    }
}

TEST(NewArchiveContinue, TheFormatsLimitsSwitchToKobOrRefuseInAddFilesMode)
{
    Scene scene(L"ContinueLimits", {L"Zip", L"Tar"}, {SolidKob(), LimitedFormat()});
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    const std::wstring big = MakeSizedFile(folder, L"big.bin", 5 * kGiB);
    std::vector<std::wstring> four;
    for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt", L"4.txt"})
        four.push_back(folder.WriteFile(name, "x"));
    std::wstring maximumSize;
    FormatByteSize(maximumSize, 0xFFFFFFFFull);
    std::wstring three;
    FormatThousands(three, 3);
    // Each excess is tried twice. A new archive is switched to KOB; in add-files mode the format
    // can't change and Continue is refused. The size message for the switch is given 4, a whole
    // number of gigabytes, though the limit is one byte short of that; the one for added files
    // gets the limit as formatted text.
    const struct {
        const wchar_t* what;
        bool addFiles;
        std::vector<std::wstring> files;
        std::wstring message;
    } cases[] = {
        {L"5 GiB", false, {big}, Message(IDS_NA_SIZE_NEEDS_KOB, 4)},
        {L"5 GiB added", true, {big}, Message(IDS_NA_ADDED_SIZE_TOO_LARGE, maximumSize.c_str())},
        {L"four files", false, four, Message(IDS_NA_FILE_COUNT_NEEDS_KOB, three.c_str())},
        {L"four files added", true, four, Message(IDS_NA_TOO_MANY_FILES, three.c_str())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = folder / L"limited.lim";
        // Passing a format name to the constructor selects add-files mode. The pointer lets the
        // choice between the two constructors be made at run time.
        auto made = c.addFiles ? std::make_unique<NewArchiveDlg>(L"lim", nullptr) : std::make_unique<NewArchiveDlg>(nullptr);
        NewArchiveDlg& dialog = *made;
        dialog.archivePath = name.c_str();
        dialog.initialPaths = c.files;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (!ReadyWithRows(window, static_cast<int>(c.files.size())))
                return;
            EXPECT_EQ(c.message, ContinueAnswering(window, IDOK));
            EXPECT_TRUE(::IsWindow(window));
            if (c.addFiles) {
                EXPECT_EQ(name, ItemText(window, IDC_NA_NAME));
                Click(window, IDCANCEL);
                return;
            }
            // Answering the message has already rewritten the name, format and type but not closed
            // the dialog; the user sees the new settings and confirms them with a second Continue.
            EXPECT_EQ(folder / L"limited.kob", ItemText(window, IDC_NA_NAME));
            EXPECT_EQ(L"KOB", SelectedText(window, IDC_NA_FORMAT));
            EXPECT_EQ(kKobDefault, Selection(window, IDC_NA_TYPE));
            EXPECT_TRUE(ContinueCloses(window)) << "the switched settings pass a second Continue";
        });
        EXPECT_EQ(c.addFiles ? IDCANCEL : IDOK, result);
    }
}

TEST(NewArchiveContinue, FormatsWithoutSplitSolidOrEncryptionOfferKob)
{
    Scene scene(L"ContinueOffers", {L"Zip", L"Tar"}, {SolidKob(), PlainFormat()});
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"one.txt", "1");
    struct Offer {
        const wchar_t* what;
        BOOL solid;
        const wchar_t* password;
        int splitRow;
        UINT message;
        int answer;
        std::function<void(HWND, const NewArchiveDlg&)> after;
    };
    // No drops the option that caused the question: the split goes back to row 0, and the password
    // is cleared with cryptIndex at -1. Yes keeps the option and changes the format instead, so
    // o.pln becomes o.kob with split row 3 still chosen. The solid case checks only that the
    // format stays.
    const Offer offers[] = {
        {L"split, No", FALSE, L"", 3, IDS_NA_SPLIT_NEEDS_KOB, IDNO,
            [&](HWND w, const NewArchiveDlg&) {
                EXPECT_EQ(0, Selection(w, IDC_NA_SPLIT_PRESET));
                EXPECT_EQ(L"PLN", SelectedText(w, IDC_NA_FORMAT));
            }},
        {L"split, Yes", FALSE, L"", 3, IDS_NA_SPLIT_NEEDS_KOB, IDYES,
            [&](HWND w, const NewArchiveDlg&) {
                EXPECT_EQ(folder / L"o.kob", ItemText(w, IDC_NA_NAME));
                EXPECT_EQ(L"KOB", SelectedText(w, IDC_NA_FORMAT));
                EXPECT_EQ(3, Selection(w, IDC_NA_SPLIT_PRESET));
            }},
        {L"solid, No", TRUE, L"", 0, IDS_SOLID_ONLY_KOB, IDNO,
            [&](HWND w, const NewArchiveDlg&) { EXPECT_EQ(L"PLN", SelectedText(w, IDC_NA_FORMAT)); }},
        {L"a password, No", FALSE, L"secret", 0, IDS_NA_ENCRYPTION_NEEDS_KOB, IDNO,
            [&](HWND w, const NewArchiveDlg& d) {
                EXPECT_TRUE(d.password.IsEmpty());
                EXPECT_EQ(-1, d.cryptIndex);
                EXPECT_EQ(folder / L"o.pln", ItemText(w, IDC_NA_NAME));
            }},
    };
    for (const Offer& offer : offers) {
        SCOPED_TRACE(offer.what);
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = (folder / L"o.pln").c_str();
        dialog.initialPaths = {file};
        dialog.solid = offer.solid;
        dialog.password = offer.password;
        // Follows the password: 1 when there is one, -1 for no encryption, which is also the state
        // expected after answering No.
        dialog.cryptIndex = offer.password[0] ? 1 : -1;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (!ReadyWithRows(window, 1))
                return;
            if (offer.splitRow)
                ToolTest::Choose(window, IDC_NA_SPLIT_PRESET, offer.splitRow);
            EXPECT_EQ(Message(offer.message), ContinueAnswering(window, offer.answer));
            EXPECT_TRUE(::IsWindow(window));
            offer.after(window, dialog);
            Click(window, IDCANCEL);
        });
    }
}

TEST(NewArchiveContinue, SplitSizesAgainstTheVolumeLimits)
{
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"one.txt", "1");
    // The custom box with a text and a unit (0 bytes, 3 GB).
    const struct {
        const wchar_t* what;
        bool realKob;
        const wchar_t* typed; // null: the box keeps its prompt
        int unit;
        std::wstring message; // empty: accepted
    } cases[] = {
        {L"no size typed", false, nullptr, 0, Message(IDS_SPLIT_SIZE_REQUIRED)},
        {L"1 byte", false, L"1", 0, Message(IDS_SPLIT_MINIMUM, 64)},
        {L"5 GB", false, L"5", 3, Message(IDS_SPLIT_MAXIMUM, 4)},
        {L"5 GB with the real KOB", true, L"5", 3, L""},
    };
    // With the limited KOB, 1 byte falls below the 64 KB minimum and 5 GB above the 4 GB maximum.
    // The last case types the same 5 GB against the real KOB, which takes it, so the refusal comes
    // from the plug-in's limits and not from the dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is made per case because the set of formats differs, and before the dialog, so
        // that it also outlives it.
        std::unique_ptr<Scene> scene = c.realKob
            ? std::make_unique<Scene>(L"ContinueSplit", std::vector<std::wstring> {L"Zip", L"Kob"},
                  std::vector<ConfigurableFormatSettings> {})
            : std::make_unique<Scene>(L"ContinueSplit", std::vector<std::wstring> {L"Zip"}, ToolTest::LimitedKob());
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = (folder / L"s.kob").c_str();
        dialog.initialPaths = {file};
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (!ReadyWithRows(window, 1))
                return;
            ASSERT_EQ(L"KOB", SelectedText(window, IDC_NA_FORMAT));
            ToolTest::Choose(window, IDC_NA_SPLIT_PRESET, 17);
            ASSERT_TRUE(Visible(window, IDC_NA_SPLIT_CUSTOM));
            // A null leaves the prompt in the box, which must count as no size rather than be read
            // as one.
            if (c.typed) {
                ::SetWindowTextW(::GetDlgItem(window, IDC_NA_SPLIT_CUSTOM), c.typed);
                ::SendDlgItemMessageW(window, IDC_NA_SPLIT_UNIT, CB_SETCURSEL, static_cast<WPARAM>(c.unit), 0);
            }
            if (c.message.empty()) {
                EXPECT_TRUE(ContinueCloses(window));
                return;
            }
            EXPECT_EQ(c.message, ContinueAnswering(window, IDOK));
            EXPECT_TRUE(::IsWindow(window));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(c.message.empty() ? IDOK : IDCANCEL, result);
        if (c.message.empty()) {
            // 5 with unit 3 gives 5 * 2^30 = 5,368,709,120: the member holds bytes, with the
            // binary unit already applied.
            EXPECT_EQ(5 * kGiB, dialog.splitSize);
        }
    }
}

TEST(NewArchiveContinue, DiskSpaceEncodingAndExistingFiles)
{
    Scene scene(L"ContinueTarget", {L"Zip", L"Tar"}, {SolidKob(), PlainFormat()});
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"one.txt", "1");
    const std::wstring existing = folder.WriteFile(L"e.zip", "old");
    folder.WriteFile(L"a.kob", "old");
    // Drives one dialog with its own free space number. The cases below leave the window open
    // after their last answer, and the cancel here ends it; the window check allows for a dialog
    // that has closed by then.
    auto run = [&](const wchar_t* name, std::uint64_t free, const std::function<void(HWND)>& drive) {
        FreeSpace space(free);
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = name;
        dialog.initialPaths = {file};
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (!ReadyWithRows(window, 1))
                return;
            drive(window);
            if (::IsWindow(window))
                Click(window, IDCANCEL);
        });
    };
    {
        SCOPED_TRACE("no room on the drive");
        run((folder / L"d.zip").c_str(), 0, [&](HWND w) {
            // With 0 bytes free a request for 1 byte already fails, which shows that the replaced
            // query is in effect before the dialog is judged by it.
            EXPECT_EQ(0x1000400u, CheckFreeDiskSpace(folder / L"d.zip", 1));
            EXPECT_EQ(Message(IDS_RESULT_DISK_FULL), ContinueAnswering(w, IDOK));
        });
    }
    {
        SCOPED_TRACE("a code page other than the system's on TAR; the split unit kept before");
        run((folder / L"t.tar").c_str(), 100 * kGiB, [&](HWND w) {
            ::SendDlgItemMessageW(w, IDC_NA_SPLIT_UNIT, CB_SETCURSEL, 2, 0);
            const HWND languages = ::GetDlgItem(w, IDC_NA_LANGUAGE);
            const auto system = static_cast<LRESULT>(scene.Modes().GetSystemCodePage());
            int other = -1;
            for (int row = 0; other < 0 && row < ::SendMessageW(languages, CB_GETCOUNT, 0, 0); ++row) {
                const LRESULT codePage = ::SendMessageW(languages, CB_GETITEMDATA, static_cast<WPARAM>(row), 0);
                // Takes the first row with a usable foreign code page, passing over the system's
                // own, 0 and -4. The cast to 32 bits matters on 64-bit builds: item data stored as
                // 0xFFFFFFFC would be 4,294,967,292 as an LRESULT and equals -4 only once
                // narrowed.
                if (codePage != system && codePage != 0 && static_cast<std::int32_t>(codePage) != -4)
                    other = row;
            }
            ASSERT_GE(other, 0);
            ::SendMessageW(languages, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
            EXPECT_EQ(Message(IDS_NA_ENCODING_MISMATCH), ContinueAnswering(w, IDNO));
            EXPECT_TRUE(::IsWindow(w));
            // The unit is stored even though the answer was No, so it has to be saved before the
            // encoding question is asked.
            EXPECT_EQ(2, scene.TheSettings().Manager().GetInt(Option::DefaultSplitSizeType));
        });
    }
    {
        SCOPED_TRACE("an existing file typed after the save dialog chose another");
        run((folder / L"start.zip").c_str(), 100 * kGiB, [&](HWND w) {
            Click(w, IDC_NA_SAVE_AS);
            ToolTest::AnswerFileDialog(w, folder / L"picked.zip");
            ASSERT_TRUE(WaitUntil([&] { return ItemText(w, IDC_NA_NAME) == folder / L"picked.zip"; }, 10000));
            // The save dialog settled on picked.zip, not on this path. Typing another name must
            // void that choice, so the overwrite question is due for e.zip.
            PutText(w, IDC_NA_NAME, existing);
            EXPECT_EQ(Message(IDS_ASK_OVERWRITE_EXISTING, existing.c_str()), ContinueAnswering(w, IDNO));
            EXPECT_TRUE(::IsWindow(w));
        });
    }
    {
        SCOPED_TRACE("an existing a.kob made by the switch from a confirmed a.pln");
        run((folder / L"start.pln").c_str(), 100 * kGiB, [&](HWND w) {
            Click(w, IDC_NA_SAVE_AS);
            ToolTest::AnswerFileDialog(w, folder / L"a.pln");
            ASSERT_TRUE(WaitUntil([&] { return ItemText(w, IDC_NA_NAME) == folder / L"a.pln"; }, 10000));
            // The split makes Continue turn the picked a.pln into a.kob, a name the user did not
            // pick and which exists from the setup above. The first Continue ends with the switch;
            // the second one has to ask about overwriting.
            ToolTest::Choose(w, IDC_NA_SPLIT_PRESET, 3);
            EXPECT_EQ(Message(IDS_NA_SPLIT_NEEDS_KOB), ContinueAnswering(w, IDYES));
            EXPECT_EQ(folder / L"a.kob", ItemText(w, IDC_NA_NAME));
            EXPECT_EQ(Message(IDS_ASK_OVERWRITE_EXISTING, (folder / L"a.kob").c_str()), ContinueAnswering(w, IDNO));
            EXPECT_TRUE(::IsWindow(w));
        });
    }
    EXPECT_EQ("old", ScratchFolder::ReadFile(existing));
}

TEST(NewArchiveContinue, APassingContinueFillsTheMembersAndRecordsItsEvents)
{
    Scene scene(L"ContinueResults");
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"one.txt", "1");
    const struct {
        const wchar_t* name;
        const wchar_t* format;
        const wchar_t* formatName;
        int threadCount;
        const wchar_t* password;
        BOOL deleteOriginals;
        // Events expected at the start of the record and, in the next field, at its end, both in
        // order; others may lie between them.
        std::vector<std::string> firstEvents;
        std::vector<std::string> lastEvents;
    } cases[] = {
        {L"r.zip", L"zip", L"zip", 0, L"", FALSE, {}, {"Qvt80_039"}},
        {L"r.kob", L"kob", L"KOB", 0, L"secret", TRUE, {"Qvt80_015"},
            {"Qvt80_038", "Qvt80_044", "Qvt80_042", "Qvt80_039"}},
        {L"r.tar", L"tar", L"TAR", 1, L"", FALSE, {"Qvt80_017"}, {"Qvt80_039"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRecord record(L"new-archive-continue");
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = (folder / c.name).c_str();
        dialog.initialPaths = {file};
        dialog.password = c.password;
        dialog.cryptIndex = c.password[0] ? 1 : -1;
        dialog.deleteOriginals = c.deleteOriginals;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (!ReadyWithRows(window, 1))
                return;
            // The system's own code page raises no question on TAR.
            const HWND languages = ::GetDlgItem(window, IDC_NA_LANGUAGE);
            for (int row = 0; row < ::SendMessageW(languages, CB_GETCOUNT, 0, 0); ++row) {
                if (static_cast<std::uint32_t>(::SendMessageW(languages, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)) ==
                    scene.Modes().GetSystemCodePage())
                    ::SendMessageW(languages, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
            }
            EXPECT_TRUE(ContinueCloses(window));
        });
        ASSERT_EQ(IDOK, result);
        const FormatInfo format = scene.Format(c.format);
        EXPECT_TRUE(Base::EqualsNoCase(c.formatName, dialog.formatName.GetString())) << dialog.formatName.GetString();
        EXPECT_EQ(c.threadCount, dialog.threadCount);
        EXPECT_EQ(ArchiveTools::FindFormatIndexByName(c.format), dialog.formatIndex);
        EXPECT_EQ(format.GetDefaultPreset(), dialog.presetIndex);
        EXPECT_EQ(CString(c.password), dialog.password);
        EXPECT_EQ(folder / c.name, std::wstring(dialog.archivePath.GetString()));
        const std::vector<std::string> events = Events(record);
        // Guards the two comparisons that follow: std::equal is given no end for the events, so a
        // short record would be read past its end. For r.kob that means at least 1 + 4 = 5 events,
        // which also keeps the two parts from overlapping.
        ASSERT_GE(events.size(), c.firstEvents.size() + c.lastEvents.size());
        EXPECT_TRUE(std::equal(c.firstEvents.begin(), c.firstEvents.end(), events.begin())) << testing::PrintToString(events);
        // Compares from the back: for r.kob Qvt80_039 against the last event, then Qvt80_042,
        // Qvt80_044 and Qvt80_038.
        EXPECT_TRUE(std::equal(c.lastEvents.rbegin(), c.lastEvents.rend(), events.rbegin())) << testing::PrintToString(events);
        if (std::wstring(c.format) == L"zip") {
            EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Qvt90_022"));
        }
    }
}

// Continue's messages in the run's language: the switch to KOB and a
// question of the target file.
TEST(NewArchiveContinueScreenshot, Messages)
{
    Scene scene(L"ContinueShots", {L"Zip", L"Tar"}, {SolidKob(), LimitedFormat()});
    FreeSpace space(100 * kGiB);
    ScratchFolder folder;
    std::vector<std::wstring> four;
    for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt", L"4.txt"})
        four.push_back(folder.WriteFile(name, "x"));
    // Makes the switch from m.lim collide: the name becomes m.kob, which already exists, so the
    // second Continue raises the overwrite question.
    folder.WriteFile(L"m.kob", "old");
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (folder / L"m.lim").c_str();
    dialog.initialPaths = four;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 4))
            return;
        Click(window, IDOK);
        // The picture has to be taken while the box is still open, so the click and the answer are
        // separate here instead of going through ContinueAnswering.
        DialogTest::Photograph(DialogTest::WaitForMessageBoxOver(window), L"NewArchiveDlg-file-count-kob");
        AnswerMessageBox(window, IDOK);
        Click(window, IDOK);
        DialogTest::Photograph(DialogTest::WaitForMessageBoxOver(window), L"NewArchiveDlg-overwrite");
        AnswerMessageBox(window, IDNO);
        Click(window, IDCANCEL);
    });
}

} // namespace
