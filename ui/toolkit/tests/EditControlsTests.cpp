// The edit and button specialisations: the decimal filter's table of typed
// characters, the comment box's scroll bar and display-only mode, the edit
// that keeps its selection on the focusing click, the password box that
// refuses composition, and the action button with its texts, icon and click.

#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/ExecuteButton.h"
#include "ui/toolkit/ThemeService.h"

#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/Screenshot.h"
#include "platform/tests/WindowTexts.h"

#include "ToolkitTestIds.h"

#include <gtest/gtest.h>
#include <imm.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;

CDialogTestApp theApp;
DialogEnvironment environment;

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

std::wstring TextOfWindow(HWND window)
{
    return WindowText(window);
}

// The edits dialog, modeless, with what its buttons sent to it.
class EditsDialog : public CDialog {
public:
    EditsDialog() : CDialog(IDD_TB_EDITS, nullptr) {}
    // The kinds received, in order of arrival; a click that sent its message twice would show as a
    // second element.
    std::vector<WPARAM> actions;

protected:
    afx_msg LRESULT OnAction(WPARAM kind, LPARAM)
    {
        actions.push_back(kind);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditsDialog, CDialog)
    ON_MESSAGE(WM_EXECUTE_ACTION, &EditsDialog::OnAction)
END_MESSAGE_MAP()

struct OpenEdits {
    // A constructor cannot use a fatal assertion, so the result is stored and each test asserts it
    // before it uses the dialog.
    OpenEdits() { created = dialog.Create(IDD_TB_EDITS, nullptr) != FALSE; }
    // Controls that a test attaches are declared after this object and so are destroyed before it.
    // The handle is null when creation failed, and then there is nothing to destroy.
    ~OpenEdits()
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
    }
    HWND Item(int id) const { return ::GetDlgItem(dialog.m_hWnd, id); }
    EditsDialog dialog;
    bool created = false;
};

// ---------------------------------------------------------------- decimal filter

// What reached the procedure under the filter.
std::vector<UINT> g_passedChars;
int g_balloons = 0;
// The edit's procedure before the recorder was installed. The recorder passes each message on to
// it, so the box keeps working as a real edit.
WNDPROC g_editProc = nullptr;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR)
        g_passedChars.push_back(static_cast<UINT>(wParam));
    // A balloon request is sent to the edit itself, so it passes through here and can be counted
    // whether or not a tip appears on the screen.
    if (message == EM_SHOWBALLOONTIP)
        ++g_balloons;
    return ::CallWindowProcW(g_editProc, window, message, wParam, lParam);
}

TEST(DecimalEdit, TypedCharactersFollowTheTable)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    const HWND edit = open.Item(IDC_TB_DECIMAL);
    // The recorder goes in before the filter, which puts it underneath. A WM_CHAR reaches it only
    // if the filter let the character through, and that is what the table checks.
    g_editProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
    ASSERT_TRUE(SubclassDecimalEdit(edit));
    EXPECT_EQ(19, ::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));

    struct Case {
        wchar_t typed;
        bool passed;
        const wchar_t* textAfter;
    };
    // The rows build on each other, as the text stays in the box from one to the next. At "12.5" a
    // second point is refused. Backspace (8) gives "12.", where a point is still refused; another
    // backspace gives "12", and then a point passes again. A null text means that only the passing
    // of the key is checked, not its effect on the box.
    const Case cases[] = {
        {L'1', true, L"1"},    {L'2', true, L"12"},     {L'.', true, L"12."},  {L'5', true, L"12.5"},
        {L'.', false, L"12.5"}, {L'a', false, L"12.5"}, {L'Z', false, L"12.5"}, {L'-', false, L"12.5"},
        {L',', false, L"12.5"}, {L' ', false, L"12.5"}, {0xAC00, false, L"12.5"}, {8, true, L"12."},
        {L'.', false, L"12."},  {9, true, nullptr},      {10, true, nullptr},    {13, true, nullptr},
        {27, true, nullptr},    {8, true, L"12"},        {L'.', true, L"12."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << static_cast<unsigned>(c.typed));
        g_passedChars.clear();
        // The count runs on over the whole table, so each row compares with its own starting
        // value: a refused character adds exactly one, a passed one adds none.
        const int balloons = g_balloons;
        ::SendMessageW(edit, WM_CHAR, c.typed, 1);
        EXPECT_EQ(c.passed, !g_passedChars.empty());
        EXPECT_EQ(c.passed ? balloons : balloons + 1, g_balloons) << "a balloon tip for a refused character";
        if (c.textAfter) {
            EXPECT_EQ(std::wstring(c.textAfter), TextOfWindow(edit));
        }
    }

    ::SetWindowTextW(edit, L"");
    // Digits pass the filter, so it is the limit of 19 that drops the last six of these 25.
    for (int i = 0; i < 25; ++i)
        ::SendMessageW(edit, WM_CHAR, L'7', 1);
    EXPECT_EQ(std::wstring(19, L'7'), TextOfWindow(edit)) << "the text stops at 19 characters";
}

