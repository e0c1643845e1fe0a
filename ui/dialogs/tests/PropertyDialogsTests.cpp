// The archive and entry property dialogs over records built here with the
// entry and archive property ids, and over a ZIP that Debian's 7z made with
// AES-256 and plain entries: the survey of encryption, the size and ratio
// texts, the four archive states and the capability bits that disable the
// buttons, the set-password and comment dialogs they open and what comes
// back, and the name link that shows the archive in Explorer.

#include "ui/dialogs/PropertyDialogs.h"

#include "DialogTestSupport.h"

#include "common/FileListDevice.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/PathString.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/GuiManager.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;
using DialogTest::Settings;

// With these three bits on, no button is held back by the format, so the state flags and the entry
// list decide. Cases that drop a bit show which button it governs: encryption for the password,
// entry or archive comments for the comment button.
constexpr uint32_t kAllCapabilities = FormatInfo::kCanEncrypt | FormatInfo::kHasEntryComments |
    FormatInfo::kHasArchiveComment;

// Expected wording is loaded from the string resources, not spelled out, so the comparisons do not
// depend on the interface language.
std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// Builds an entry with exactly one block, which carries the sizes and the checksum; the encryption
// type and the folder attribute sit on the entry itself. The checksum has leading zero digits on
// purpose to be seen later: the entry dialog must print 0x00ABCDEF as "ABCDEF".
FileInfo Entry(const wchar_t* path, int64_t original, int64_t packed, int32_t crypt, bool folder = false)
{
    FileInfo entry;
    entry.Create();
    entry.SetPath(path);
    entry.SetCryptType(crypt);
    entry.SetAttributes(folder ? FileInfo::kFolderAttribute : 0);
    BlockInfo block;
    block.Create();
    block.SetOriginalSize(original);
    block.SetPackedSize(packed);
    block.SetChecksum(0x00ABCDEF);
    entry.GetBlockList().Add(block);
    return entry;
}

// The totals are taken as given and are not summed from the entries, so a case can hand the dialog
// totals that disagree with its blocks, such as a packed total of 0.
ArchiveInfo Archive(const std::vector<FileInfo>& entries, int64_t original, int64_t packed)
{
    ArchiveInfo archive;
    archive.Create();
    for (const FileInfo& entry : entries)
        archive.GetFileList().Add(entry);
    archive.SetTotalOriginalSize(original);
    archive.SetTotalPackedSize(packed);
    return archive;
}

// The plug-in's ZIP record with the capability bits replaced.
FormatInfo ZipWith(uint32_t capabilities)
{
    // Both statics are set up on the first call, in this order, so the formats folder is read once
    // per process. Keeping the count as well lets the expectation below fail in each test that
    // uses the format, not just in the first.
    static Common::Format::Collection collection;
    static const std::uint32_t loaded = collection.LoadFolder((ProgramFolder() + L"Formats").c_str());
    EXPECT_GT(loaded, 0u);
    const FormatInfo zip = collection.GetFormatInfo(collection.FindByName(L"ZIP"));
    // The two fields below are overwritten on a record made for this call, which starts from the
    // raw ZIP record so that everything else stays as the plug-in reports it.
    FormatInfo format;
    format.CopyFrom(zip.GetRaw());
    format.SetUInt(FormatInfo::kCapabilities, capabilities);
    // This limit is the second number in the comment counter texts that the tests compare, as in
    // 11 of 300.
    format.SetUInt(FormatInfo::kMaxCommentLength, 300);
    return format;
}

// Code page 949 gives two bytes for a Korean syllable and UTF-8 gives three, which is how the
// counter tests tell which one the comment dialog used. Tests that need another value overwrite
// the field after this call.
ArchiveFacts Facts(const std::wstring& path, uint32_t capabilities, const ArchiveInfo& state)
{
    ArchiveFacts facts;
    facts.path = path;
    facts.format = ZipWith(capabilities);
    facts.archive = state;
    facts.codePage = 949;
    return facts;
}

