// Renaming, deleting, passwords, comments and the properties dialogs of the
// main window over copies of archives the host made; every result is read
// back with Python's zipfile, unzip or 7z on the host.

#include "MainWindowHost.h"

#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/PropertyDialogs.h"
#include "ui/mainwindow/MektoMain.h"

#include <sstream>

namespace {

using namespace MainWindowTest;
using Base::ResultWord;

using EditEntries = Host;

std::string Bytes(const std::wstring& path)
{
    return MektoTest::ScratchFolder::ReadFile(path);
}

// The entries' names, as Python's zipfile lists them.
std::vector<std::string> Names(const std::wstring& archive)
{
    std::vector<std::string> names;
    std::istringstream lines(ZipEntries(archive));
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find('|')));
    return names;
}

TEST_F(EditEntries, RenameTable)
{
    struct Case {
        const wchar_t* fixture;
        const wchar_t* folder;    // shown folder
        const wchar_t* row;       // row text renamed
        const wchar_t* newName;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {L"tree.zip", L"docs", L"sub", L"new",
         {"docs/", "docs/new/", "docs/new/x/", "sub/", "docs/a.txt", "docs/new/a.txt", "docs/new/x/b.txt",
          "docs/subway.txt", "sub/a", "top.txt"}},
        {L"tree.zip", L"", L"sub", L"new",
         {"docs/", "docs/sub/", "docs/sub/x/", "new/", "docs/a.txt", "docs/sub/a.txt", "docs/sub/x/b.txt",
          "docs/subway.txt", "new/a", "top.txt"}},
        {L"tree.zip", L"docs", L"a.txt", L"b.txt",
         {"docs/", "docs/sub/", "docs/sub/x/", "sub/", "docs/b.txt", "docs/sub/a.txt", "docs/sub/x/b.txt",
          "docs/subway.txt", "sub/a", "top.txt"}},
        // The list shows the encrypted entry as "a.txt*"; an edit keeping the '*' drops it.
        {L"enc.zip", L"", L"a.txt*", L"b.txt*", {"b.txt", "plain.txt"}},
    };
    BoxAnswerer closer(IDOK, controller_);
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(std::wstring(item.row)) << " in "
                                          << ::testing::PrintToString(std::wstring(item.folder)));
        const std::wstring archive = OpenCopy(item.fixture, L"renamed.zip");
        ShowFolder(item.folder);
        const int row = Row(item.row);
        ASSERT_GE(row, 0) << ::testing::PrintToString(ListTexts());
        ASSERT_EQ(1u, controller_->RenameEntry(row, item.newName));
        std::vector<std::string> names = Names(archive);
        std::vector<std::string> expected = item.names;
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names);
        // Reopened at the same folder, the renamed row selected and focused.
        const int renamed = Row(item.newName);
        ASSERT_GE(renamed, 0) << ::testing::PrintToString(ListTexts());
        EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED),
                  static_cast<UINT>(::SendMessageW(List(), LVM_GETITEMSTATE, renamed, LVIS_SELECTED | LVIS_FOCUSED)));
        EXPECT_EQ(archive, archives_->GetCurrentArchivePath());
        controller_->CloseArchive();
    }
}

TEST_F(EditEntries, ARenameToAnExistingNameChangesNothing)
{
    const std::wstring archive = OpenCopy(L"tree.zip");
    const std::string before = Bytes(archive);
    BoxAnswerer closer(IDOK, controller_);
    ShowFolder(L"docs");
    const int row = Row(L"a.txt");
    ASSERT_GE(row, 0);
    EXPECT_EQ(0x1000300u, controller_->RenameEntry(row, L"subway.txt"));
    // A folder whose new name exists for one of its entries is not half renamed.
    const int folder = Row(L"sub");
    ASSERT_GE(folder, 0);
    EXPECT_EQ(0x1000300u, controller_->RenameEntry(folder, L"subway.txt"));
    EXPECT_EQ(before, Bytes(archive));
    EXPECT_EQ(L"Cannot create file because it is an existing file.", ResultCodeText(0x1000300));
}