TEST(DecimalEdit, WindowsThatAreNoEditBoxesAreLeftAlone)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    const HWND button = open.Item(IDOK);
    // Taken before the attempt, so the check after it shows that a refused window keeps its
    // procedure and does not just report failure.
    const LONG_PTR procedure = ::GetWindowLongPtrW(button, GWLP_WNDPROC);
    EXPECT_FALSE(SubclassDecimalEdit(button));
    EXPECT_EQ(procedure, ::GetWindowLongPtrW(button, GWLP_WNDPROC));
    EXPECT_FALSE(SubclassDecimalEdit(nullptr));
}

// ---------------------------------------------------------------- comment edit

bool HasVerticalBar(HWND window)
{
    // Reads the style bit and not the visible state, so the answer does not depend on the dialog
    // being shown.
    return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) != 0;
}

TEST(CommentEdit, ScrollBarFollowsTheTextHeightAndOneLineLeavesIt)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    MektoCommentEdit comment;
    ASSERT_TRUE(comment.SubclassDlgItem(IDC_TB_COMMENT, &open.dialog));
    // Twelve lines are meant to exceed the height of the box, while the two lines used below fit
    // into it.
    std::wstring tall;
    for (int line = 1; line <= 12; ++line)
        tall += L"Comment line " + std::to_wstring(line) + L"\r\n";

    comment.SetWindowText(tall.c_str());
    EXPECT_TRUE(HasVerticalBar(comment.m_hWnd)) << "taller than the box";
    comment.SetWindowText(L"first\r\nsecond");
    EXPECT_FALSE(HasVerticalBar(comment.m_hWnd)) << "two lines fit";
    // The bar is brought back on purpose. The single line and the empty text that follow must
    // leave it as it is, and that can be seen only when there is a bar to lose.
    comment.SetWindowText(tall.c_str());
    EXPECT_TRUE(HasVerticalBar(comment.m_hWnd));
    comment.SetWindowText(L"one line");
    EXPECT_TRUE(HasVerticalBar(comment.m_hWnd)) << "one line leaves the bar in its last state";
    comment.SetWindowText(L"");
    EXPECT_TRUE(HasVerticalBar(comment.m_hWnd));

    // Typing (a change the edit reports) updates it as well.
    comment.SetWindowText(L"a\r\nb");
    EXPECT_FALSE(HasVerticalBar(comment.m_hWnd));
    // Removes any selection, so that the replacement below inserts the tall text and does not
    // overwrite what is there.
    comment.SetSel(-1, -1);
    comment.SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(tall.c_str()));
    EXPECT_TRUE(HasVerticalBar(comment.m_hWnd));
}

