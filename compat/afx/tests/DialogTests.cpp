/*
 * Exercises modal and modeless dialogs, property sheets, common controls and file dialogs against
 * real windows. DoModal blocks the test thread, so a helper thread finds the dialog by caption or
 * owner, works its controls through window messages and then ends it. What the helper finds wrong
 * is collected as text and checked after the two threads have joined. The fixture supplies the
 * visible owner window that its tests disable, find dialogs by, or place controls on. Control
 * values are first checked on screen and then in the members, which covers both directions of the
 * data exchange.
 */
#include "compat/afx/Afx.h"

#include "DialogTestIds.h"
#include "platform/tests/DialogDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

class CDialogTestApp : public CWinApp {
public:
    CDialogTestApp() : CWinApp(L"FrameworkDialogTests") {}
};
// At namespace scope, so it is constructed before any test body runs. The fixture only lends it a
// main window for the length of a test.
CDialogTestApp theApp;

// Carries the filter into EnumWindows and the answer back out. A null owner accepts a dialog with
// any owner.
struct DialogSearch {
    HWND owner;
    HWND found;
};
// Returning FALSE ends the enumeration at the first match; TRUE goes on to the next window. If
// nothing matches, `found` keeps the null it was given.
BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DialogSearch*>(param);
    // A longer class name is cut to 15 characters, which can never equal the six characters of
    // "#32770", so the short buffer gives no false match.
    wchar_t className[16] {};
    ::GetClassNameW(window, className, 16);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // "#32770" is the system's window class for dialogs and message boxes. The visibility test
    // passes over a dialog that exists but has not been shown yet, so the caller does not start to
    // work a half-built one.
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && !wcscmp(className, L"#32770")
        && (!search->owner || ::GetWindow(window, GW_OWNER) == search->owner)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindMessageText(HWND child, LPARAM param)
{
    wchar_t className[16] {};
    ::GetClassNameW(child, className, 16);
    // A Static control without text, such as one that only shows an icon, is passed over, so the
    // first one with words supplies the message.
    if (_wcsicmp(className, L"Static") == 0 && ::GetWindowTextLengthW(child) > 0) {
        // Text beyond 255 characters is cut off.
        wchar_t text[256] {};
        ::GetWindowTextW(child, text, 256);
        *reinterpret_cast<CString*>(param) = text;
        return FALSE;
    }
    return TRUE;
}

// Waits for a top-level dialog window with the caption (or any owned by owner).
HWND WaitForDialog(const wchar_t* caption, HWND owner = nullptr, DWORD timeoutMs = 20000)
{
    // The unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and
    // a present value of 0x10 give 0x20, so 32 ms have passed.
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        // A caption takes precedence: when one is given, `owner` is not looked at. Message boxes
        // are found by owner, with a null caption.
        if (caption) {
            // Other test programs may show the same dialog at the same time.
            for (HWND found = ::FindWindowExW(nullptr, nullptr, L"#32770", caption); found;
                 found = ::FindWindowExW(nullptr, found, L"#32770", caption)) {
                // The search resumes after `found`, so a window of another process with the same
                // caption does not hide the one wanted here.
                DWORD process = 0;
                ::GetWindowThreadProcessId(found, &process);
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(found))
                    return found;
            }
        } else {
            DialogSearch search { owner, nullptr };
            ::EnumWindows(&FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
            if (search.found)
                return search.found;
        }
        ::Sleep(10);
    }
    // Null means that the time ran out. Callers must test for it before they send anything to the
    // window.
    return nullptr;
}

using MektoTest::WaitUntil;