// ZIP stores at most 65,535 bytes of a name. 25,000 Hangul syllables are far
// fewer characters but 75,000 bytes in UTF-8, the code page chosen for the
// archive's names: renaming a file or a folder to them is refused with the
// name-limit warning naming the path, and the archive stays as it was.
TEST_F(EditEntries, ARenameTooLongForTheCodePageChangesNothing)
{
    const std::wstring longName(25000, L'\ud55c');
    const struct {
        const wchar_t* row;
        const wchar_t* shot;
    } cases[] = {{L"a.txt", L"edit-rename-name-limit"}, {L"sub", nullptr}};
    const std::wstring archive = OpenCopy(L"tree.zip");
    const std::vector<std::string> names = Names(archive);
    ASSERT_EQ(10u, names.size());
    const std::string before = Bytes(archive);
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.row)));
        controller_->GetLanguages().SetChosenCodePage(65001);
        ShowFolder(L"docs");
        const int row = Row(item.row);
        ASSERT_GE(row, 0) << ::testing::PrintToString(ListTexts());
        BoxAnswerer closer(IDOK, controller_, item.shot);
        EXPECT_EQ(0x2001400u, controller_->RenameEntry(row, longName));
        EXPECT_EQ(0u, controller_->currentName.find(L"docs\\" + longName));
        ASSERT_TRUE(MektoTest::WaitUntil([&] { return !closer.Texts().empty(); }, 10000));
        const std::wstring shown = closer.Texts().front();
        // Shortened in the middle: whole, the name ran the box off the screen.
        const std::wstring named = ShortenInTheMiddle(controller_->currentName, 80);
        EXPECT_LE(named.size(), 80u);
        EXPECT_EQ(0u, shown.find(named)) << "the warning names the path";
        EXPECT_EQ(L"\n\n" + Base::LoadResourceText(IDS_RESULT_NAME_LIMIT),
                  shown.substr(shown.size() - std::min(shown.size(), 2 + Base::LoadResourceText(IDS_RESULT_NAME_LIMIT).size())));
        EXPECT_EQ(names, Names(archive));
        EXPECT_EQ(before, Bytes(archive));
        EXPECT_EQ(archive, archives_->GetCurrentArchivePath());
    }
}

TEST_F(EditEntries, DeletingAFolderRowRemovesEveryEntryBelowIt)
{
    const std::wstring archive = OpenCopy(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ShowFolder(L"docs");
    const int row = Row(L"sub");
    ASSERT_GE(row, 0);
    ASSERT_EQ(1u, controller_->DeleteSelectedEntries({row}));
    std::vector<std::string> names = Names(archive);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string> {"docs/", "docs/a.txt", "docs/subway.txt", "sub/", "sub/a", "top.txt"}),
              names);
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"a.txt", L"subway.txt"}), ListTexts())
        << "reopened at the same folder";

    // The archive went meanwhile.
    ASSERT_TRUE(::DeleteFileW(archive.c_str()));
    EXPECT_EQ(0x1000200u, controller_->DeleteSelectedEntries({Row(L"a.txt")}));
    EXPECT_EQ(L"Cannot find the file.", ResultCodeText(0x1000200));
}

TEST_F(EditEntries, APasswordOnAFolderRowAndAFileRowEncryptsThoseEntriesOnly)
{
    const std::wstring archive = OpenCopy(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    ShowFolder(L"docs");
    const std::vector<int> rows {Row(L"sub"), Row(L"a.txt")};
    ASSERT_GE(rows[0], 0);
    ASSERT_GE(rows[1], 0);

    // A crypt method the format does not have changes nothing.
    const std::string before = Bytes(archive);
    EXPECT_EQ(512u, controller_->SetArchivePassword(rows, L"Secret9", 99));
    EXPECT_EQ(before, Bytes(archive));

    ASSERT_EQ(1u, controller_->SetArchivePassword(rows, L"Secret9", 0));
    const std::string listed = ZipEntries(archive);
    for (const char* line : {"docs/sub/a.txt|1|", "docs/sub/x/b.txt|1|", "docs/a.txt|1|", "docs/subway.txt|0|",
                             "sub/a|0|", "top.txt|0|"})
        EXPECT_NE(std::string::npos, listed.find(line)) << line << " in\n" << listed;
    const std::string tested = HostRun("7z t -pSecret9 '" + UnixPath(archive) + "'");
    EXPECT_NE(std::string::npos, tested.find("Everything is Ok")) << tested;
}

TEST_F(EditEntries, CommentsOfTheArchiveAndOfAnEntry)
{
    // commented.zip has "old archive note" and, on top.txt, "old entry note".
    struct Case {
        const wchar_t* fixture;
        const char* archiveComment;
        const char* entryComment;
    };
    const Case cases[] = {
        {L"tree.zip", "archive note", "entry note"},
        {L"commented.zip", "new archive note", "new entry note"},
        {L"commented.zip", "", ""},
    };
    BoxAnswerer closer(IDOK, controller_);
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(std::wstring(item.fixture)) << " to \""
                                          << item.archiveComment << "\"");
        const std::wstring archive = OpenCopy(item.fixture, L"comments.zip");
        const std::wstring archiveComment(item.archiveComment, item.archiveComment + strlen(item.archiveComment));
        ASSERT_EQ(1u, controller_->SetArchiveComment(archiveComment, -1));
        // unzip -z prints the archive's name, then its comment when it has one.
        std::string printed = HostRun("unzip -z '" + UnixPath(archive) + "'");
        printed = printed.substr(std::min(printed.size(), printed.find('\n') + 1));
        EXPECT_EQ(*item.archiveComment ? std::string(item.archiveComment) + "\n" : std::string(), printed);
        EXPECT_EQ(archiveComment, controller_->GetMainFrame()->GetBottomSection().GetShownComment());

        const int entry = controller_->GetRowEntryIndex(Row(L"top.txt"));
        ASSERT_GE(entry, 0);
        const std::wstring entryComment(item.entryComment, item.entryComment + strlen(item.entryComment));
        ASSERT_EQ(1u, controller_->SetArchiveComment(entryComment, entry));
        const std::string listed = ZipEntries(archive);
        EXPECT_NE(std::string::npos, listed.find("top.txt|0|" + std::string(item.entryComment) + "\n")) << listed;
        controller_->CloseArchive();
    }

    // A TAR has no comments: the call says so and the job still runs.
    const std::wstring tar = OpenCopy(L"plain.tar");
    EXPECT_TRUE(Base::IsSuccess(controller_->SetArchiveComment(L"ignored", -1)));
    EXPECT_NE(std::string::npos, HostRun("tar tf '" + UnixPath(tar) + "'").find("plain.txt"));
}