TEST(CommentEdit, DisplayOnlyTakesNoFocusAndShowsNoMenu)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    open.dialog.ShowWindow(SW_SHOW);
    MektoCommentEdit comment;
    ASSERT_TRUE(comment.SubclassDlgItem(IDC_TB_COMMENT, &open.dialog));
    comment.SetWindowText(L"A comment to read");
    ::SetFocus(open.Item(IDC_TB_SELECTING));

    // A menu of the edit would run its own loop: a watcher closes one should
    // it appear, so that the test reports it instead of hanging.
    std::atomic<bool> done {false};
    std::atomic<bool> menuSeen {false};
    // A second thread is needed because SendMessage of WM_CONTEXTMENU would not return while a
    // menu is open. It looks every 10 ms for a visible window of the system's menu class and posts
    // its messages, so it never waits for the thread that is stuck in the menu.
    std::thread watcher([&] {
        while (!done) {
            if (HWND menu = ::FindWindowW(L"#32768", nullptr); menu && ::IsWindowVisible(menu)) {
                menuSeen = true;
                ::PostMessageW(comment.m_hWnd, WM_CANCELMODE, 0, 0);
                ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            }
            ::Sleep(10);
        }
    });
    const CRect box = [&] { CRect r; comment.GetClientRect(&r); return r; }();
    comment.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.Width() / 2, 5));
    comment.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(box.Width() / 2, 5));
    // WM_LBUTTONDOWN takes client coordinates but WM_CONTEXTMENU takes screen coordinates, so the
    // box is converted for the second.
    CRect screen = box;
    comment.ClientToScreen(&screen);
    comment.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(comment.m_hWnd),
        MAKELPARAM(screen.left + 5, screen.top + 5));
    // Set only after the context menu message has returned. The join then makes sure the watcher
    // has finished before menuSeen is read and the flags go out of scope.
    done = true;
    watcher.join();
    EXPECT_FALSE(menuSeen) << "a display-only comment shows no menu";
    GUITHREADINFO info {};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof(info);
    ::GetGUIThreadInfo(::GetCurrentThreadId(), &info);
    EXPECT_NE(comment.m_hWnd, info.hwndCaret) << "and no caret";

    // Interactive, the same click gives it the caret.
    comment.m_interactive = TRUE;
    ::SetFocus(open.Item(IDC_TB_SELECTING));
    comment.SetFocus();
    ::GetGUIThreadInfo(::GetCurrentThreadId(), &info);
    EXPECT_EQ(comment.m_hWnd, info.hwndCaret);
}

TEST(CommentEdit, ColoursOfReadOnlyAndEditableBoxes)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    MektoCommentEdit comment;
    comment.m_backgroundColor = RGB(250, 240, 200);
    comment.m_textColor = RGB(20, 40, 60);
    // A CBrush that already holds a handle must give it up before a new one is created in it.
    comment.m_backgroundBrush.DeleteObject();
    comment.m_backgroundBrush.CreateSolidBrush(comment.m_backgroundColor);
    ASSERT_TRUE(comment.SubclassDlgItem(IDC_TB_COMMENT, &open.dialog));
    HDC dc = ::GetDC(comment.m_hWnd);
    // Read-only: the static colour request of the parent answers with ours.
    const LRESULT forStatic = open.dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(comment.m_hWnd));
    // The parent receives the colour request and MFC reflects it to the control; the control's
    // brush must come back through the parent as the result of the message.
    EXPECT_EQ(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(comment.m_backgroundBrush)), forStatic);
    EXPECT_EQ(comment.m_backgroundColor, ::GetBkColor(dc));
    EXPECT_EQ(comment.m_textColor, ::GetTextColor(dc));
    // Editable: the brush only.
    ::SetBkColor(dc, RGB(1, 2, 3));
    // The background colour was just set to a value the control does not use. Finding it unchanged
    // afterwards shows that an editable box answers with its brush but leaves the DC's colours
    // alone.
    const LRESULT forEdit = open.dialog.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(comment.m_hWnd));
    EXPECT_EQ(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(comment.m_backgroundBrush)), forEdit);
    EXPECT_EQ(RGB(1, 2, 3), ::GetBkColor(dc));
    ::ReleaseDC(comment.m_hWnd, dc);
}

// ---------------------------------------------------------------- EditCtrlEx

class SelectingEdit : public EditCtrlEx {
public:
    int selections = 0;
    // Selects the first four characters, "name" in "name.txt and more text", and counts the calls,
    // so that a second run that selects the same range would still be noticed.
    void SelectOnFocus() override
    {
        ++selections;
        SetSel(0, 4);
    }
};