CString ControlText(HWND dialog, int id)
{
    // Starts zeroed, so a control that does not exist reads as an empty string. When called from
    // the helper thread, the read is answered by the dialog's thread while its modal loop runs.
    wchar_t text[256] {};
    ::GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The text of a message box (its static control).
CString MessageBoxText(HWND box)
{
    // Stays empty when no static control of the box has text, which then shows up as a mismatch in
    // the caller's comparison.
    CString text;
    ::EnumChildWindows(box, &FindMessageText, reinterpret_cast<LPARAM>(&text));
    return text;
}

// With MEKTO_AFX_HOLD_MS set, waits that long so a screenshot can be taken.
void HoldForScreenshot()
{
    wchar_t value[16] {};
    // Returns 0 when the variable is not set, and the wait is skipped. A value that is not a
    // number converts to 0 and adds no real delay.
    if (::GetEnvironmentVariableW(L"MEKTO_AFX_HOLD_MS", value, 16))
        ::Sleep(static_cast<DWORD>(_wtoi(value)));
}

// Runs `drive` on a helper thread against the window with the caption while
// the dialog's DoModal runs here, and returns what DoModal returned. The
// driver notes what it finds wrong in `problems`, as does a window that never
// shows.
template <class Dialog>
INT_PTR RunDriven(Dialog& dialog, const wchar_t* caption, std::string& problems,
    const std::function<void(HWND)>& drive)
{
    // Must start before DoModal, which does not return until something closes the dialog. The
    // lambda captures by reference; that holds because the join below comes before these
    // references go out of scope.
    std::thread driver([&] {
        HWND window = WaitForDialog(caption);
        if (!window) {
            problems += "no dialog; ";
            return;
        }
        drive(window);
    });
    // Runs on the calling thread, the one that created the owner window, so the dialog's messages
    // and the owner's are handled by the same modal loop.
    const INT_PTR result = dialog.DoModal();
    // After the join the helper can no longer write to `problems`, so the caller reads it without
    // a lock. A std::thread destroyed while still joinable would terminate the program.
    driver.join();
    return result;
}

// Pairs one member with each kind of exchange. The starting values are what the controls must show
// when the dialog opens, so a change here also needs a change in the tests that compare them.
class CDataDialog : public CDialog {
public:
    CDataDialog(CWnd* parent) : CDialog(IDD_DATA, parent) {}

    CString name = L"archive.zip";
    int count = 12;
    int flag = 1;
    // Zero-based position within the radio group, not a control id: 1 is the second button, and
    // choosing the third one stores 2.
    int radio = 1;
    // Zero-based index of the selected list entry.
    int kind = 2;
    // Exchanged as text rather than as an index, so it can hold a value that is not in the list,
    // such as the "Custom" that the first test enters.
    CString level = L"Normal";
    CEdit nameEdit;
    // Must end at 1: the framework has to call the override, and only once for each run of the
    // dialog.
    int initCalls = 0;

protected:
    // One function serves both directions: `dx` decides whether members go to the controls or come
    // back. Each DDV_ check directly follows the DDX_ call of its own field, because a failed
    // check puts the focus on the control exchanged last.
    void DoDataExchange(CDataExchange* dx) override
    {
        // Attaches the member to the existing control, so nameEdit has a window handle only while
        // the dialog's window exists.
        DDX_Control(dx, IDC_NAME, nameEdit);
        DDX_Text(dx, IDC_NAME, name);
        DDV_MaxChars(dx, name, 40);
        DDX_Text(dx, IDC_COUNT, count);
        // Both limits are allowed: 100 is accepted, while 500 brings up the message and keeps the
        // dialog open.
        DDV_MinMaxInt(dx, count, 1, 100);
        DDX_Check(dx, IDC_FLAG, flag);
        DDX_Radio(dx, IDC_RADIO_FIRST, radio);
        DDX_CBIndex(dx, IDC_KIND, kind);
        DDX_CBString(dx, IDC_LEVEL, level);
    }
    BOOL OnInitDialog() override
    {
        ++initCalls;
        // The lists must be filled before the base call below. That call runs the first exchange,
        // which selects entry 2 of the kind list and needs it to be there already.
        for (const wchar_t* item : { L"Zip", L"7z", L"Tar", L"Gzip" })
            SendDlgItemMessage(IDC_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        for (const wchar_t* item : { L"Fastest", L"Normal", L"Maximum" })
            SendDlgItemMessage(IDC_LEVEL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        return CDialog::OnInitDialog();
    }
};

// Gives its tests a visible owner window that also serves as the application's main window. Tests
// rely on it starting out enabled, since they check that it is enabled again at the end.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so the tests need not check
        // the owner themselves.
        ASSERT_TRUE(owner.CreateEx(0, nullptr, L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 400, nullptr,
            nullptr));
        theApp.m_pMainWnd = &owner;
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        MSG quit;
        // Destroying the main window can leave WM_QUIT in the thread's queue. It is taken out
        // here, because the next test's modal loop would otherwise end as soon as it read it.
        while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        theApp.m_pMainWnd = nullptr;
    }

    // A plain member, so its window is destroyed in TearDown, before the C++ object goes away with
    // the fixture.
    CWnd owner;
};

TEST_F(DialogTest, ModalDialogExchangesDataAndReturnsOk)
{
    CDataDialog dialog(&owner);
    std::string problems;
    // The lambda runs on the helper thread, so it notes differences in `problems` instead of
    // asserting. The closing command is posted, not sent, so the helper does not wait inside the
    // dialog's own shutdown.
    const INT_PTR result = RunDriven(dialog, L"Framework dialog test", problems, [&](HWND window) {
        // The controls show the members.
        if (ControlText(window, IDC_NAME) != L"archive.zip") problems += "name shown; ";
        if (ControlText(window, IDC_COUNT) != L"12") problems += "count shown; ";
        if (::IsDlgButtonChecked(window, IDC_FLAG) != BST_CHECKED) problems += "flag shown; ";
        // The member holds 1, which counts from zero and so means the second button.
        if (::IsDlgButtonChecked(window, IDC_RADIO_SECOND) != BST_CHECKED) problems += "radio shown; ";
        if (::SendDlgItemMessageW(window, IDC_KIND, CB_GETCURSEL, 0, 0) != 2) problems += "kind shown; ";
        if (ControlText(window, IDC_LEVEL) != L"Normal") problems += "level shown; ";
        // A modal dialog must disable its owner for as long as it is up; the check after DoModal
        // makes sure that this is undone.
        if (::IsWindowEnabled(owner.m_hWnd)) problems += "owner enabled while modal; ";
        if (::GetWindow(window, GW_OWNER) != owner.m_hWnd) problems += "owner; ";
        HoldForScreenshot();

        // The user changes everything, then presses OK.
        ::SetDlgItemTextW(window, IDC_NAME, L"backup.7z");
        ::SetDlgItemTextW(window, IDC_COUNT, L" 42 ");
        ::CheckDlgButton(window, IDC_FLAG, BST_UNCHECKED);
        ::CheckRadioButton(window, IDC_RADIO_FIRST, IDC_RADIO_THIRD, IDC_RADIO_THIRD);
        ::SendDlgItemMessageW(window, IDC_KIND, CB_SETCURSEL, 1, 0);
        ::SetDlgItemTextW(window, IDC_LEVEL, L"Custom");
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ("", problems);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, dialog.initCalls);
    EXPECT_STREQ(L"backup.7z", dialog.name.GetString());
    // The driver typed " 42 ", so the blanks around a number must be ignored when it is read.
    EXPECT_EQ(42, dialog.count);
    EXPECT_EQ(0, dialog.flag);
    // The third button of the group, counted from zero.
    EXPECT_EQ(2, dialog.radio);
    EXPECT_EQ(1, dialog.kind);
    EXPECT_STREQ(L"Custom", dialog.level.GetString());
    EXPECT_TRUE(owner.IsWindowEnabled());
    // The object outlives its window, and the handle must be null again so that later calls do not
    // reach a destroyed window.
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(nullptr, dialog.nameEdit.m_hWnd);  // the control went with its dialog
}

TEST_F(DialogTest, FailingCheckKeepsTheDialogOpenWithFocusOnTheField)
{
    CDataDialog dialog(&owner);
    std::string problems;
    std::wstring messages;
    const INT_PTR result = RunDriven(dialog, L"Framework dialog test", problems, [&](HWND window) {
        HWND countEdit = ::GetDlgItem(window, IDC_COUNT);
        // Three different refusals: 500 is a number but lies above the limit, "12abc" has letters
        // after the digits, and 99999999999 does not fit an int, whose largest value is
        // 2147483647. The last is therefore reported as not being an integer, rather than as out
        // of range.
        const struct {
            const wchar_t* typed;
        } refused[] = { { L"500" }, { L"12abc" }, { L"99999999999" } };
        for (const auto& c : refused) {
            ::SetDlgItemTextW(window, IDC_COUNT, c.typed);
            ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            // Found by its owner, which is the dialog itself. The OK press was posted for this
            // reason: a sent one would not return while the message box is open, and the helper
            // could never close that box.
            HWND box = WaitForDialog(nullptr, window);
            if (!box) {
                problems += "no message box; ";
                return;
            }
            messages += MessageBoxText(box).GetString();
            // The separator keeps the messages apart, so the one comparison at the end checks
            // their wording, number and order.
            messages += L"|";
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            // The box must be gone before the next round, or the search by owner could find the
            // old one again. Only after it closes can the focus return to the refused field.
            if (!WaitUntil([&] { return !::IsWindow(box); }) || !MektoTest::WaitForFocus(window, countEdit))
                problems += "focus not on the field; ";
            if (!::IsWindowVisible(window))
                problems += "dialog closed; ";
        }
        ::SetDlgItemTextW(window, IDC_COUNT, L"100");
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ("", problems);
    EXPECT_EQ(IDOK, result);
    // The upper limit itself passes, and the three refused entries have left nothing behind in the
    // member.
    EXPECT_EQ(100, dialog.count);
    EXPECT_EQ(L"Please enter an integer between 1 and 100.|Please enter an integer.|Please enter an integer.|",
        messages);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

// Cancel closes the dialog without copying the controls back, so text already typed into a field
// must not reach its member.
TEST_F(DialogTest, CancelReturnsItsIdAndLeavesTheMembersAlone)
{
    CDataDialog dialog(&owner);
    std::thread driver([&] {
        HWND window = WaitForDialog(L"Framework dialog test");
        if (!window)
            return;
        ::SetDlgItemTextW(window, IDC_NAME, L"changed");
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    // The helper has no list of problems here. If it found no window it would send no cancel, so a
    // result of IDCANCEL shows that it did its work.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    driver.join();
    EXPECT_STREQ(L"archive.zip", dialog.name.GetString());
    EXPECT_TRUE(owner.IsWindowEnabled());

    CDialog missing(9999, &owner);
    EXPECT_EQ(-1, missing.DoModal());  // no such template
    // When the window cannot be made, the owner must not be left disabled, as no dialog would be
    // there to enable it again.
    EXPECT_TRUE(owner.IsWindowEnabled());
}

// Links the F6 entry of the accelerator table to the handler in the message map below.
constexpr UINT ID_TEST_ACCELERATOR = 41000;

// Inherits the template and caption of the data dialog, so the same search finds it, and adds only
// a command handler.
class CKeyboardDialog : public CDataDialog {
public:
    using CDataDialog::CDataDialog;
    // Raised on the dialog's thread and polled by the helper, which waits for it to become 1
    // before going on.
    int accelerated = 0;

protected:
    afx_msg void OnAccelerator() { ++accelerated; }
    DECLARE_MESSAGE_MAP()
};

// CDataDialog declares no map of its own, so the chain continues with the one it inherits from
// CDialog.
BEGIN_MESSAGE_MAP(CKeyboardDialog, CDataDialog)
    ON_COMMAND(ID_TEST_ACCELERATOR, &CKeyboardDialog::OnAccelerator)
END_MESSAGE_MAP()

TEST_F(DialogTest, ModalLoopNavigatesWithTabAndTranslatesTheDialogsAccelerators)
{
    // FVIRTKEY makes the entry match a virtual key code. With no modifier flags it stands for F6
    // pressed alone.
    ACCEL keys[] = { { FVIRTKEY, VK_F6, ID_TEST_ACCELERATOR } };
    HACCEL table = ::CreateAcceleratorTableW(keys, 1);
    CKeyboardDialog dialog(&owner);
    // Set before DoModal so that the table is in place when the modal loop begins. It is destroyed
    // only after DoModal has returned, when nothing uses it any more.
    dialog.m_hAccel = table;
    std::string problems;
    // The keys are posted, not sent. Only messages taken from the queue pass through the modal
    // loop, where Tab, Escape and accelerators are translated; a sent key would go straight to the
    // edit control.
    const INT_PTR result = RunDriven(dialog, L"Framework dialog test", problems, [&](HWND window) {
        HWND name = ::GetDlgItem(window, IDC_NAME);
        HWND count = ::GetDlgItem(window, IDC_COUNT);
        if (!MektoTest::WaitForFocus(window, name))
            problems += "first field without focus; ";
        // A Tab that arrives while another program holds the focus moves
        // nothing; it is pressed again once the dialog has its focus back.
        bool moved = false;
        // Up to five presses. Each round can wait 3 seconds for the name field and 3 for the count
        // field, so the loop gives up after about 30 seconds at worst.
        for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
            // Tab is pressed only while the name field has the focus, since from another field it
            // would move somewhere else.
            if (!MektoTest::WaitForFocus(window, name, 3000))
                break;
            ::PostMessageW(name, WM_KEYDOWN, VK_TAB, 1);
            moved = MektoTest::WaitForFocus(window, count, 3000);
        }
        if (!moved)
            problems += "tab did not move on; ";
        ::PostMessageW(count, WM_KEYDOWN, VK_F6, 1);
        // Waits for the command before Escape is posted, while the dialog still exists to handle
        // it.
        if (!WaitUntil([&] { return dialog.accelerated == 1; }))
            problems += "accelerator not translated; ";
        ::PostMessageW(count, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(IDCANCEL, result);  // Escape cancels
    EXPECT_EQ("", problems);
    ::DestroyAcceleratorTable(table);
}

// Serves both as a child dialog and as a modeless one, and counts what reaches it.
class CClickCounter : public CDialog {
public:
    int clicks = 0;
    int closes = 0;

protected:
    afx_msg void OnButton() { ++clicks; }
    // Replaces the base version, which ends a modal loop. A modeless dialog has no such loop and
    // must destroy its own window, or it would merely be hidden.
    void OnCancel() override
    {
        ++closes;
        DestroyWindow();
    }
    DECLARE_MESSAGE_MAP()
};

// Both buttons lead to the same counter; each dialog has its own object, so the counts stay
// separate.
BEGIN_MESSAGE_MAP(CClickCounter, CDialog)
    ON_BN_CLICKED(IDC_CHILD_BUTTON, &CClickCounter::OnButton)
    ON_BN_CLICKED(IDC_MODELESS_BUTTON, &CClickCounter::OnButton)
END_MESSAGE_MAP()

TEST_F(DialogTest, ModelessAndChildDialogsWorkBesideTheModalOne)
{
    CClickCounter child;
    ASSERT_TRUE(child.Create(IDD_CHILD, &owner));
    // The child dialog has the owner as its parent, while the modeless one is a top-level window
    // that is merely owned by it. That is why the two checks ask for different relations.
    EXPECT_EQ(owner.m_hWnd, ::GetParent(child.m_hWnd));
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    CClickCounter modeless;
    ASSERT_TRUE(modeless.Create(IDD_MODELESS, &owner));
    EXPECT_EQ(owner.m_hWnd, ::GetWindow(modeless.m_hWnd, GW_OWNER));

    CDataDialog modal(&owner);
    std::string problems;
    const INT_PTR result = RunDriven(modal, L"Framework dialog test", problems, [&](HWND window) {
        // The owner is disabled meanwhile, and the child dialog lies inside it, so the child gets
        // the command message that its button would send. The modeless dialog stands apart and
        // receives real button clicks. Both are handled by the modal loop on the test thread.
        HWND childButton = ::GetDlgItem(child.m_hWnd, IDC_CHILD_BUTTON);
        HWND modelessButton = ::GetDlgItem(modeless.m_hWnd, IDC_MODELESS_BUTTON);
        ::SendMessageW(child.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CHILD_BUTTON, BN_CLICKED),
            reinterpret_cast<LPARAM>(childButton));
        ::SendMessageW(modelessButton, BM_CLICK, 0, 0);
        ::SendMessageW(modelessButton, BM_CLICK, 0, 0);
        // Only the modal dialog's owner may be disabled, not other windows that belong to the same
        // owner.
        if (!::IsWindowEnabled(modeless.m_hWnd)) problems += "modeless disabled; ";
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("", problems);
    // One command went to the child and two clicks to the modeless dialog, so a message delivered
    // to the wrong object would change these numbers.
    EXPECT_EQ(1, child.clicks);
    EXPECT_EQ(2, modeless.clicks);

    // Both still answer after the modal one has gone; Escape closes the modeless one.
    EXPECT_TRUE(::IsWindow(child.m_hWnd));
    ::SendMessageW(modeless.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    // OnCancel ran once and destroyed the window, which is why the handle checked next is null.
    EXPECT_EQ(1, modeless.closes);
    EXPECT_EQ(nullptr, modeless.m_hWnd);
}

// An owner-data list that counts the rows the control asks for.
class CCountingList : public CListCtrl {
public:
    // A set keeps the row numbers sorted and counts repeated requests once, so its ends are the
    // lowest and highest row asked for and its size is the number of different rows.
    std::set<int> asked;

protected:
    // A list control sends this notification to its parent. The reflecting map entry hands it back
    // to the control, so the list can supply its own rows.
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result)
    {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        asked.insert(info->item.iItem);
        // The control names the parts it needs in the mask; text is filled in only when it is
        // wanted.
        if (info->item.mask & LVIF_TEXT) {
            swprintf(text, 32, L"Row %d", info->item.iItem);
            info->item.pszText = text;
        }
        *result = 0;
    }
    // The control reads the text after the handler has returned, so the buffer must be a member
    // and not a local array. The next request overwrites it.
    wchar_t text[32] {};
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingList, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, &CCountingList::OnGetDispInfo)
END_MESSAGE_MAP()

TEST_F(DialogTest, OwnerDataListAsksOnlyForTheRowsShown)
{
    CCountingList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 400, 300), &owner, 1));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 200);
    // Sets only a count; the list stores no rows and has to ask for each text it draws.
    ASSERT_TRUE(list.SetItemCountEx(200000));
    EXPECT_EQ(200000, list.GetItemCount());
    // Paints before it returns, so the requests are already in `asked` when the checks read it.
    list.RedrawWindow();
    const int perPage = list.GetCountPerPage();
    ASSERT_GT(perPage, 0);
    ASSERT_FALSE(list.asked.empty());
    // A page counts only whole rows, so there is room for a partly visible one and one more. With
    // 15 rows to a page, the highest row asked for may be 16, and rows 0 to 16 make at most 17
    // different ones.
    EXPECT_LE(*list.asked.rbegin(), perPage + 1);
    EXPECT_LE(static_cast<int>(list.asked.size()), perPage + 2);

    // Forgets the first paint, so the checks below see only the rows asked for after the scroll.
    list.asked.clear();
    ASSERT_TRUE(list.EnsureVisible(150000, FALSE));
    list.RedrawWindow();
    const int top = list.GetTopIndex();
    EXPECT_GT(top, 149000);
    ASSERT_FALSE(list.asked.empty());
    EXPECT_GE(*list.asked.begin(), top - 1);
    EXPECT_LE(*list.asked.rbegin(), top + perPage + 1);
    // Reading the text also goes through the handler and adds a row to `asked`, so it comes after
    // the checks on that set.
    EXPECT_STREQ(L"Row 150000", list.GetItemText(150000, 0).GetString());

    list.SetItemState(150000, LVIS_SELECTED, LVIS_SELECTED);
    POSITION position = list.GetFirstSelectedItemPosition();
    EXPECT_EQ(150000, list.GetNextSelectedItem(position));
    // The call moves the position on and sets it to null when no further row is selected, which
    // shows that exactly one is.
    EXPECT_EQ(nullptr, position);
}

// Creates each control as a child of the owner with its own id, changes it through its class and
// reads the result back from the window.
TEST_F(DialogTest, ControlsAnswerThroughTheirClasses)
{
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 150, 150), &owner, 2));
    HTREEITEM root = tree.InsertItem(L"root");
    HTREEITEM child = tree.InsertItem(L"child", root);
    tree.SetItemData(child, 77);
    EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
    EXPECT_EQ(2u, tree.GetCount());
    EXPECT_EQ(root, tree.GetRootItem());
    EXPECT_EQ(child, tree.GetChildItem(root));
    EXPECT_EQ(root, tree.GetParentItem(child));
    EXPECT_STREQ(L"child", tree.GetItemText(child).GetString());
    EXPECT_EQ(77u, tree.GetItemData(child));
    EXPECT_TRUE(tree.SelectItem(child));
    EXPECT_EQ(child, tree.GetSelectedItem());

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(160, 0, 400, 100), &owner, 3));
    // Inserting at the present count appends, so the tabs keep the order of the list.
    for (const wchar_t* name : { L"One", L"Two", L"Three" })
        tabs.InsertItem(tabs.GetItemCount(), name);
    EXPECT_EQ(3, tabs.GetItemCount());
    tabs.SetCurSel(2);
    EXPECT_EQ(2, tabs.GetCurSel());

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(0, 160, 300, 180), &owner, 4));
    progress.SetRange32(0, 1000);
    progress.SetPos(250);
    progress.SetStep(10);
    // Adds the step to the position: 250 and 10 give 260.
    progress.StepIt();
    EXPECT_EQ(260, progress.GetPos());
    // Both start at a value the range does not contain, so the call must really have filled them
    // in.
    int low = -1, high = -1;
    progress.GetRange(low, high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(1000, high);

    CDateTimeCtrl date;
    ASSERT_TRUE(date.Create(WS_VISIBLE | DTS_SHORTDATEFORMAT, CRect(0, 190, 200, 214), &owner, 5));
    // 29 February exists only in leap years, so the year has to be taken over together with the
    // day and month.
    SYSTEMTIME leapDay {};
    leapDay.wYear = 2024;
    leapDay.wMonth = 2;
    leapDay.wDay = 29;
    leapDay.wHour = 12;
    ASSERT_TRUE(date.SetTime(&leapDay));
    SYSTEMTIME read {};
    EXPECT_EQ(static_cast<DWORD>(GDT_VALID), date.GetTime(&read));
    EXPECT_EQ(2024, read.wYear);
    EXPECT_EQ(2, read.wMonth);
    EXPECT_EQ(29, read.wDay);

    CLinkCtrl link;
    // The index in the calls below counts the links in the text, not its words, so 0 is the only
    // link here.
    ASSERT_TRUE(link.Create(L"Read the <a href=\"https://example.com/help\" id=\"help\">help</a>.", WS_VISIBLE,
        CRect(0, 220, 300, 240), &owner, 6));
    CString url, id;
    EXPECT_TRUE(link.GetItemUrl(0, url));
    EXPECT_STREQ(L"https://example.com/help", url.GetString());
    EXPECT_TRUE(link.GetItemID(0, id));
    EXPECT_STREQ(L"help", id.GetString());

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 250, 150, 350), &owner, 7));
    combo.AddString(L"alpha");
    combo.AddString(L"beta");
    combo.SetItemData(1, 5);
    // Matches by prefix, and -1 makes it search from the top, so "be" finds the second entry.
    EXPECT_EQ(1, combo.SelectString(-1, L"be"));
    CString selected;
    combo.GetLBText(combo.GetCurSel(), selected);
    EXPECT_STREQ(L"beta", selected.GetString());
    EXPECT_EQ(5u, combo.GetItemData(1));

    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(160, 250, 180, 270), &owner, 8));
    spin.SetRange32(-5, 500);
    // Inside the range set just before, so it must come back unchanged.
    spin.SetPos(400);
    EXPECT_EQ(400, spin.GetPos32());
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(200, 250, 400, 280), &owner, 9));
    slider.SetRange(0, 9);
    slider.SetPos(12);
    EXPECT_EQ(9, slider.GetPos());  // held inside the range

    CRichEditCtrl rich;
    ASSERT_TRUE(rich.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 290, 300, 350), &owner, 10));
    rich.SetWindowText(L"rich text");
    rich.SetSel(0, 4);
    EXPECT_STREQ(L"rich", rich.GetSelText().GetString());
    // Counts the blank as well: four letters, one blank and four letters make 9.
    EXPECT_EQ(9, rich.GetTextLength());

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    // Add returns the index of the new image, which is 0 for the first one.
    EXPECT_EQ(0, images.Add(::LoadIconW(nullptr, IDI_APPLICATION)));
    tree.SetImageList(&images, TVSIL_NORMAL);
    EXPECT_EQ(images.m_hImageList, reinterpret_cast<HIMAGELIST>(tree.SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL)));
    // `images` is declared after `tree` and so is destroyed first. Taking the list out here keeps
    // the tree from holding a handle that no longer exists.
    tree.SetImageList(nullptr, TVSIL_NORMAL);
}