// Replaces the comment editor's text as a paste over a whole selection would.
void ReplaceText(HWND comment, const wchar_t* text)
{
    // Replacing the selection makes the edit control notify its parent of a change, as typing
    // does, and the byte counter checks rely on that update.
    const HWND edit = ::GetDlgItem(comment, IDC_CMT_TEXT);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

// A missing control gives a null window handle, which IsWindowEnabled answers with FALSE, so it
// reads as disabled.
bool Enabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// What the archive dialog showed while it was open. Both the expected views and the captured one
// are filled by position, so a new or moved member means changing each of those lists in step.
struct ArchiveView {
    std::wstring created, modified, fileSize, count, original, packed, ratio, password, others, comment;
    bool setPassword = false;
    bool editComment = false;
};

// Runs the dialog modally and copies its texts and button states from inside the driver callback.
// The copy has to come before the click on OK, because the controls are gone once DoModal returns;
// the click is also what lets DoModal return.
ArchiveView ShowArchive(PropertyArchiveDlg& dialog)
{
    ArchiveView view;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND w) {
        view = {ControlText(w, IDC_PRA_CREATED), ControlText(w, IDC_PRA_MODIFIED), ControlText(w, IDC_PRA_FILE_SIZE),
            ControlText(w, IDC_PRA_FILE_COUNT), ControlText(w, IDC_PRA_ORIGINAL_SIZE),
            ControlText(w, IDC_PRA_ARCHIVE_SIZE), ControlText(w, IDC_PRA_RATIO), ControlText(w, IDC_PRA_PASSWORD),
            ControlText(w, IDC_PRA_OTHERS), ControlText(w, IDC_PRA_COMMENT), Enabled(w, IDC_PRA_SET_PASSWORD),
            Enabled(w, IDC_PRA_EDIT_COMMENT)};
        Click(w, IDOK);
    });
    return view;
}