TEST(EditCtrlExTest, FocusingClickKeepsTheSelectionItMade)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    open.dialog.ShowWindow(SW_SHOW);
    SelectingEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_TB_SELECTING, &open.dialog));
    edit.SetWindowText(L"name.txt and more text");
    // The focus is then moved to another box, so that the first click below is the one that brings
    // it here.
    edit.m_selectOnFocus = TRUE;
    ::SetFocus(open.Item(IDC_TB_PASSWORD));
    EXPECT_FALSE(edit.m_hasFocus);

    CRect box;
    edit.GetClientRect(&box);
    // Near the right edge, where a normal click would put the caret well past the fourth
    // character. A selection of 0 to 4 can therefore not come from the click itself.
    const LPARAM farRight = MAKELPARAM(box.right - 3, box.Height() / 2);
    edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, farRight);
    edit.SendMessage(WM_LBUTTONUP, 0, farRight);
    // The press must do three things: take the focus, set the control's own flag, and run the
    // selection step exactly once.
    EXPECT_EQ(edit.m_hWnd, ::GetFocus());
    EXPECT_TRUE(edit.m_hasFocus);
    EXPECT_EQ(1, edit.selections);
    int start = -1;
    int end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(0, start);
    EXPECT_EQ(4, end) << "the focusing click placed no caret";

    // With the focus already there, a click places the caret as usual.
    edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, farRight);
    edit.SendMessage(WM_LBUTTONUP, 0, farRight);
    edit.GetSel(start, end);
    EXPECT_EQ(start, end);
    EXPECT_GT(start, 4);

    ::SetFocus(open.Item(IDC_TB_PASSWORD));
    EXPECT_FALSE(edit.m_hasFocus);
    // The focus arrives a second time with the option off, so the count has to stay at the 1 from
    // the first click.
    edit.m_selectOnFocus = FALSE;
    edit.SetFocus();
    EXPECT_EQ(1, edit.selections) << "no selection step unless asked for";
}

// ---------------------------------------------------------------- password box

DWORD ConversionMode(HWND window)
{
    HIMC context = ::ImmGetContext(window);
    // A window without an input context returns this value. It differs from
    // IME_CMODE_ALPHANUMERIC, which is 0, so a missing context cannot pass for the expected mode.
    DWORD conversion = 0xFFFF;
    DWORD sentence = 0;
    if (context) {
        ::ImmGetConversionStatus(context, &conversion, &sentence);
        ::ImmReleaseContext(window, context);
    }
    return conversion;
}

void SetConversionMode(HWND window, DWORD mode)
{
    HIMC context = ::ImmGetContext(window);
    if (!context)
        return;
    // The sentence mode is read first and written back as it was, because both modes are set by
    // one call. Without an input context nothing is changed.
    DWORD conversion = 0;
    DWORD sentence = 0;
    ::ImmGetConversionStatus(context, &conversion, &sentence);
    ::ImmSetConversionStatus(context, mode, sentence);
    ::ImmReleaseContext(window, context);
}

TEST(PasswordInputEditTest, ComposingKeyIsRefusedWithAMessageAndAlphanumericMode)
{
    OpenEdits open;
    ASSERT_TRUE(open.created);
    const HWND box = open.Item(IDC_TB_PASSWORD);
    // The box starts in native mode, so the alphanumeric mode seen after attaching must have been
    // set by the control.
    SetConversionMode(box, IME_CMODE_NATIVE);
    PasswordInputEdit password;
    ASSERT_TRUE(password.SubclassDlgItem(IDC_TB_PASSWORD, &open.dialog));
    EXPECT_EQ(static_cast<DWORD>(IME_CMODE_ALPHANUMERIC), ConversionMode(box)) << "set when attached";

    // Native mode again, because attaching has already reset it; the check after the message box
    // then tests the key and not the attaching.
    SetConversionMode(box, IME_CMODE_NATIVE);
    std::wstring message;
    HWND messageOwner = nullptr;
    // Xvfb has no input method: the key it would send while composing is sent here.
    RunDriven(L"Mekto", [&] { return password.SendMessage(WM_KEYDOWN, VK_PROCESSKEY, 1); }, [&](HWND messageBox) {
        // Text and owner are read while the box is open, before the click that closes it. The key
        // message does not return until then, so the comparisons stand after the driven call.
        message = MessageTextOf(messageBox);
        messageOwner = ::GetWindow(messageBox, GW_OWNER);
        Click(messageBox, IDOK);
    });
    EXPECT_EQ(L"Cannot set password in Korean.", message);
    EXPECT_EQ(open.dialog.m_hWnd, messageOwner) << "over the edit's dialog";
    EXPECT_EQ(static_cast<DWORD>(IME_CMODE_ALPHANUMERIC), ConversionMode(box));

    // Other keys are the edit's own.
    password.SendMessage(WM_CHAR, L'x', 1);
    EXPECT_EQ(1, password.GetWindowTextLength());
}

