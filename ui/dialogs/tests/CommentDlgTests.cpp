// The comment dialog driven as a user would: the byte limit in a double-byte
// code page and in UTF-8 with an emoji that is never cut in half, documents
// of every encoding made here and loaded through the Load button, a file
// that cannot be opened, Ctrl+A and the two captions.

#include "ui/dialogs/CommentDlg.h"

#include "DialogTestSupport.h"

#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace MektoTest;
using DialogTest::DismissMessageBox;

// Runs the real dialog on one thread and plays the user from another: RunDriven calls DoModal and
// gives the window to a lambda that sends input, reads the controls back and presses OK or Cancel.
// The stored result is read from the dialog object's comment after RunDriven has returned. The
// code page and the heading are plain members, set before DoModal. Text input that raises a
// message box blocks its sender until the box is answered, so it goes out on a further thread or
// through InputWithoutMessage. Expected captions, counters and messages are built from the string
// resources rather than written out here.
const std::wstring kEmoji = L"\U0001F600";

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

std::wstring Counter(int bytes, int limit)
{
    return FormatMessageArgs(Text(IDS_COMMENT_BYTES).c_str(), bytes, limit);
}

std::wstring TooLong(int limit)
{
    return FormatMessageArgs(Text(IDS_COMMENT_TOO_LONG).c_str(), limit);
}

// Input that must not raise a message: false (after answering it) when it did.
bool InputWithoutMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Takes the edit control's own answer to the message. It is ignored because zero is a normal
    // answer to WM_CHAR; only the return value of the send tells whether the control came back in
    // time.
    DWORD_PTR ignored = 0;
    const HWND edit = ::GetDlgItem(dialog, IDC_CMT_TEXT);
    // A message box raised by the input keeps the dialog's thread in the box's own loop, so the
    // send cannot finish. After ten seconds it gives up and returns zero, and the box is answered
    // so that the test can go on.
    if (::SendMessageTimeoutW(edit, message, wParam, lParam, SMTO_BLOCK, 10000, &ignored))
        return true;
    DismissMessageBox(dialog);
    return false;
}

// A comment dialog whose document choice is the test's.
class ChosenDocumentDlg : public CommentDlg {
public:
    using CommentDlg::CommentDlg;
    // Set by the driving lambda before it presses Load; ChooseDocument reads it on the dialog's
    // side.
    std::wstring nextDocument;

protected:
    // Replaces the file picker, which would otherwise open and wait for a user. TRUE reports that
    // a document was chosen.
    BOOL ChooseDocument(CString& path) override
    {
        path = nextDocument.c_str();
        return TRUE;
    }
};