// Each case pairs a record, four state flags and capability bits with the view the dialog must
// show. The last part repeats the check with a path that has no file behind it.
TEST(PropertyArchiveDlg, RecordsGiveTheirTextsAndButtonStates)
{
    Settings settings(L"ArchiveProperties");
    ScratchFolder folder;
    const std::wstring existing = folder.WriteFile(L"photos.zip", std::string(1234, 'z'));
    // Types 4 and 0 on two files with content make the password text "various". The count is 3
    // because the folder is left out while the empty file is counted.
    const std::vector<FileInfo> mixed = {Entry(L"a.txt", 100, 50, 4), Entry(L"b.txt", 100, 60, 0),
        Entry(L"dir", 0, 0, 1, true), Entry(L"empty.txt", 0, 0, 1)};
    // The folder and the empty file have type 0, yet the expected text is plain AES-256.
    // Encryption is therefore judged by files with content; if either of these two counted, 0
    // beside 4 would read as "various".
    const std::vector<FileInfo> aesOnly = {Entry(L"dir", 0, 0, 0, true), Entry(L"empty.txt", 0, 0, 0),
        Entry(L"a.txt", 100, 50, 4)};

    struct Case {
        const wchar_t* what;
        ArchiveInfo archive;
        uint32_t capabilities;
        int32_t solid, spanned, state28, state39;
        ArchiveView expected;
    };
    // A solid archive with a packed total of 0: the size must come from the archive's own blocks,
    // 30 + 40 = 70, which gives a ratio of (1000 - 70) / 1000 = 93%. The same zero total without
    // the solid flag and blocks is expected to show as unknown.
    ArchiveInfo solid = Archive(aesOnly, 1000, 0);
    for (int64_t size : {30, 40}) {
        BlockInfo block;
        block.Create();
        block.SetPackedSize(size);
        solid.GetBlockList().Add(block);
    }
    ArchiveInfo commented = Archive(aesOnly, 100, 50);
    commented.SetComment(L"the archive's comment");
    const std::wstring none = Text(IDS_OTHERS_NONE);
    const std::wstring unknown = Text(IDS_SIZE_UNKNOWN);
    // The first three strings of each expected view stay empty and are not compared, since the
    // times and size come from the file on disk. Ratios are the share saved: 200 to 110 gives 90 /
    // 200 = 45%, and an original size of 0 gives 0% with no division. A solid, spanned or
    // state-flagged archive, or one without entries, loses both buttons. Without the archive
    // comment capability the comment is hidden even though the record holds one.
    Case cases[] = {
        {L"mixed", Archive(mixed, 200, 110), kAllCapabilities, 0, 0, 0, 0,
            {L"", L"", L"", L"3", FormatPropertySize(200), FormatPropertySize(110), L"45%", Text(IDS_CRYPT_VARIOUS),
                none, L"", true, true}},
        {L"one type", Archive(aesOnly, 100, 50), kAllCapabilities, 0, 0, 0, 0,
            {L"", L"", L"", L"2", FormatPropertySize(100), FormatPropertySize(50), L"50%", Text(IDS_CRYPT_AES256),
                none, L"", true, true}},
        {L"no entries", Archive({}, 0, 0), kAllCapabilities, 0, 0, 0, 0,
            {L"", L"", L"", L"0", FormatPropertySize(0), FormatPropertySize(0), L"0%", Text(IDS_CRYPT_NONE), none,
                L"", false, false}},
        {L"solid", solid, kAllCapabilities, 1, 0, 0, 0,
            {L"", L"", L"", L"2", FormatPropertySize(1000), FormatPropertySize(70), L"93%", Text(IDS_CRYPT_AES256),
                Text(IDS_SOLID_COMPRESSION), L"", false, false}},
        {L"spanned and solid", solid, kAllCapabilities, 1, 1, 0, 0,
            {L"", L"", L"", L"2", FormatPropertySize(1000), FormatPropertySize(70), L"93%", Text(IDS_CRYPT_AES256),
                Text(IDS_SOLID_COMPRESSION) + L", " + Text(IDS_SPAN_ARCHIVE), L"", false, false}},
        {L"packed size unknown", Archive(aesOnly, 1000, 0), kAllCapabilities, 0, 0, 0, 0,
            {L"", L"", L"", L"2", FormatPropertySize(1000), unknown, unknown, Text(IDS_CRYPT_AES256), none, L"",
                true, true}},
        {L"state 28", Archive(aesOnly, 100, 50), kAllCapabilities, 0, 0, 1, 0,
            {L"", L"", L"", L"2", FormatPropertySize(100), FormatPropertySize(50), L"50%", Text(IDS_CRYPT_AES256),
                none, L"", false, false}},
        {L"state 39", commented, kAllCapabilities, 0, 0, 0, 1,
            {L"", L"", L"", L"2", FormatPropertySize(100), FormatPropertySize(50), L"50%", Text(IDS_CRYPT_AES256),
                none, L"the archive's comment", false, false}},
        {L"no password capability", commented, FormatInfo::kHasArchiveComment, 0, 0, 0, 0,
            {L"", L"", L"", L"2", FormatPropertySize(100), FormatPropertySize(50), L"50%", Text(IDS_CRYPT_AES256),
                none, L"the archive's comment", false, true}},
        {L"no archive comment", commented, FormatInfo::kCanEncrypt, 0, 0, 0, 0,
            {L"", L"", L"", L"2", FormatPropertySize(100), FormatPropertySize(50), L"50%", Text(IDS_CRYPT_AES256),
                none, L"", true, false}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveInfo state = c.archive;
        // The flags are written even when they are 0, so nothing set for one case can reach a
        // later one built from the same record; "commented" serves three cases.
        state.SetInt(ArchiveInfo::kSolid, c.solid);
        state.SetInt(ArchiveInfo::kSplit, c.spanned);
        state.SetInt(ArchiveInfo::kNoChangeInPlace, c.state28);
        state.SetInt(ArchiveInfo::kNoChangeInPlace2, c.state39);
        PropertyArchiveDlg dialog(nullptr, c.archive);
        dialog.facts = Facts(existing, c.capabilities, state);
        const ArchiveView view = ShowArchive(dialog);
        // Creation and modification times differ from run to run, so the check is that some text
        // is there and that it is not the "not found" text.
        EXPECT_FALSE(view.created.empty());
        EXPECT_NE(Text(IDS_FILE_NOT_FOUND), view.created);
        EXPECT_FALSE(view.modified.empty());
        // 1234 / 1024 is 1.2050..., which would round to 1.21; the expected 1.20 shows that the
        // figure is cut after two decimals.
        EXPECT_EQ(L"1.20 KB (1,234 Bytes)", view.fileSize);
        EXPECT_EQ(c.expected.count, view.count);
        EXPECT_EQ(c.expected.original, view.original);
        EXPECT_EQ(c.expected.packed, view.packed);
        EXPECT_EQ(c.expected.ratio, view.ratio);
        EXPECT_EQ(c.expected.password, view.password);
        EXPECT_EQ(c.expected.others, view.others);
        EXPECT_EQ(c.expected.comment, view.comment);
        EXPECT_EQ(c.expected.setPassword, view.setPassword);
        EXPECT_EQ(c.expected.editComment, view.editComment);
    }

    // The archive file is gone: the records still tell the rest.
    PropertyArchiveDlg missing(nullptr, Archive(aesOnly, 100, 50));
    // No file of this name is written to the scratch folder. The three texts read from disk fall
    // back to "not found" and 0 bytes, while the count still comes from the records.
    missing.facts = Facts(folder / L"gone.zip", kAllCapabilities, Archive(aesOnly, 100, 50));
    const ArchiveView view = ShowArchive(missing);
    EXPECT_EQ(Text(IDS_FILE_NOT_FOUND), view.created);
    EXPECT_EQ(Text(IDS_FILE_NOT_FOUND), view.modified);
    EXPECT_NE(std::wstring::npos, view.fileSize.find(L"(0 Bytes)")) << view.fileSize;
    EXPECT_EQ(L"2", view.count);
}

// Walks through the buttons of one open dialog, first cancelling and then accepting the password,
// and afterwards reads the answers from the dialog object. It runs twice, without and with the
// Unicode names capability, because that bit decides the code page for the comment.
TEST(PropertyArchiveDlg, ButtonsOpenTheirDialogsAndTheLinkShowsTheArchive)
{
    Settings settings(L"ArchivePropertyButtons");
    ModeManager mode;
    Mediator::GetInstance()->SetModeManager(&mode);
    // The password dialog must start from these two values: the text fills both password boxes,
    // and the 1 is the selected method and later the encryptionIndex.
    mode.SetArchivePassword(L"remembered", 1);
    ScratchFolder folder;
    // The name alone is 46 characters, one more than the comment heading may have, so the heading
    // has to be shortened and must still end in ".zip".
    const std::wstring path = folder.WriteFile(L"a rather long archive name for the heading.zip", "zip");
    ArchiveInfo archive = Archive({Entry(L"a.txt", 100, 50, 0)}, 100, 50);
    archive.SetComment(L"old comment");

    struct Case {
        uint32_t capabilities;
        int expectedCodePage;
    };
    for (const Case& c : {Case {kAllCapabilities, 949}, Case {kAllCapabilities | FormatInfo::kUnicodeNames, 65001}}) {
        SCOPED_TRACE(c.expectedCodePage);
        PropertyArchiveDlg dialog(nullptr, archive);
        dialog.facts = Facts(path, c.capabilities, archive);
        // The top bit is set on top of 949, yet the first case still expects two bytes per
        // syllable, so that bit must not disturb the choice of code page. With the Unicode names
        // capability UTF-8 is expected whatever is stored here.
        dialog.facts.codePage = 949 | 0x80000000u;
        // Starts are recorded across rounds and tests; clearing them makes the later check for
        // exactly one start speak of this round.
        DialogTest::Launcher().starts.clear();
        EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            // Cancel keeps the answers.
            Click(window, IDC_PRA_SET_PASSWORD);
            // Despite its name, the helper serves here to find whichever dialog has opened over
            // the property dialog.
            HWND password = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, password);
            EXPECT_EQ(L"remembered", ControlText(password, IDC_SPW_PASSWORD));
            EXPECT_EQ(L"remembered", ControlText(password, IDC_SPW_CONFIRM));
            // From the archive dialog there is no selection to speak of, so "selected files" is
            // disabled and "all files" is preset. The entry dialog test below expects the
            // opposite.
            EXPECT_FALSE(Enabled(password, IDC_SPW_SELECTED_FILES)) << "mode 2";
            EXPECT_TRUE(IsChecked(password, IDC_SPW_ALL_FILES));
            EXPECT_EQ(1, ::SendDlgItemMessageW(password, IDC_SPW_METHOD, CB_GETCURSEL, 0, 0));
            Click(password, IDCANCEL);
            // The first password dialog must be gone before the button is clicked again, or the
            // next search could find the old window.
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(password); }, 10000));
            // -1 means that no password has been accepted, and it must survive a cancelled dialog.
            EXPECT_EQ(-1, dialog.encryptionIndex);
            // OK fills them.
            Click(window, IDC_PRA_SET_PASSWORD);
            password = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, password);
            // This choice is what comes back as passwordScope 2; "selected files" comes back as 1
            // in the entry dialog test.
            ClickButton(password, IDC_SPW_FILES_TO_ADD);
            Click(password, IDOK);
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(password); }, 10000));

            Click(window, IDC_PRA_EDIT_COMMENT);
            const HWND comment = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, comment);
            EXPECT_EQ(Text(IDS_COMMENT_ARCHIVE), WindowText(comment));
            EXPECT_EQ(L"old comment", ControlText(comment, IDC_CMT_TEXT));
            const std::wstring heading = ControlText(comment, IDC_CMT_HEADING);
            EXPECT_LT(heading.size(), 46u) << heading;
            EXPECT_EQ(L".zip", heading.substr(heading.size() - 4)) << heading;
            // "old comment" is 11 ASCII characters, one byte each in either code page, so the
            // opening count is the same in both rounds.
            EXPECT_EQ(FormatMessageArgs(Text(IDS_COMMENT_BYTES).c_str(), 11, 300),
                ControlText(comment, IDC_CMT_COUNTER));
            // Two bytes each in the Korean code page, three in UTF-8.
            ReplaceText(comment, L"\uAC00\uAC00");
            EXPECT_TRUE(WaitUntil([&] {
                return ControlText(comment, IDC_CMT_COUNTER) ==
                    FormatMessageArgs(Text(IDS_COMMENT_BYTES).c_str(), c.expectedCodePage == 949 ? 4 : 6, 300);
            }, 10000)) << ControlText(comment, IDC_CMT_COUNTER);
            Click(comment, IDOK);
            // The new text must appear in the property dialog as soon as the comment dialog is
            // accepted, before the property dialog itself is closed.
            EXPECT_TRUE(WaitUntil([&] { return ControlText(window, IDC_PRA_COMMENT) == L"\uAC00\uAC00"; }, 10000));

            // The name link: its tip is the full path, a click shows it in Explorer.
            Click(window, IDC_PRA_FILE_NAME);
            // The start may be recorded after the click has returned, so the test waits for it
            // before closing the dialog.
            EXPECT_TRUE(WaitUntil([] { return !DialogTest::Launcher().starts.empty(); }, 10000));
            Click(window, IDOK);
        }));
        // The members are read after DoModal has returned, as a caller of the dialog would read
        // them.
        EXPECT_EQ(std::wstring(L"remembered"), dialog.password.GetString());
        EXPECT_EQ(1, dialog.encryptionIndex);
        EXPECT_EQ(2, dialog.passwordScope);
        EXPECT_EQ(std::wstring(L"\uAC00\uAC00"), dialog.comment.GetString());
        ASSERT_EQ(1u, DialogTest::Launcher().starts.size());
        EXPECT_NE(std::wstring::npos, DialogTest::Launcher().starts[0].parameters.find(path))
            << DialogTest::LaunchedSoFar();
    }
    // The manager is a local object, so the mediator must let go of it before it is destroyed;
    // otherwise later tests would reach a dead object through the singleton.
    Mediator::GetInstance()->SetModeManager(nullptr);
}