// ---------------------------------------------------------------- action button

// A folder made for the test and removed again, with the parents it had to make.
class MadeFolder {
public:
    explicit MadeFolder(const std::wstring& path)
    {
        std::wstring partial;
        // The search starts at 3 to skip the drive root. For C:\out\a it finds the separator at 6
        // and makes C:\out, then finds no other and makes the full path as the last step.
        for (size_t at = path.find(L'\\', 3); ; at = path.find(L'\\', at + 1)) {
            partial = at == std::wstring::npos ? path : path.substr(0, at);
            // Only folders that this call really made are remembered. One that existed before
            // makes the call fail and is left in place by the destructor.
            if (::CreateDirectoryW(partial.c_str(), nullptr))
                made_.push_back(partial);
            if (at == std::wstring::npos)
                break;
        }
    }
    ~MadeFolder()
    {
        // Goes backwards, from the deepest folder up, because RemoveDirectory takes only empty
        // ones. A folder that holds something else by then stays.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::RemoveDirectoryW(it->c_str());
    }
    // A copy would try to remove the same folders again, perhaps while the first object still
    // needs them.
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

private:
    std::vector<std::wstring> made_;
};

std::wstring ThisProgram()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// A file named like a program, without a version resource.
std::wstring ProgramWithoutVersion()
{
    wchar_t folder[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"ui_toolkit_no_version.exe";
    // CREATE_ALWAYS empties a file left from an earlier run. The two bytes written are just the
    // start mark of a program, so there are no resources to find. The caller deletes the file.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, "MZ", 2, &written, nullptr);
    ::CloseHandle(file);
    return path;
}

TEST(ExecuteButtonTest, ActionsShowTheirTextsAndIconsAndAClickSendsTheKind)
{
    // The folder is made for the icon of kind 1, which is that of the folder around the file. The
    // file b.txt itself is never created, and the later check for a missing icon depends on that.
    MadeFolder folder(L"C:\\out\\a");
    OpenEdits open;
    ASSERT_TRUE(open.created);
    ExecuteButton folderButton;
    ASSERT_TRUE(folderButton.SubclassDlgItem(IDC_TB_RUN_FOLDER, &open.dialog));
    // The low four bits hold the button type. Owner drawing must be on after attaching.
    EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), folderButton.GetStyle() & 0xF);

    AutoRunEntry entry;
    entry.kind = 1;
    entry.path = L"C:\\out\\a\\b.txt";
    folderButton.SetAction(entry);
    EXPECT_STREQ(L"Open folder to view file", folderButton.Caption().GetString());
    EXPECT_STREQ(L"Windows Explorer", folderButton.Description().GetString());
    EXPECT_NE(nullptr, folderButton.Icon()) << "the icon of C:\\out\\a";

    // A press and a release inside the button make one click, which must reach the dialog as a
    // single message carrying the kind.
    folderButton.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    folderButton.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(std::vector<WPARAM> {1}, open.dialog.actions);

    const std::wstring noVersion = ProgramWithoutVersion();
    // These kinds take the caption from the file name in the path and the description from the
    // version resource of the program. Switching to a program without one must empty the
    // description and not keep the text from before.
    for (const int kind : {3, 4, 5}) {
        SCOPED_TRACE(kind);
        entry.kind = kind;
        entry.program = ThisProgram().c_str();
        folderButton.SetAction(entry);
        EXPECT_STREQ(L"b.txt", folderButton.Caption().GetString());
        EXPECT_STREQ(L"Toolkit test program", folderButton.Description().GetString());
        entry.program = noVersion.c_str();
        folderButton.SetAction(entry);
        EXPECT_STREQ(L"", folderButton.Description().GetString());
    }
    // The entry still names the program without a version. The fixed text shows that these kinds
    // do not ask the program for a description.
    for (const int kind : {2, 6, 9}) {
        entry.kind = kind;
        folderButton.SetAction(entry);
        EXPECT_STREQ(L"b.txt", folderButton.Caption().GetString());
        EXPECT_STREQ(L"Open File", folderButton.Description().GetString());
        EXPECT_EQ(nullptr, folderButton.Icon()) << "C:\\out\\a\\b.txt does not exist";
    }
    ::DeleteFileW(noVersion.c_str());
}