TEST(CommentDlg, TruncateCountsASurrogatePairAsOneCharacter)
{
    struct Case {
        std::wstring text;
        int codePage;
        int limit;
        BOOL cut;
        std::wstring kept;
        int bytes;
    };
    // The emoji takes four bytes in UTF-8 and a Hangul syllable two in 949. "abc" and the emoji
    // need 3 + 4 = 7 bytes against a limit of 6, so the whole emoji goes and 3 bytes stay. Nine
    // letters and a syllable need 9 + 2 = 11 against 10 and stop at 9: the result may be shorter
    // than the limit, since a character is dropped whole.
    const Case cases[] = {
        {L"ab" + kEmoji, 65001, 6, FALSE, L"ab" + kEmoji, 6},
        {L"abc" + kEmoji, 65001, 6, TRUE, L"abc", 3},
        // Half an emoji would be stored as a replacement character.
        {L"ab" + kEmoji, 65001, 5, TRUE, L"ab", 2},
        {L"\uAC00\uAC00\uAC00\uAC00\uAC00a", 949, 10, TRUE, L"\uAC00\uAC00\uAC00\uAC00\uAC00", 10},
        {L"aaaaaaaaa\uAC00", 949, 10, TRUE, L"aaaaaaaaa", 9},
        {L"", 949, 10, FALSE, L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // No window is opened here: TruncateToLimit works on the comment member alone.
        CommentDlg dialog(c.text.c_str(), TRUE, c.limit);
        dialog.codePage = c.codePage;
        // No row expects -1, not even the empty text with its 0, so a call that leaves the count
        // unwritten fails.
        int bytes = -1;
        EXPECT_EQ(c.cut, dialog.TruncateToLimit(&bytes));
        EXPECT_EQ(c.kept, dialog.comment.GetString());
        EXPECT_EQ(c.bytes, bytes);
    }
}

TEST(CommentDlg, TypedTextIsHeldToTheByteLimit)
{
    struct Case {
        const wchar_t* what;
        int codePage;
        int limit;
        std::wstring typed;      // typed one character at a time, no message
        std::wstring last;       // then this, typed or pasted
        bool message;
        std::wstring kept;
        int bytes;
    };
    const Case cases[] = {
        {L"an eleventh single-byte character", 949, 10, L"aaaaaaaaaa", L"a", true, L"aaaaaaaaaa", 10},
        {L"a sixth two-byte character", 949, 10, L"\uAC00\uAC00\uAC00\uAC00\uAC00", L"\uAC00", true,
            L"\uAC00\uAC00\uAC00\uAC00\uAC00", 10},
        {L"nine single-byte and a two-byte", 949, 10, L"aaaaaaaaa", L"\uAC00", true, L"aaaaaaaaa", 9},
        {L"ab and an emoji", 65001, 6, L"ab", kEmoji, false, L"ab" + kEmoji, 6},
        {L"abc and an emoji", 65001, 6, L"abc", kEmoji, true, L"abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommentDlg dialog(L"", TRUE, c.limit);
        dialog.codePage = c.codePage;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(Counter(0, c.limit), ControlText(window, IDC_CMT_COUNTER));
            // The text typed here may reach the limit exactly, as ten letters do at a limit of 10.
            // That must raise no message; only the input after it goes over.
            for (const wchar_t character : c.typed)
                EXPECT_TRUE(InputWithoutMessage(window, WM_CHAR, character, 1));
            const HWND edit = ::GetDlgItem(window, IDC_CMT_TEXT);
            if (c.message) {
                // A message carrying a pointer cannot be posted, so the paste is
                // sent from a thread of its own while this one answers the box.
                std::thread input([&] {
                    // WM_CHAR carries a single UTF-16 unit. The emoji is two units long, so it
                    // goes in as one replacement of the selection and is never seen half typed.
                    if (c.last.size() == 1)
                        ::SendMessageW(edit, WM_CHAR, c.last[0], 1);
                    else
                        ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.last.c_str()));
                });
                EXPECT_EQ(TooLong(c.limit), DismissMessageBox(window));
                // The join has to follow the answer to the box. The thread is held in SendMessageW
                // until the box closes, so joining first would wait for ever.
                input.join();
            } else {
                EXPECT_TRUE(InputWithoutMessage(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.last.c_str())));
            }
            // Polls for up to ten seconds instead of reading once, so a counter refreshed after
            // the input has returned still passes. On failure the text last shown is printed.
            EXPECT_TRUE(WaitUntil([&] { return ControlText(window, IDC_CMT_COUNTER) == Counter(c.bytes, c.limit); },
                10000)) << ControlText(window, IDC_CMT_COUNTER);
            EXPECT_EQ(c.kept, ControlText(window, IDC_CMT_TEXT));
            Click(window, IDOK);
        });
        // The edit control was checked while the dialog was open; this checks that OK carried the
        // same text into the member.
        EXPECT_EQ(c.kept, dialog.comment.GetString());
    }
}

TEST(CommentDlg, TextSetFromOutsideIsCountedInTheStoredCodePage)
{
    struct Case {
        const wchar_t* what;
        int codePage;
        int limit;
        std::wstring text;  // put in with WM_SETTEXT
        bool message;
        std::wstring kept;
        int bytes;
    };
    // The first row counts 2 + 2 + 1 = 5 bytes. In the second the code page is set to 949, yet the
    // expected count is the UTF-8 one, 3 for the syllable and 4 for the emoji, 7 in all; 949 would
    // give the syllable 2. The third needs 5 bytes against 4, so the letter at the end goes.
    const Case cases[] = {
        {L"Hangul takes two bytes in 949", 949, 10, L"\uAC00\uAC00a", false, L"\uAC00\uAC00a", 5},
        // 949 cannot hold the emoji: the comment is stored in UTF-8.
        {L"an emoji stores the text in UTF-8", 949, 10, L"\uAC00" + kEmoji, false, L"\uAC00" + kEmoji, 7},
        {L"over the limit is cut", 949, 4, L"\uAC00\uAC00a", true, L"\uAC00\uAC00", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with one character so that the counter is seen at 1 first, and the new text has
        // something to replace.
        CommentDlg dialog(L"x", TRUE, c.limit);
        dialog.codePage = c.codePage;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(Counter(1, c.limit), ControlText(window, IDC_CMT_COUNTER));
            const LPARAM text = reinterpret_cast<LPARAM>(c.text.c_str());
            if (c.message) {
                // WM_SETTEXT does not return while the message box is up, so it is sent from a
                // thread of its own and this one stays free to answer.
                std::thread input([&] { ::SendMessageW(::GetDlgItem(window, IDC_CMT_TEXT), WM_SETTEXT, 0, text); });
                EXPECT_EQ(TooLong(c.limit), DismissMessageBox(window));
                input.join();
            } else {
                EXPECT_TRUE(InputWithoutMessage(window, WM_SETTEXT, 0, text));
            }
            EXPECT_TRUE(WaitUntil([&] { return ControlText(window, IDC_CMT_COUNTER) == Counter(c.bytes, c.limit); },
                10000)) << ControlText(window, IDC_CMT_COUNTER);
            EXPECT_EQ(c.kept, ControlText(window, IDC_CMT_TEXT));
            Click(window, IDOK);
        });
        EXPECT_EQ(c.kept, dialog.comment.GetString());
    }
}