// Each case puts one entry into an archive with given flags and capabilities and compares the
// entry dialog's fields and its two buttons.
TEST(PropertyDlg, EntryRecordsGiveTheirTextsAndButtonStates)
{
    Settings settings(L"EntryProperties");
    // A literal here, unlike the archive dialog's text, which is loaded from the string resources.
    const std::wstring unknown = L"unknown";
    struct Case {
        const wchar_t* what;
        FileInfo entry;
        int64_t time;
        int32_t solid, spanned, state28, state39;
        uint32_t capabilities;
        std::wstring location, packed, ratio, password, modified, comment;
        bool setPassword, change;
    };
    const int64_t aTime = 1767225600; // 2026-01-01 00:00:00 UTC
    // Types 3 and 6 give an empty password text, and a time of 0 gives an empty modification text.
    // An entry in a solid archive shows its packed size as unknown, with no ratio. The solid flag,
    // state 39 and a missing entry comment capability hide the comment; the spanned flag and state
    // 28 leave it visible but still disable both buttons. The location is the folder part with its
    // closing backslash, or a lone backslash at the root.
    Case cases[] = {
        {L"at the root", Entry(L"readme.txt", 1000, 400, 4), aTime, 0, 0, 0, 0, kAllCapabilities, L"\\",
            FormatPropertySize(400), L"60%", Text(IDS_CRYPT_AES256), FormatTimestamp(aTime), L"note", true, true},
        {L"in a folder, crypt 3, no time", Entry(L"docs\\sub\\readme.txt", 1000, 400, 3), 0, 0, 0, 0, 0,
            kAllCapabilities, L"docs\\sub\\", FormatPropertySize(400), L"60%", L"", L"", L"note", true, true},
        {L"solid", Entry(L"readme.txt", 1000, 400, 0), aTime, 1, 0, 0, 0, kAllCapabilities, L"\\", unknown, L"",
            Text(IDS_CRYPT_NONE), FormatTimestamp(aTime), L"", false, false},
        {L"spanned", Entry(L"readme.txt", 1000, 400, 6), aTime, 0, 1, 0, 0, kAllCapabilities, L"\\",
            FormatPropertySize(400), L"60%", L"", FormatTimestamp(aTime), L"note", false, false},
        {L"state 28", Entry(L"readme.txt", 1000, 400, 5), aTime, 0, 0, 1, 0, kAllCapabilities, L"\\",
            FormatPropertySize(400), L"60%", Text(IDS_CRYPT_LEA128), FormatTimestamp(aTime), L"note", false, false},
        {L"state 39", Entry(L"readme.txt", 1000, 400, 7), aTime, 0, 0, 0, 1, kAllCapabilities, L"\\",
            FormatPropertySize(400), L"60%", Text(IDS_CRYPT_LEA256), FormatTimestamp(aTime), L"", false, false},
        {L"no entry comments", Entry(L"readme.txt", 1000, 400, 1), aTime, 0, 0, 0, 0, FormatInfo::kCanEncrypt, L"\\",
            FormatPropertySize(400), L"60%", Text(IDS_CRYPT_ZIP), FormatTimestamp(aTime), L"", true, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.entry.SetWriteTime(c.time);
        c.entry.SetMethodName(L"Deflate");
        // Every case carries the same comment, so an empty expected text means that the dialog
        // held it back, not that there was none.
        c.entry.SetComment(L"note");
        ArchiveInfo state = Archive({c.entry}, 1000, 400);
        state.SetInt(ArchiveInfo::kSolid, c.solid);
        state.SetInt(ArchiveInfo::kSplit, c.spanned);
        state.SetInt(ArchiveInfo::kNoChangeInPlace, c.state28);
        state.SetInt(ArchiveInfo::kNoChangeInPlace2, c.state39);
        PropertyDlg dialog(c.entry);
        // The fields compared below come from the records, so the test creates no file at this
        // path.
        dialog.facts = Facts(L"C:\\a.zip", c.capabilities, state);
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND w) {
            EXPECT_EQ(L"readme.txt", ControlText(w, IDC_PRE_FILE_NAME));
            EXPECT_FALSE(ControlText(w, IDC_PRE_FILE_TYPE).empty());
            EXPECT_EQ(c.location, ControlText(w, IDC_PRE_LOCATION));
            EXPECT_EQ(c.modified, ControlText(w, IDC_PRE_MODIFIED));
            EXPECT_EQ(L"Deflate", ControlText(w, IDC_PRE_METHOD));
            EXPECT_EQ(L"ABCDEF", ControlText(w, IDC_PRE_CRC));
            EXPECT_EQ(FormatPropertySize(1000), ControlText(w, IDC_PRE_ORIGINAL_SIZE));
            EXPECT_EQ(c.packed, ControlText(w, IDC_PRE_ARCHIVE_SIZE));
            EXPECT_EQ(c.ratio, ControlText(w, IDC_PRE_RATIO));
            EXPECT_EQ(c.password, ControlText(w, IDC_PRE_PASSWORD));
            EXPECT_EQ(c.comment, ControlText(w, IDC_PRE_COMMENT));
            EXPECT_EQ(c.setPassword, Enabled(w, IDC_PRE_SET_PASSWORD));
            EXPECT_EQ(c.change, Enabled(w, IDC_PRE_CHANGE_COMMENT));
            Click(w, IDOK);
        });
    }
}