class CGeneralPage : public CPropertyPage {
public:
    CGeneralPage() : CPropertyPage(IDD_PAGE_GENERAL) {}
    CString text = L"first";

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_PAGE_TEXT, text); }
};

class CFilePage : public CPropertyPage {
public:
    CFilePage() : CPropertyPage(IDD_PAGE_FILE) {}
    int keep = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, IDC_PAGE_CHECK, keep); }
};

// Adds a range check and counts the calls to OnApply, which pressing OK must cause exactly once.
class CNumberPage : public CPropertyPage {
public:
    CNumberPage() : CPropertyPage(IDD_PAGE_NUMBER) {}
    int number = 3;
    int applied = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_PAGE_NUMBER, number);
        DDV_MinMaxInt(dx, number, 0, 10);
    }
    BOOL OnApply() override
    {
        ++applied;
        return CPropertyPage::OnApply();
    }
};

class CInfoSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    int initCalls = 0;

protected:
    BOOL OnInitDialog() override
    {
        ++initCalls;
        return CPropertySheet::OnInitDialog();
    }
};

TEST_F(DialogTest, PropertySheetSwitchesPagesAndReturnsEachPagesData)
{
    CGeneralPage general;
    CFilePage file;
    CNumberPage number;
    // Declared after its pages, so it is destroyed before them and never refers to a page that is
    // gone.
    CInfoSheet sheet(L"Framework sheet", &owner);
    // Must be set before DoModal, because the flags are used when the sheet's window is made.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&general);
    sheet.AddPage(&file);
    sheet.AddPage(&number);

    std::string problems;
    const INT_PTR result = RunDriven(sheet, L"Framework sheet", problems, [&](HWND window) {
        // Asks the sheet anew each time, as every change of page changes the answer; a stored
        // handle would go on naming the page that was left.
        const auto page = [&] { return reinterpret_cast<HWND>(::SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0)); };
        if (ControlText(page(), IDC_PAGE_TEXT) != L"first") problems += "page text shown; ";
        // Passes both when the button is missing and when it exists but is hidden.
        HWND apply = ::GetDlgItem(window, 0x3021);
        if (apply && ::IsWindowVisible(apply)) problems += "apply shown; ";
        ::SetDlgItemTextW(page(), IDC_PAGE_TEXT, L"second");
        HWND firstPage = page();
        ::SendMessageW(window, PSM_SETCURSEL, 1, 0);
        if (page() == firstPage) problems += "no switch; ";
        ::CheckDlgButton(page(), IDC_PAGE_CHECK, BST_CHECKED);
        ::SendMessageW(window, PSM_SETCURSEL, 2, 0);
        ::SetDlgItemTextW(page(), IDC_PAGE_NUMBER, L"7");
        HoldForScreenshot();
        ::SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ("", problems);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, sheet.initCalls);
    // The first two pages were left before OK was pressed, so their data must survive the change
    // of page.
    EXPECT_STREQ(L"second", general.text.GetString());
    EXPECT_EQ(1, file.keep);
    EXPECT_EQ(7, number.number);
    EXPECT_EQ(1, number.applied);
    EXPECT_EQ(nullptr, sheet.m_hWnd);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogTest, ModelessPropertySheetAndColouredDialogStayUpBesideTheOwner)
{
    CGeneralPage general;
    CFilePage file;
    CInfoSheet sheet(L"Modeless sheet");
    sheet.AddPage(&general);
    sheet.AddPage(&file);
    ASSERT_TRUE(sheet.Create(&owner));
    EXPECT_EQ(1, sheet.initCalls);
    // The window handle must lead back to this very object, not to a temporary wrapper.
    EXPECT_EQ(&sheet, CWnd::FromHandlePermanent(sheet.m_hWnd));
    EXPECT_EQ(&general, sheet.GetActivePage());
    // The second page has not been shown before, so the switch also has to create its window, as
    // checked below.
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(1, sheet.GetActiveIndex());
    EXPECT_TRUE(file.m_hWnd != nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());  // modeless: the owner stays usable
    sheet.DestroyWindow();
    EXPECT_EQ(nullptr, sheet.m_hWnd);
    // The page windows go with the sheet, while the page objects live on until the end of the
    // test.
    EXPECT_EQ(nullptr, general.m_hWnd);

    CDialogEx coloured(IDD_MODELESS, &owner);
    ASSERT_TRUE(coloured.Create(IDD_MODELESS, &owner));
    coloured.SetBackgroundColor(RGB(10, 20, 30));
    HDC dc = ::GetDC(coloured.m_hWnd);
    // A dialog is asked with this message which brush paints its background; the answer is a brush
    // handle, whose colour is read below.
    const LRESULT brush = coloured.SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(coloured.m_hWnd));
    LOGBRUSH info {};
    ASSERT_TRUE(::GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof(info), &info));
    EXPECT_EQ(RGB(10, 20, 30), info.lbColor);
    ::ReleaseDC(coloured.m_hWnd, dc);
    coloured.DestroyWindow();
}