TEST(CommentDlg, CaptionHeadingAndAnInitialCommentOverTheLimit)
{
    // Eight bytes against a limit of 5: the message comes up on opening, before any input, and has
    // to be answered before the controls are read. TRUE gives the archive caption, FALSE further
    // down the file caption.
    CommentDlg archive(L"abcdefgh", TRUE, 5);
    archive.heading = L"photos.zip";
    archive.codePage = 65001;
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return archive.DoModal(); }, [](HWND window) {
        EXPECT_EQ(TooLong(5), DismissMessageBox(window));
        EXPECT_EQ(Text(IDS_COMMENT_ARCHIVE), WindowText(window));
        EXPECT_EQ(L"photos.zip", ControlText(window, IDC_CMT_HEADING));
        EXPECT_EQ(L"abcde", ControlText(window, IDC_CMT_TEXT));
        EXPECT_EQ(Counter(5, 5), ControlText(window, IDC_CMT_COUNTER));
        Click(window, IDCANCEL);
    }));

    CommentDlg entry(L"kept", FALSE, 100);
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return entry.DoModal(); }, [](HWND window) {
        EXPECT_EQ(Text(IDS_COMMENT_FILE), WindowText(window));
        ::SendDlgItemMessageW(window, IDC_CMT_TEXT, EM_SETSEL, 0, -1);
        ::SendDlgItemMessageW(window, IDC_CMT_TEXT, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"changed"));
        Click(window, IDOK);
    }));
    EXPECT_EQ(std::wstring(L"changed"), entry.comment.GetString());
}

TEST(CommentDlg, CtrlASelectsTheWholeText)
{
    // The text is 10 + 2 + 11 = 23 units long, the line break counting as two. That is the
    // selection end expected below.
    CommentDlg dialog(L"first line\r\nsecond line", TRUE, 100);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [](HWND window) {
        const HWND edit = ::GetDlgItem(window, IDC_CMT_TEXT);
        ::SendMessageW(edit, EM_SETSEL, 3, 3);
        // The Control key is down for the dialog's thread: the two threads
        // share one keyboard state while attached.
        const DWORD dialogThread = ::GetWindowThreadProcessId(window, nullptr);
        ASSERT_TRUE(::AttachThreadInput(::GetCurrentThreadId(), dialogThread, TRUE));
        // The whole table is read first and written back with one entry changed, so the state of
        // the other keys is kept.
        BYTE keys[256] {};
        ::GetKeyboardState(keys);
        // The high bit marks the key as down. The key press is then posted, not sent, so that it
        // passes through the dialog's message loop, where keys are translated; a sent message
        // would go straight to the edit control.
        keys[VK_CONTROL] = 0x80;
        ::SetKeyboardState(keys);
        ::PostMessageW(edit, WM_KEYDOWN, 'A', 1);
        DWORD start = 0;
        DWORD end = 0;
        // The posted key is handled some time later, so the selection is asked for repeatedly
        // until it covers everything.
        EXPECT_TRUE(WaitUntil([&] {
            ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            return start == 0 && end == 23;
        }, 10000)) << start << "-" << end;
        // Control is released while the threads are still attached, so that the shared state is
        // not left with the key down.
        keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
        ::AttachThreadInput(::GetCurrentThreadId(), dialogThread, FALSE);
        // A typed character would have replaced the selected text.
        EXPECT_EQ(L"first line\r\nsecond line", ControlText(window, IDC_CMT_TEXT)) << "no 'A' was typed";
        Click(window, IDCANCEL);
    });
}