// Needs a fuller setup than the archive test: the controller holds the row records and a real list
// window with a selection, and the dialog is opened on the record of the selected row.
TEST(PropertyDlg, SetPasswordAndChangeCommentOfTheSelectedRow)
{
    Settings settings(L"EntryPropertyButtons");
    GUI::Manager controller;
    Mediator::GetInstance()->SetModeManager(&controller);
    // Method 0 differs from the 1 used in the archive test, so a fixed index in the dialog could
    // not satisfy both.
    controller.SetArchivePassword(L"kept", 0);
    FileInfo parent;
    FileInfo entry = Entry(L"docs\\a file with a long name that the heading must shorten.txt", 10, 5, 0);
    entry.SetComment(L"entry note");
    entry.SetNameEncoding(2); // any other encoding than 1 means UTF-8
    // Records and list rows are matched by index: the ".." row is 0 and has an uncreated record,
    // the entry is row 1. The list items below must be inserted in the same order.
    controller.SetRowRecords({parent, entry});
    // The main list with ".." and the entry, the entry selected.
    const HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 100, 100, nullptr,
        nullptr, nullptr, nullptr);
    LVCOLUMNW column {};
    column.mask = LVCF_WIDTH;
    column.cx = 80;
    ListView_InsertColumn(list, 0, &column);
    for (const wchar_t* name : {L"..", L"a file"}) {
        LVITEMW item {};
        item.mask = LVIF_TEXT;
        // Inserting at the current count appends, so the rows keep the order of the names.
        item.iItem = ListView_GetItemCount(list);
        // The structure wants a writable pointer because it also serves for reading text back; an
        // insertion merely reads it.
        item.pszText = const_cast<wchar_t*>(name);
        ListView_InsertItem(list, &item);
    }
    ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    controller.SetMainList(list);
    EXPECT_EQ(1, controller.GetSelectedCountExceptParent());
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(1, controller.GetSelectedCountExceptParent()) << "the \"..\" row does not count";
    // The ".." row is deselected again so that the dialogs below run with the entry alone
    // selected.
    ListView_SetItemState(list, 0, 0, LVIS_SELECTED);

    PropertyDlg dialog(controller.GetRowFileInfo(1));
    dialog.facts = Facts(L"C:\\a.zip", kAllCapabilities, Archive({entry}, 10, 5));
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        Click(window, IDC_PRE_SET_PASSWORD);
        const HWND password = DialogTest::WaitForMessageBoxOver(window);
        ASSERT_NE(nullptr, password);
        // Opened for an entry, the password dialog offers "selected files" and presets it, which
        // yields the passwordScope of 1 checked at the end.
        EXPECT_TRUE(Enabled(password, IDC_SPW_SELECTED_FILES)) << "mode 1";
        EXPECT_TRUE(IsChecked(password, IDC_SPW_SELECTED_FILES));
        EXPECT_EQ(L"kept", ControlText(password, IDC_SPW_PASSWORD));
        Click(password, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(password); }, 10000));

        Click(window, IDC_PRE_CHANGE_COMMENT);
        const HWND comment = DialogTest::WaitForMessageBoxOver(window);
        ASSERT_NE(nullptr, comment);
        EXPECT_EQ(Text(IDS_COMMENT_FILE), WindowText(comment));
        const std::wstring heading = ControlText(comment, IDC_CMT_HEADING);
        EXPECT_LT(heading.size(), 46u) << heading;
        // The heading shows the file name without its folder, besides being shortened.
        EXPECT_EQ(std::wstring::npos, heading.find(L"docs")) << heading;
        ReplaceText(comment, L"\uAC00");
        EXPECT_TRUE(WaitUntil([&] {
            // One syllable counts as three bytes although the facts say code page 949: the entry's
            // own name encoding overrides the archive's code page.
            return ControlText(comment, IDC_CMT_COUNTER) == FormatMessageArgs(Text(IDS_COMMENT_BYTES).c_str(), 3, 300);
        }, 10000)) << "UTF-8: " << testing::PrintToString(ControlText(comment, IDC_CMT_COUNTER));
        Click(comment, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(comment); }, 10000));
        Click(window, IDOK);
    }));
    EXPECT_EQ(std::wstring(L"kept"), dialog.password.GetString());
    EXPECT_EQ(0, dialog.encryptionIndex);
    EXPECT_EQ(1, dialog.passwordScope);
    EXPECT_EQ(std::wstring(L"\uAC00"), dialog.comment.GetString());
    ::DestroyWindow(list);
    Mediator::GetInstance()->SetModeManager(nullptr);
}