TEST(ExecuteButtonTest, FileDescriptionOfVersionResources)
{
    EXPECT_STREQ(L"Toolkit test program", GetFileDescription(ThisProgram().c_str()).GetString());
    const std::wstring noVersion = ProgramWithoutVersion();
    EXPECT_STREQ(L"", GetFileDescription(noVersion.c_str()).GetString());
    ::DeleteFileW(noVersion.c_str());
    // A file that does not exist and a null path both give an empty string, so callers need no
    // check of their own.
    EXPECT_STREQ(L"", GetFileDescription(L"C:\\no\\such\\program.exe").GetString());
    EXPECT_STREQ(L"", GetFileDescription(nullptr).GetString());
}

// ---------------------------------------------------------------- pictures

void ShowEditsDialog(const wchar_t* shotName, LANGID language)
{
    // Not the folder of the action test, which may run beside this one.
    MadeFolder folder(L"C:\\out\\shots");
    ::SetThreadUILanguage(language);
    // The thread's language was set just before, as the dialog template and its strings are picked
    // by language when they are loaded. It is put back to English at the end for whatever runs
    // next on this thread.
    OpenEdits open;
    ASSERT_TRUE(open.created);
    MektoCommentEdit comment;
    comment.SubclassDlgItem(IDC_TB_COMMENT, &open.dialog);
    std::wstring tall;
    for (int line = 1; line <= 8; ++line)
        tall += L"Archive comment line " + std::to_wstring(line) + L"\r\n";
    comment.SetWindowText(tall.c_str());
    ::SetDlgItemTextW(open.dialog.m_hWnd, IDC_TB_ONE_LINE, L"One line");
    ::SetDlgItemTextW(open.dialog.m_hWnd, IDC_TB_SELECTING, L"quarterly-report.xlsx");
    ::SetDlgItemTextW(open.dialog.m_hWnd, IDC_TB_PASSWORD, L"secret");
    ::SetDlgItemTextW(open.dialog.m_hWnd, IDC_TB_DECIMAL, L"12.5");
    // Declared after the dialog, so the buttons are destroyed before it.
    ExecuteButton buttons[3];
    const int ids[3] = {IDC_TB_RUN_FOLDER, IDC_TB_RUN_PROGRAM, IDC_TB_RUN_PLAIN};
    AutoRunEntry entries[3];
    // One button for each way of finding the texts: the folder, a program with a description, and
    // the plain file. The long name in the second shows how a caption wider than the button is
    // drawn.
    entries[0].kind = 1;
    entries[0].path = L"C:\\out\\shots\\b.txt";
    entries[1].kind = 3;
    entries[1].path = L"C:\\out\\shots\\quarterly-report-with-a-rather-long-name.xlsx";
    entries[1].program = ThisProgram().c_str();
    entries[2].kind = 2;
    entries[2].path = L"C:\\out\\shots\\b.txt";
    for (int i = 0; i < 3; ++i) {
        buttons[i].SubclassDlgItem(ids[i], &open.dialog);
        buttons[i].SetAction(entries[i]);
    }
    open.dialog.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    open.dialog.ShowWindow(SW_SHOW);
    // The pointer over the first button makes it hot.
    CRect hot;
    // Read after the dialog was moved and shown, because the pointer position is in screen
    // coordinates.
    buttons[0].GetWindowRect(&hot);
    ::SetCursorPos(hot.CenterPoint().x, hot.CenterPoint().y);
    // Moving the pointer does not by itself deliver a message here at once, so the move is sent
    // directly, in client coordinates this time, before the picture is taken.
    buttons[0].SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(hot.Width() / 2, hot.Height() / 2));
    Screenshot(ShotFolder(), shotName, open.dialog.m_hWnd);
    ::SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

TEST(EditsScreenshot, ThemedAndClassicInEnglishAndKorean)
{
    ThemeService* service = ThemeService::Acquire();
    ShowEditsDialog(L"EditsAndButtons-themed", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ShowEditsDialog(L"EditsAndButtons-korean", MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
    // Switches the shared service to classic drawing for the third picture only; the flag is set
    // back before the service is released.
    service->m_themedDrawingWanted = FALSE;
    ShowEditsDialog(L"EditsAndButtons-classic", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    service->m_themedDrawingWanted = TRUE;
    ThemeService::Release();
}

} // namespace