TEST(CommentDlg, DocumentsOfEveryEncodingLoad)
{
    ScratchFolder folder;
    // Far over its limit of 20 bytes: the document is expected to be cut to 20 letters with no
    // message, unlike typed or pasted text.
    const std::string longText(100000, 'x');
    struct Case {
        const wchar_t* name;
        std::string bytes;
        int limit;
        std::wstring loaded;
    };
    // The two UTF-16 rows give their length because the bytes contain zeros, at which a plain
    // literal would end. In the first, the text stops at the zero unit after "Hi!" and "after" is
    // not loaded. Byte order marks do not reach the text. The fifth row is not valid UTF-8, as E9
    // is followed by a line break, and is read one byte per character. In the RTF row the first
    // space after \b0 ends the control word and the second is text.
    const Case cases[] = {
        {L"le.txt", std::string("\xFF\xFEH\0i\0!\0\0\0a\0f\0t\0e\0r\0", 20), 100, L"Hi!"},
        {L"be.txt", std::string("\xFE\xFF\0G\0r\0\xFC\0\xDF\0e", 12), 100, L"Gr\u00FC\u00DFe"},
        {L"mark.txt", "\xEF\xBB\xBFna\xC3\xAFve\r\nline two", 100, L"na\u00EFve\r\nline two"},
        {L"plain.txt", "caf\xC3\xA9 \xE2\x98\x95\r\n", 100, L"caf\u00E9 \u2615\r\n"},
        {L"latin1.txt", "caf\xE9\r\nna\xEFve\r\n", 100, L"caf\u00E9\r\nna\u00EFve\r\n"},
        {L"doc.RTF", "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0\\b Bold\\b0  plain}", 100, L"Bold plain"},
        {L"long.txt", longText, 20, std::wstring(20, L'x')},
    };
    ChosenDocumentDlg dialog(L"before", TRUE, 100);
    dialog.codePage = 65001;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One dialog stays open for all rows, so the limit and the document are changed under
            // it before each Load.
            dialog.maxBytes = c.limit;
            dialog.nextDocument = folder.WriteFile(c.name, c.bytes);
            EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDC_CMT_LOAD));
            EXPECT_EQ(c.loaded, ControlText(window, IDC_CMT_TEXT));
            // Counted in UTF-8, the dialog's code page here: the five characters of the second row
            // make 7 bytes.
            const int bytes = CommentDlg::EncodedBytes(c.loaded.c_str(), static_cast<int>(c.loaded.size()), 65001);
            EXPECT_EQ(Counter(bytes, c.limit), ControlText(window, IDC_CMT_COUNTER));
        }
        // A file another program holds open without sharing.
        DialogTest::PutText(window, IDC_CMT_TEXT, L"kept text");
        const std::wstring locked = folder.WriteFile(L"locked.txt", "locked");
        // A share mode of zero makes other attempts to open the file fail until this handle is
        // closed, so it has to stay open until the message has been answered.
        HANDLE holder = ::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        dialog.nextDocument = locked;
        // The message text is wanted here, so the button is pressed plainly;
        // CommandReturnsWithoutMessage would answer the box and return only false.
        Click(window, IDC_CMT_LOAD);
        EXPECT_EQ(FormatMessageArgs(Text(IDS_FAILED_TO_OPEN_FILE).c_str(), locked.c_str()), DismissMessageBox(window));
        ::CloseHandle(holder);
        // A failed load must leave the text already in the box alone.
        EXPECT_EQ(L"kept text", ControlText(window, IDC_CMT_TEXT));
        Click(window, IDCANCEL);
    });
    // The label at the front depends on the language, so it is skipped together with the one
    // character after it, and only the fixed patterns are compared.
    EXPECT_EQ(L"(*.txt;*.rtf;*.xml;*.html)|*.txt;*.rtf;*.xml;*.html||",
        std::wstring(CommentDlg::DocumentFilter().GetString()).substr(Text(IDS_FILTER_TEXT_FILE).size() + 1));
}

// ctest runs the screenshots once more under a Korean interface language.
TEST(CommentDlgScreenshot, TheEditorInTheUsersLanguage)
{
    CommentDlg dialog(L"Holiday pictures 2026\r\n\uC5EC\uB984 \uC0AC\uC9C4", TRUE, 1024);
    dialog.heading = L"C:\\Users\\pat\\...\\summer.zip";
    dialog.codePage = 65001;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [](HWND window) {
        DialogTest::Photograph(window, L"CommentDlg");
        Click(window, IDCANCEL);
    });
}

} // namespace