// Covers three outcomes: an ordinary time, a year too early to convert, which still reports
// success but gives 0, and a value that is no valid file time, which reports EINVAL and also gives
// 0.
TEST(FileTimeToTime64, FieldsReadAsLocalTimeAndYearsBefore1900GiveZero)
{
    // The third value is the day of the week, which the conversion to a file time ignores; the
    // date is 14 March 2026, 15:09:26.
    SYSTEMTIME fields {2026, 3, 0, 14, 15, 9, 26, 0};
    FILETIME time {};
    ASSERT_TRUE(::SystemTimeToFileTime(&fields, &time));
    __time64_t value = -1;
    EXPECT_EQ(0, FileTimeToTime64(time, &value));
    tm local {};
    // Converting back to local time must return the hour that was put in, 15, in whatever zone the
    // test runs. Had the fields been read as UTC, the hour would be off by the zone's offset.
    ASSERT_EQ(0, _localtime64_s(&local, &value));
    EXPECT_EQ(2026 - 1900, local.tm_year);
    EXPECT_EQ(15, local.tm_hour) << "not shifted by the zone";
    EXPECT_EQ(26, local.tm_sec);

    const SYSTEMTIME old {1850, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(::SystemTimeToFileTime(&old, &time));
    EXPECT_EQ(0, FileTimeToTime64(time, &value));
    EXPECT_EQ(0, value);

    time = {0xFFFFFFFF, 0xFFFFFFFF};
    // The previous step left 0 behind, so the value is changed first; otherwise the check could
    // not tell a written 0 from an untouched one.
    value = -1;
    EXPECT_EQ(EINVAL, FileTimeToTime64(time, &value));
    EXPECT_EQ(0, value);
}

// The ZIP Debian's 7z made: one AES-256 entry, one plain and one empty, in
// a folder that has an entry of its own.
class PropertiesOfAZip : public ::testing::Test {
protected:
    // Skipping here also keeps the test body from running, so the body can count on the
    // environment variable being set and on formats and coders having been loaded.
    void SetUp() override
    {
        if (!std::getenv("MEKTO_PROPERTY_ZIP"))
            GTEST_SKIP() << "runs with the archive the host makes";
        engine_.Initialize();
        engine_.GetFormats().LoadFolder((ProgramFolder() + L"Formats").c_str());
        engine_.GetCoders().LoadFolder((ProgramFolder() + L"Coders").c_str());
    }

    // Belongs to the fixture and so outlives the work space in the test body, which holds a
    // pointer to it.
    srnd::Dezodora engine_;
};

// The host's archive has to fit these checks: it is named mixed.zip, its .txt entries lie in the
// folder "box", and exactly one of them has "secret" in its name and is encrypted with AES-256.
TEST_F(PropertiesOfAZip, MixedEncryptionShowsVariousAndTheEntryItsType)
{
    Settings settings(L"ZipProperties");
    wchar_t path[MAX_PATH] {};
    ::GetEnvironmentVariableW(L"MEKTO_PROPERTY_ZIP", path, MAX_PATH);
    srnd::WorkSpace space(&engine_);
    space.BeginSession();
    Common::FileListDevice device;
    device.AddName(Base::PathString(path));
    // Opening takes two steps, and both must succeed before the archive record, the facts and the
    // file list are read.
    ASSERT_TRUE(srnd::IsSuccess(space.OpenFromDevice(*device.GetCallbackTable())));
    ASSERT_TRUE(srnd::IsSuccess(space.RunPendingOpen()));

    PropertyArchiveDlg archive(nullptr, space.GetArchiveInfo());
    // Here the facts come from an opened work space instead of the hand-built ones, so this test
    // also covers how they are gathered.
    archive.facts = ArchiveFacts::FromWorkSpace(space, path);
    RunDriven(nullptr, [&] { return archive.DoModal(); }, [](HWND w) {
        EXPECT_EQ(L"zip", ControlText(w, IDC_PRA_FORMAT));
        EXPECT_EQ(L"3", ControlText(w, IDC_PRA_FILE_COUNT)) << "the folder is no file";
        EXPECT_EQ(Text(IDS_CRYPT_VARIOUS), ControlText(w, IDC_PRA_PASSWORD));
        EXPECT_EQ(Text(IDS_OTHERS_NONE), ControlText(w, IDC_PRA_OTHERS));
        EXPECT_EQ(L"mixed.zip", ControlText(w, IDC_PRA_FILE_NAME));
        Click(w, IDOK);
    });

    Common::Helper::FileInfoList entries = space.GetFileList();
    int secrets = 0;
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        const FileInfo entry = entries.GetAt(i);
        // An entry may have no path, and building a wstring from a null pointer is not allowed.
        const std::wstring name = entry.GetPath() ? entry.GetPath() : L"";
        // Leaves out the folder's own entry, which has no .txt name and would fail the location
        // check.
        if (name.find(L".txt") == std::wstring::npos)
            continue;
        SCOPED_TRACE(name);
        PropertyDlg dialog(entry);
        dialog.facts = archive.facts;
        const bool secret = name.find(L"secret") != std::wstring::npos;
        secrets += secret ? 1 : 0;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND w) {
            EXPECT_EQ(Text(secret ? IDS_CRYPT_AES256 : IDS_CRYPT_NONE), ControlText(w, IDC_PRE_PASSWORD));
            EXPECT_EQ(L"box\\", ControlText(w, IDC_PRE_LOCATION));
            Click(w, IDOK);
        });
    }
    // Guards the loop above: if no entry were visited, or the encrypted one were missing, its
    // checks would pass without having tested anything.
    EXPECT_EQ(1, secrets);
}