TEST_F(DialogTest, PropertySheetCancelReturnsCancel)
{
    CGeneralPage general;
    CPropertySheet sheet(L"Framework sheet", &owner);
    sheet.AddPage(&general);
    std::thread driver([&] {
        if (HWND window = WaitForDialog(L"Framework sheet"))
            ::SendMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    driver.join();
}

// The helper looks for the dialog by its owner, since the test sets no caption, and allows 30
// seconds instead of the usual 20.
TEST_F(DialogTest, FileDialogOpensAndIsCancelled)
{
    CFileDialog dialog(TRUE, L"zip", nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
        L"Zip archives (*.zip)|*.zip|All files (*.*)|*.*||", &owner);
    // Shows that a window really appeared; the result IDCANCEL alone would not prove it.
    std::atomic<bool> seen { false };
    std::thread driver([&] {
        HWND window = WaitForDialog(nullptr, owner.m_hWnd, 30000);
        if (!window)
            return;
        seen = true;
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    driver.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(nullptr, dialog.GetStartPosition());
}

// What the hook of a classic file dialog saw.
struct ClassicHookRecord {
    LPARAM customData = 0;
    BOOL initDone = FALSE;
    BOOL hasNameBox = FALSE;
    BOOL templateChildFound = FALSE;
};

// Called by the file dialog on the thread that runs DoModal, so this test needs no helper thread:
// the hook itself cancels the dialog once it has looked at it.
UINT_PTR CALLBACK RecordClassicHook(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // Only WM_INITDIALOG carries the caller's data, so the pointer is kept for the notifications
    // that follow. Each new dialog replaces it.
    static ClassicHookRecord* record = nullptr;
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        record = reinterpret_cast<ClassicHookRecord*>(ofn->lCustData);
        record->customData = ofn->lCustData;
        return 0;
    }
    // Sent when the dialog has finished arranging its controls, so they can be looked up now. The
    // hook's window is the child made from the template, and the dialog proper is its parent.
    if (message == WM_NOTIFY && record && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
        HWND frame = ::GetParent(window);
        record->initDone = TRUE;
        record->hasNameBox = ::GetDlgItem(frame, 1148) != nullptr;
        record->templateChildFound = ::GetDlgItem(window, IDC_FILE_DIALOG_CHILD_TEXT) != nullptr;
        ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

TEST_F(DialogTest, ClassicStyleFileDialogRunsTheCallersHookAndTemplate)
{
    // The last argument turns off the newer dialog style, so that a hook and a template can be
    // used.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE,
        L"All files (*.*)|*.*||", &owner, 0, FALSE);
    ClassicHookRecord record;
    // Hook, data and template are put directly into the structure after construction and must be
    // there before DoModal. `record` has to outlive that call.
    dialog.m_ofn.lpfnHook = &RecordClassicHook;
    dialog.m_ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    dialog.m_ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_FILE_DIALOG_CHILD);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(reinterpret_cast<LPARAM>(&record), record.customData);
    EXPECT_TRUE(record.initDone);
    EXPECT_TRUE(record.hasNameBox) << "the classic explorer-style dialog has the file-name box 1148";
    EXPECT_TRUE(record.templateChildFound);
}

TEST(FileDialogTest, FiltersBecomeNullSeparatedPairs)
{
    // Lengths are given because a string built from a pointer alone would stop at the first null.
    // For the first case, 12 + 6 + 10 + 4 characters, each part with its null, plus one closing
    // null make 33.
    const struct {
        const wchar_t* filter;
        std::wstring expected;
    } cases[] = {
        { L"Zip (*.zip)|*.zip|All (*.*)|*.*||", std::wstring(L"Zip (*.zip)\0*.zip\0All (*.*)\0*.*\0\0", 33) },
        { L"Text|*.txt", std::wstring(L"Text\0*.txt\0\0", 12) },
        { nullptr, std::wstring(L"\0\0", 2) },
    };
    for (const auto& c : cases) {
        // The second case has no closing bars and must still end in two nulls: 5 + 6 + 1 = 12. A
        // null filter gives just the two.
        const auto parsed = CFileDialog::ParseFilter(c.filter);
        EXPECT_EQ(c.expected, std::wstring(parsed.data(), parsed.size())) << (c.filter ? "filter" : "none");
    }
}

} // namespace