// What the properties dialog answers in a case: the dialog is shown and
// photographed, closed with Cancel, and then given the case's outcome.
struct Outcome {
    bool ok = false;
    const wchar_t* comment = L"";
    const wchar_t* password = L"";
    int cryptIndex = -1;
    int scope = -1;
    const wchar_t* shot = L"";
};
Outcome g_outcome;

template <typename Dialog>
void Fill(Dialog& dialog)
{
    dialog.comment = g_outcome.comment;
    dialog.password = g_outcome.password;
    dialog.encryptionIndex = g_outcome.cryptIndex;
    dialog.passwordScope = g_outcome.scope;
}

INT_PTR RunPropertiesAsTheUser(CDialog& dialog)
{
    std::thread user([] {
        HWND shown = nullptr;
        MektoTest::WaitUntil([&] { return (shown = DialogTest::FindOtherDialog({})) != nullptr; }, 30000);
        if (!shown)
            return;
        if (*g_outcome.shot)
            DialogTest::Photograph(shown, g_outcome.shot);
        ::PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    user.join();
    if (!g_outcome.ok)
        return IDCANCEL;
    if (auto* archive = dynamic_cast<PropertyArchiveDlg*>(&dialog))
        Fill(*archive);
    else if (auto* entry = dynamic_cast<PropertyDlg*>(&dialog))
        Fill(*entry);
    return IDOK;
}

using EditEntriesScreenshot = EditEntries;

TEST_F(EditEntriesScreenshot, PropertiesDialogs)
{
    const std::wstring archive = OpenCopy(L"tree.zip");
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunPropertiesAsTheUser);
    const std::string before = Bytes(archive);

    // Cancel in either dialog changes nothing.
    g_outcome = Outcome {false, L"", L"", -1, -1, L"edit-archive-properties"};
    EXPECT_EQ(1u, controller_->ShowArchiveProperties());
    g_outcome.shot = L"edit-file-properties";
    EXPECT_EQ(1u, controller_->ShowEntryProperties(Row(L"top.txt")));
    EXPECT_EQ(before, Bytes(archive));

    // "Files to be Added" only remembers the password.
    g_outcome = Outcome {true, L"", L"Later1", 0, 2, L""};
    EXPECT_EQ(1u, controller_->ShowArchiveProperties());
    EXPECT_EQ(L"Later1", controller_->GetArchivePassword());
    EXPECT_EQ(before, Bytes(archive));

    // A new comment with "Selected Files" and nothing selected writes the comment only.
    g_outcome = Outcome {true, L"only the comment", L"Secret9", 0, 1, L""};
    EXPECT_EQ(1u, controller_->ShowArchiveProperties());
    EXPECT_NE(std::string::npos, HostRun("unzip -z '" + UnixPath(archive) + "'").find("only the comment"));
    EXPECT_EQ(std::string::npos, ZipEntries(archive).find("|1|")) << "nothing encrypted";

    const std::wstring second = archives_->GetCurrentArchivePath();

    // In the file dialog a comment with a password for that entry is one job.
    g_outcome = Outcome {true, L"file note", L"Secret9", 0, 1, L""};
    const int row = Row(L"top.txt");
    ASSERT_GE(row, 0);
    EXPECT_EQ(1u, controller_->ShowEntryProperties(row));
    const std::string listed = ZipEntries(second);
    EXPECT_NE(std::string::npos, listed.find("top.txt|1|file note")) << listed;
    EXPECT_NE(std::string::npos, listed.find("docs/a.txt|0|")) << listed;
}

} // namespace