// ctest runs the screenshots once more under a Korean interface language.
TEST(PropertyDialogsScreenshot, BothDialogsInTheUsersLanguage)
{
    Settings settings(L"PropertyShots");
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"holiday photos.zip", std::string(4321, 'z'));
    // The totals agree with the entries, 1048576 + 2000 = 1050576 and 524288 + 900 = 525188, so
    // the pictures show consistent figures.
    ArchiveInfo archive = Archive({Entry(L"pictures\\beach.jpg", 1048576, 524288, 4),
        Entry(L"pictures", 0, 0, 0, true), Entry(L"notes.txt", 2000, 900, 0)}, 1050576, 525188);
    // Two lines, one of them Korean, let the picture show line breaks and Hangul in the comment
    // field.
    archive.SetComment(L"Summer 2026\r\n\uC5EC\uB984 \uC0AC\uC9C4");
    PropertyArchiveDlg archiveDialog(nullptr, archive);
    archiveDialog.facts = Facts(path, kAllCapabilities, archive);
    RunDriven(nullptr, [&] { return archiveDialog.DoModal(); }, [](HWND w) {
        // The picture has to be taken before the click, which closes the window.
        DialogTest::Photograph(w, L"PropertyArchiveDlg");
        Click(w, IDOK);
    });
    FileInfo entry = Entry(L"pictures\\beach.jpg", 1048576, 524288, 4);
    entry.SetWriteTime(1767225600);
    entry.SetMethodName(L"Deflate");
    entry.SetComment(L"the best one");
    PropertyDlg entryDialog(entry);
    entryDialog.facts = Facts(path, kAllCapabilities, archive);
    RunDriven(nullptr, [&] { return entryDialog.DoModal(); }, [](HWND w) {
        DialogTest::Photograph(w, L"PropertyDlg");
        Click(w, IDOK);
    });
}

} // namespace
