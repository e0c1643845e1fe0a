// The dialog base: its steps in order at initialisation, OK and cancel, the
// data-exchange check that keeps a dialog open, the one dialog font, the
// anchored layout after resizes, the standard heights, the size grip, the
// animated resize, the DPI scaling functions at 96, 120 and 144 DPI, and the
// window-class registration of the custom controls.

#include "ui/toolkit/BaseDialog.h"

#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/Screenshot.h"
#include "platform/tests/WindowTexts.h"
#include "resources/StringIds.h"

#include "ToolkitTestIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// Both objects are namespace-scope, so they are built in this order before main starts a test, and
// the application object already exists when the environment is set up.
CDialogTestApp theApp;
DialogEnvironment environment;
// The rich edit class of the test template.
const HMODULE richEdit = ::LoadLibraryW(L"riched20.dll");

// RunAtDpi sets this variable just before it starts the child and removes it right afterwards. The
// child gets its value by inheriting the environment, because CreateProcessW is called with a null
// environment block.
constexpr wchar_t kDpiVariable[] = L"UI_TOOLKIT_CHILD_DPI";

// The DPI the parent started this process at, or 0 in an ordinary run.
int ChildDpi()
{
    wchar_t value[16] {};
    // GetEnvironmentVariableW returns 0 for a missing variable, which gives the 0 of an ordinary
    // run. For "144" it returns the length 3, and _wtoi turns the text into 144.
    return ::GetEnvironmentVariableW(kDpiVariable, value, 16) ? _wtoi(value) : 0;
}

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// Gives a control's rectangle in its parent's client coordinates, the system in which SetWindowPos
// places a child. Rectangles taken before and after a move of the whole dialog stay comparable
// this way, as the dialog's screen position drops out.
CRect RectInParent(HWND control)
{
    CRect rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Records every step of the base as it is called.
class HookDialog : public BaseDialog {
public:
    explicit HookDialog(UINT templateId = IDD_TB_RESIZABLE) : BaseDialog(templateId, nullptr) {}

    // The steps in call order. The list is not cleared between two rounds of OK, so a dialog that
    // stayed open holds the steps of both rounds.
    std::vector<std::string> steps;
    BOOL refuseOk = FALSE;
    BOOL keepOpenAfterApply = FALSE;
    // The value behind the count box. It starts inside the checked range of 1 to 10, so an
    // untouched dialog passes its check at OK.
    int count = 5;
    // Both handles are taken while the controls still exist. The font test compares them after the
    // dialog's window is gone, when the controls can no longer be asked.
    HFONT linkFont = nullptr;
    HFONT dialogFontSeen = nullptr;

    void DoDataExchange(CDataExchange* dx) override
    {
        // The step is recorded before the exchange calls because a failed check throws out of this
        // function. A refused value therefore still leaves its "read" in the list, with nothing
        // after it.
        steps.push_back(dx->m_bSaveAndValidate ? "read" : "write");
        DDX_Text(dx, IDC_TB_COUNT, count);
        // The check has to come right after the DDX call of the same control: on failure MFC puts
        // the focus on the control exchanged last. 42 is refused here, 7 passes.
        DDV_MinMaxInt(dx, count, 1, 10);
    }
    BOOL OnInitDialog() override
    {
        const BOOL result = BaseDialog::OnInitDialog();
        // WM_GETFONT is sent after the base has finished its initialisation, so the answers are
        // the fonts the base left the controls with and not those of the template.
        linkFont = reinterpret_cast<HFONT>(SendDlgItemMessage(IDC_TB_LINK, WM_GETFONT));
        dialogFontSeen = reinterpret_cast<HFONT>(SendDlgItemMessage(IDC_TB_NAME, WM_GETFONT));
        return result;
    }
    // This override and others that just push a name do not call the base, so the base's own
    // version stays out of these tests. RepositionControls, OnInitDialog and OnDiscard do pass the
    // call on.
    void SetupAnchors() override { steps.push_back("SetupAnchors"); }
    void InitControls() override { steps.push_back("InitControls"); }
    void RestoreWindowSize() override { steps.push_back("RestoreWindowSize"); }
    void RepositionControls(const RECT* area) override
    {
        steps.push_back("RepositionControls");
        BaseDialog::RepositionControls(area);
    }
    void OnLayoutChanged() override { steps.push_back("OnLayoutChanged"); }
    void OnResized() override { steps.push_back("OnResized"); }
    void CanClose(BOOL byOk, BOOL* allow) override
    {
        // The answer in *allow depends on refuseOk for OK alone. Cancel is allowed in either case,
        // so a test that refuses OK can still end the modal loop with IDCANCEL.
        steps.push_back(byOk ? "CanClose(ok)" : "CanClose(cancel)");
        *allow = byOk ? !refuseOk : TRUE;
    }
    void OnApply(BOOL* keepOpen) override
    {
        steps.push_back("OnApply");
        *keepOpen = keepOpenAfterApply;
        keepOpenAfterApply = FALSE; // the second OK closes
    }
    void OnDiscard(BOOL* keepOpen) override
    {
        steps.push_back("OnDiscard");
        // The base gives the answer in *keepOpen, so the cancel tests also show that a dialog
        // without its own discard step closes.
        BaseDialog::OnDiscard(keepOpen);
    }
    void OnDialogClose() override { steps.push_back("OnDialogClose"); }
    void OnDialogDestroy() override { steps.push_back("OnDialogDestroy"); }
    void SaveWindowSize() override { steps.push_back("SaveWindowSize"); }
};

// The steps from creation to the ready dialog. Values are written to the controls before the
// anchors are set up, and the first layout comes after the window size is restored. The size of
// this list, 6, is also the index of the first step after initialisation.
const std::vector<std::string> kInitSteps {"write", "SetupAnchors", "InitControls", "RestoreWindowSize",
    "RepositionControls", "OnLayoutChanged"};
// The last two steps of a dialog that closes by OK or cancel. Each expected list in the step tests
// that compares the whole run ends with them.
const std::vector<std::string> kDestroySteps {"OnDialogDestroy", "SaveWindowSize"};

// Puts step lists together in the given order, so that a test can mix the constants above with the
// literal steps of its own case. An empty part adds nothing.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A message box among the thread's windows: a dialog with the message's text.
BOOL CALLBACK FindMessageBox(HWND candidate, LPARAM found)
{
    // Room for 15 characters and the terminator. A longer class name is cut to fit and then cannot
    // equal the six characters of "#32770", the system's dialog class.
    wchar_t type[16] {};
    ::GetClassNameW(candidate, type, 16);
    // The dialog under test has the class "#32770" as well, so the class alone does not tell the
    // two apart. The name box does: a window that has IDC_TB_NAME is the tested dialog and is
    // passed over.
    if (::IsWindowVisible(candidate) && std::wstring(type) == L"#32770" && !MessageTextOf(candidate).empty()
        && !::GetDlgItem(candidate, IDC_TB_NAME)) {
        *reinterpret_cast<HWND*>(found) = candidate;
        // FALSE ends the enumeration, so the first match is kept. Without a match the caller's
        // handle keeps the null it was set to.
        return FALSE;
    }
    return TRUE;
}

// Sends the command and returns once the dialog has handled it.
void Command(HWND dialog, int id)
{
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// ---------------------------------------------------------------- child process at another DPI

// Declared first so that it runs before any other test of the child builds a
// dialog: the scaling functions answer unchanged values until then.
TEST(BaseDialogDpiChild, ScalingFontAndPictures)
{
    // An ordinary run has no DPI variable and gets 0, which skips the test: the first check below
    // needs a process in which no dialog has been built yet.
    const int dpi = ChildDpi();
    if (!dpi)
        GTEST_SKIP() << "runs in the child process the DPI tests start";
    // This has to stay above the HookDialog below. Building that object already switches the
    // scaling on, as the checks that follow it run before its window is created.
    EXPECT_EQ(100, ScaleXForDpi(100)) << "before any dialog existed";
    HookDialog dialog;
    HDC screen = ::GetDC(nullptr);
    ASSERT_EQ(dpi, ::GetDeviceCaps(screen, LOGPIXELSY)) << "the prefix's DPI did not reach the process";
    ::ReleaseDC(nullptr, screen);
    // MulDiv rounds to the nearest integer. A length of 100 stays 100 at 96 DPI and becomes 125 at
    // 120 and 150 at 144; the 40 of the size below becomes 40, 50 and 60.
    EXPECT_EQ(::MulDiv(100, dpi, 96), ScaleXForDpi(100));
    EXPECT_EQ(::MulDiv(100, dpi, 96), ScaleYForDpi(100));
    SIZE size {100, 40};
    ScaleSizeForDpi(size);
    EXPECT_EQ(::MulDiv(100, dpi, 96), size.cx);
    EXPECT_EQ(::MulDiv(40, dpi, 96), size.cy);

    ASSERT_TRUE(dialog.Create(IDD_TB_RESIZABLE, nullptr));
    LOGFONTW font {};
    ASSERT_TRUE(::GetObjectW(dialog.GetFontHandle(), sizeof(font), &font));
    NONCLIENTMETRICSW metrics {};
    // SystemParametersInfoW goes by this size to tell which layout of the structure the caller
    // has, so it must be set before the call.
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // The dialog font takes its face from the system's menu font at each DPI. Its height follows a
    // separate rule, checked below.
    EXPECT_STREQ(metrics.lfMenuFont.lfFaceName, font.lfFaceName);
    // A negative lfHeight is the height of the characters in pixels, and a point is 1/72 inch.
    // Eight points at 120 DPI give 960 / 72, rounded to 13, so -13; at 144 DPI they give -16.
    if (dpi == 96)
        EXPECT_EQ(metrics.lfMenuFont.lfHeight, font.lfHeight) << "the menu font unchanged";
    else
        EXPECT_EQ(-::MulDiv(8, dpi, 72), font.lfHeight) << "the template font's height (8 points)";

    dialog.DestroyWindow();
}

// Runs this program's tests again in a process started with the prefix at the DPI.
void RunAtDpi(DWORD dpi)
{
    wchar_t program[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The quotes keep a program path with spaces in one piece. The filter names the child's suites
    // and leaves BaseDialogDpi out, so a child does not start children of its own.
    std::wstring commandLine = L"\"" + std::wstring(program)
        + L"\" --gtest_filter=BaseDialogDpiChild.*:BaseDialogLayout.*:BaseDialogSteps.*";
    // Starts at 1 so that the final check fails if no exit code can be read. A child still running
    // after the wait of 120 seconds gives STILL_ACTIVE, which is not 0 and fails too.
    DWORD exitCode = 1;
    {
        // The system reads the DPI when a process starts.
        DesktopDpi desktop(dpi);
        ::SetEnvironmentVariableW(kDpiVariable, std::to_wstring(dpi).c_str());
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process {};
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        const BOOL started = ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, &startup, &process);
        ::SetEnvironmentVariableW(kDpiVariable, nullptr);
        // Checked after the variable has been removed, because ASSERT leaves the function at once
        // and a failed start would otherwise leave this process looking like a child to ChildDpi.
        ASSERT_TRUE(started);
        ::WaitForSingleObject(process.hProcess, 120000);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    EXPECT_EQ(0u, exitCode) << "the run at " << dpi << " DPI failed; its output is above";
}

TEST(BaseDialogDpi, At96DotsPerInch) { RunAtDpi(96); }
TEST(BaseDialogDpi, At120DotsPerInch) { RunAtDpi(120); }
TEST(BaseDialogDpi, At144DotsPerInch) { RunAtDpi(144); }

// ---------------------------------------------------------------- steps at init, OK and cancel

TEST(BaseDialogSteps, OkRunsReadCheckApplyAndWriteBackInOrder)
{
    HookDialog dialog;
    const INT_PTR result = RunDriven(L"Toolkit resizable dialog", [&] { return dialog.DoModal(); },
        [](HWND window) { Click(window, IDOK); });
    EXPECT_EQ(IDOK, result);
    // OK first reads and checks the controls, then asks CanClose, then applies. The closing
    // "write" puts the members back into the controls, so a value changed by OnApply would show if
    // the dialog stayed open.
    EXPECT_EQ(Join({kInitSteps, {"read", "CanClose(ok)", "OnApply", "write"}, kDestroySteps}), dialog.steps);
}

TEST(BaseDialogSteps, CancelAsksAndDiscards)
{
    HookDialog dialog;
    const INT_PTR result = RunDriven(L"Toolkit resizable dialog", [&] { return dialog.DoModal(); },
        [](HWND window) { Click(window, IDCANCEL); });
    EXPECT_EQ(IDCANCEL, result);
    // There is no "read" and no "write" between the question and the discard: cancelling exchanges
    // no data, so what stands in the count box plays no part.
    EXPECT_EQ(Join({kInitSteps, {"CanClose(cancel)", "OnDiscard"}, kDestroySteps}), dialog.steps);
}

TEST(BaseDialogSteps, RefusedCloseStaysOpenWithoutApplyOrWriteBack)
{
    HookDialog dialog;
    dialog.refuseOk = TRUE;
    bool openAfterOk = false;
    RunDriven(L"Toolkit resizable dialog", [&] { return dialog.DoModal(); }, [&](HWND window) {
        // Command and not Click, since its SendMessageW returns after the dialog has dealt with
        // OK. The visibility read on the next line is then the result of the refusal.
        Command(window, IDOK);
        openAfterOk = ::IsWindowVisible(window) != FALSE;
        Click(window, IDCANCEL);
    });
    EXPECT_TRUE(openAfterOk);
    // The refusal comes after the values were read, so the members already hold the controls'
    // values. Just OnApply and the write-back are left out, and the later cancel starts its own
    // round.
    EXPECT_EQ(Join({kInitSteps, {"read", "CanClose(ok)", "CanClose(cancel)", "OnDiscard"}, kDestroySteps}),
        dialog.steps);
}

TEST(BaseDialogSteps, ApplyAskingToStayLeavesItOpenAfterTheWriteBack)
{
    HookDialog dialog;
    // OnApply hands this flag on once and resets it, so the first OK keeps the dialog open and the
    // second one closes it.
    dialog.keepOpenAfterApply = TRUE;
    bool openAfterFirstOk = false;
    RunDriven(L"Toolkit resizable dialog", [&] { return dialog.DoModal(); }, [&](HWND window) {
        Command(window, IDOK);
        openAfterFirstOk = ::IsWindowVisible(window) != FALSE;
        Click(window, IDOK);
    });
    EXPECT_TRUE(openAfterFirstOk);
    // Both rounds of OK run in full. The write-back takes place whether or not the dialog stays
    // open afterwards.
    EXPECT_EQ(Join({kInitSteps, {"read", "CanClose(ok)", "OnApply", "write"},
                  {"read", "CanClose(ok)", "OnApply", "write"}, kDestroySteps}),
        dialog.steps);
}

TEST(BaseDialogSteps, FailedCheckKeepsItOpenOnTheFieldWithoutCloseOrApply)
{
    HookDialog dialog;
    std::wstring message;
    HWND focusAfter = nullptr;
    HWND countBox = nullptr;
    RunDriven(L"Toolkit resizable dialog", [&] { return dialog.DoModal(); }, [&](HWND window) {
        countBox = ::GetDlgItem(window, IDC_TB_COUNT);
        ::SendMessageW(countBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"42"));
        // A failed check opens a modal message box inside the handling of OK. Command would wait
        // in SendMessageW until that box closed, and the code below that closes it would not be
        // reached.
        Click(window, IDOK);
        // The framework's message box is owned by whatever window it finds
        // active: any other dialog of the dialog's thread.
        HWND box = nullptr;
        // The box is searched again on each try, as it appears some time after the click. The
        // handle is set back to null first, so a result from an earlier try cannot end the wait.
        WaitUntil([&] {
            box = nullptr;
            ::EnumThreadWindows(::GetWindowThreadProcessId(window, nullptr), &FindMessageBox,
                reinterpret_cast<LPARAM>(&box));
            return box != nullptr;
        }, 30000);
        ASSERT_NE(nullptr, box) << "no message for the value out of range";
        message = MessageTextOf(box);
        Click(box, IDOK);
        // The box has to be gone before the focus is looked at, because as long as it is open the
        // focus belongs to it.
        WaitUntil([&] { return !::IsWindow(box); });
        GUITHREADINFO info {};
        info.cbSize = sizeof(info);
        // GetGUIThreadInfo reads the focus of the dialog's thread, whichever thread asks. The wait
        // is needed because the focus reaches the count box a little after the message box is
        // closed.
        WaitUntil([&] {
            ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
            return info.hwndFocus == countBox;
        }, 5000);
        focusAfter = info.hwndFocus;
        EXPECT_TRUE(::IsWindowVisible(window));
        ::SendMessageW(countBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
        Click(window, IDOK);
    });
    EXPECT_NE(std::wstring::npos, message.find(L"1 and 10")) << std::string(message.begin(), message.end());
    EXPECT_EQ(countBox, focusAfter);
    EXPECT_EQ(7, dialog.count);
    // The first OK leaves a single "read": the failed check ends the round before CanClose. The
    // second round, with 7 in the box, is complete.
    EXPECT_EQ(Join({kInitSteps, {"read"}, {"read", "CanClose(ok)", "OnApply", "write"}, kDestroySteps}),
        dialog.steps);
}

TEST(BaseDialogSteps, OneFontForAllButTheLinkSurvivesTheDialog)
{
    HookDialog dialog;
    RunDriven(L"Toolkit resizable dialog", [&] { return dialog.DoModal(); },
        [](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); });
    // The name box stands for the controls that share the dialog's font. The handle seen during
    // initialisation must be the one the dialog object still holds after closing.
    EXPECT_EQ(dialog.DialogFont().Handle(), dialog.dialogFontSeen);
    EXPECT_NE(dialog.DialogFont().Handle(), dialog.linkFont) << "the link does not get the shared font";
    // GetObjectType returns 0 for a handle that has been deleted. OBJ_FONT therefore shows that
    // the font lives as long as the dialog object and does not go with the window.
    EXPECT_EQ(OBJ_FONT, static_cast<int>(::GetObjectType(dialog.DialogFont().Handle())))
        << "closing the dialog left the controls' font alive";
    // Index 6 is the first step after initialisation. WM_CLOSE reaches OnDialogClose there, a step
    // that neither the OK nor the cancel test records.
    EXPECT_EQ("OnDialogClose", dialog.steps[kInitSteps.size()]);
}

// ---------------------------------------------------------------- layout

// The layout table of the test template; PlaceAnchorCustom, PrePlaceAnchor
// and the skip flag each take one control.
class LayoutDialog : public BaseDialog {
public:
    explicit LayoutDialog(UINT templateId = IDD_TB_RESIZABLE) : BaseDialog(templateId, nullptr) {}

    // The place PlaceAnchorCustom gives its control, 60 wide and 20 high. It does not depend on
    // the client area, so it must be found again after each resize.
    static constexpr RECT kCustomRect {5, 5, 65, 25};
    // The rectangles right before and right after AddAnchor. The height test compares the two,
    // since it is adding the anchor that changes the height of an edit box or moves a combo box.
    std::map<UINT, CRect> before;
    std::map<UINT, CRect> after;
    // Starts at -1 so that a dialog whose initialisation did not run cannot pass for one that laid
    // out nothing, which gives 0.
    int layoutsBeforeInit = -1;
    int layouts = 0;
    int resized = 0;

    BOOL OnInitDialog() override
    {
        // A size message before the base is initialised, as a window can get one early. A layout
        // at this point would work with anchors that do not exist yet, so both counters must still
        // be 0 on the next line.
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
        layoutsBeforeInit = layouts + resized;
        return BaseDialog::OnInitDialog();
    }
    void RepositionControls(const RECT* area) override
    {
        ++layouts;
        BaseDialog::RepositionControls(area);
    }
    void OnResized() override { ++resized; }
    void SetupAnchors() override
    {
        // The fixed template has no such control. Returning here lets the same class open both
        // templates; without the check the table below would use controls that are not there.
        if (!GetDlgItem(IDC_TB_KIND))
            return;
        // One combo box exactly at the standard height: a simple combo takes
        // the height it is given.
        const HWND kind = GetDlgItem(IDC_TB_KIND)->m_hWnd;
        ::SetWindowPos(kind, nullptr, 0, 0, RectInParent(kind).Width(), StandardComboHeight(),
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // In the modes 0x01 holds the left edge, 0x02 the top, 0x10 the right and 0x20 the bottom.
        // 0x13 thus widens a control, 0x33 stretches it both ways and 0x30 moves it with the
        // corner. 0x04 centres across, 0x40 centres down and 0x100 asks PlaceAnchorCustom.
        const std::pair<UINT, UINT> table[] = {
            {IDC_TB_LABEL, 0x01}, {IDC_TB_NAME, 0x13}, {IDC_TB_LEFT, 0x10}, {IDC_TB_COUNT, 0x10},
            {IDC_TB_NOTES, 0x33}, {IDC_TB_RICH, 0x12}, {IDC_TB_KIND, 0x01}, {IDC_TB_LEVEL, 0},
            {IDC_TB_LINK, 0x20}, {IDC_TB_CENTRE, 0x04}, {IDC_TB_MIDDLE, 0x40}, {IDC_TB_CUSTOM, 0x100},
            {IDC_TB_SKIPPED, 0x33}, {IDC_TB_REFUSED, 0x33}, {IDOK, 0x30}, {IDCANCEL, 0x30},
        };
        for (const auto& [id, mode] : table) {
            before[id] = RectInParent(GetDlgItem(static_cast<int>(id))->m_hWnd);
            AddAnchor(id, mode);
            after[id] = RectInParent(GetDlgItem(static_cast<int>(id))->m_hWnd);
        }
        // The flags can be set only now, because FindAnchor has nothing to return until the loop
        // has added the anchors. Both controls carry 0x33, so they would visibly stretch if a flag
        // had no effect.
        FindAnchor(IDC_TB_SKIPPED)->flags |= LayoutAnchor::kSkip;
        FindAnchor(IDC_TB_REFUSED)->flags |= LayoutAnchor::kAskPrePlace;
    }
    void PlaceAnchorCustom(HWND, LayoutAnchor*, RECT* rect) override { *rect = kCustomRect; }
    BOOL PrePlaceAnchor(HWND control, LayoutAnchor*, RECT*) override
    {
        // FALSE leaves the control where it is. The base asks about anchors that carry
        // kAskPrePlace, and of the table's controls just IDC_TB_REFUSED has that flag.
        return ::GetDlgCtrlID(control) != IDC_TB_REFUSED;
    }
};

// Keeps a modeless LayoutDialog for the length of a test and destroys its window at the end, also
// when an ASSERT leaves the test early. Tests check created first, because a constructor cannot
// use ASSERT.
struct OpenDialog {
    explicit OpenDialog(UINT templateId = IDD_TB_RESIZABLE) : dialog(templateId)
    {
        created = dialog.Create(templateId, nullptr) != FALSE;
    }
    ~OpenDialog()
    {
        // The handle is null if Create failed or the window is already gone, and DestroyWindow has
        // nothing to do then.
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
    }
    HWND Item(int id) const { return ::GetDlgItem(dialog.m_hWnd, id); }
    LayoutDialog dialog;
    bool created = false;
};

// Pictures of the laid-out dialog before and after a resize, taken by the
// child processes at 96 and 144 DPI.
TEST(BaseDialogLayout, PicturesAtTheChildDpi)
{
    const int dpi = ChildDpi();
    if (!dpi)
        GTEST_SKIP() << "taken by the child processes at 96 and 144 DPI";
    // A skip would be read as the parent's own (they share the output).
    if (dpi != 96 && dpi != 144)
        return;
    OpenDialog open;
    ASSERT_TRUE(open.created);
    LayoutDialog& dialog = open.dialog;
    dialog.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);
    const std::wstring name = L"BaseDialog-" + std::to_wstring(dpi);
    Screenshot(ShotFolder(), name, dialog.m_hWnd);
    CRect window;
    dialog.GetWindowRect(&window);
    // The growth is scaled so that both pictures show the same change: 160 x 90 at 96 DPI and 240
    // x 135 at 144.
    dialog.SetWindowPos(nullptr, 0, 0, window.Width() + ScaleXForDpi(160), window.Height() + ScaleYForDpi(90),
        SWP_NOMOVE | SWP_NOZORDER);
    Screenshot(ShotFolder(), name + L"-resized", dialog.m_hWnd);
}

TEST(BaseDialogLayout, AnchorsFollowTheTableAfterResizes)
{
    OpenDialog open;
    ASSERT_TRUE(open.created);
    LayoutDialog& dialog = open.dialog;
    // The places after SetupAnchors, the initial layout included, serve as the reference. The keys
    // come from the dialog's own table, so the size grip is not among them and is checked
    // separately.
    std::map<UINT, CRect> start;
    for (const auto& entry : dialog.after)
        start[entry.first] = RectInParent(open.Item(static_cast<int>(entry.first)));
    CRect client0;
    dialog.GetClientRect(&client0);

    // The steps add up, as each starts from the window's present size. The growth over the start
    // is 120 x 80, then 160 x 230, then 130 x 210, so shrinking after growing is covered too.
    for (const SIZE grow : {SIZE {120, 80}, SIZE {40, 150}, SIZE {-30, -20}}) {
        CRect window;
        dialog.GetWindowRect(&window);
        CRect clientBefore;
        dialog.GetClientRect(&clientBefore);
        dialog.SetWindowPos(nullptr, 0, 0, window.Width() + grow.cx, window.Height() + grow.cy,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CRect client;
        dialog.GetClientRect(&client);
        // Measured on the client area and against the very first size. The frame drops out, and a
        // rounding error that built up over several resizes would show as a difference.
        const int dx = client.Width() - client0.Width();
        const int dy = client.Height() - client0.Height();
        const auto offset = [&](UINT id, int x, int y) {
            CRect rect = start[id];
            rect.OffsetRect(x, y);
            return rect;
        };
        const auto at = [&](int id) { return RectInParent(open.Item(id)); };
        SCOPED_TRACE(testing::Message() << "client " << client.Width() << " x " << client.Height());
        EXPECT_EQ(offset(IDOK, dx, dy), at(IDOK)) << "0x30 keeps its distance to the bottom-right corner";
        EXPECT_EQ(offset(IDCANCEL, dx, dy), at(IDCANCEL));
        const CRect notes = start[IDC_TB_NOTES];
        EXPECT_EQ(CRect(notes.left, notes.top, notes.right + dx, notes.bottom + dy), at(IDC_TB_NOTES)) << "0x33";
        const CRect name = start[IDC_TB_NAME];
        EXPECT_EQ(CRect(name.left, name.top, name.right + dx, name.bottom), at(IDC_TB_NAME)) << "0x13";
        EXPECT_EQ(offset(IDC_TB_RICH, dx, 0), at(IDC_TB_RICH)) << "0x12";
        EXPECT_EQ(offset(IDC_TB_COUNT, dx, 0), at(IDC_TB_COUNT)) << "0x10";
        EXPECT_EQ(offset(IDC_TB_LINK, 0, dy), at(IDC_TB_LINK)) << "0x20";
        EXPECT_EQ(start[IDC_TB_LABEL], at(IDC_TB_LABEL)) << "0x01";
        EXPECT_EQ(start[IDC_TB_KIND], at(IDC_TB_KIND)) << "0x01";
        EXPECT_EQ(start[IDC_TB_LEVEL], at(IDC_TB_LEVEL)) << "0";
        const CRect centre = start[IDC_TB_CENTRE];
        // The width counts one pixel more than the control has. With a client width of 401 and a
        // control of 100 the left edge is (401 - 101) / 2 = 150.
        const int centreLeft = (client.right - (centre.Width() + 1)) / 2;
        EXPECT_EQ(CRect(centreLeft, centre.top, centreLeft + centre.Width(), centre.bottom), at(IDC_TB_CENTRE))
            << "0x04 centres across";
        const CRect middle = start[IDC_TB_MIDDLE];
        const int middleTop = (client.bottom - (middle.Height() + 1)) / 2;
        EXPECT_EQ(CRect(middle.left, middleTop, middle.right, middleTop + middle.Height()), at(IDC_TB_MIDDLE))
            << "0x40 centres down";
        EXPECT_EQ(CRect(LayoutDialog::kCustomRect), at(IDC_TB_CUSTOM)) << "0x100";
        EXPECT_EQ(start[IDC_TB_SKIPPED], at(IDC_TB_SKIPPED)) << "flag 4 is skipped";
        EXPECT_EQ(start[IDC_TB_REFUSED], at(IDC_TB_REFUSED)) << "PrePlaceAnchor refused";
        // The base adds the grip itself, without an entry in the table. Its right and bottom edges
        // must meet those of the client area after each step.
        const HWND grip = open.Item(static_cast<int>(kSizeGripId));
        ASSERT_NE(nullptr, grip);
        const CRect gripRect = RectInParent(grip);
        EXPECT_EQ(client.right, gripRect.right);
        EXPECT_EQ(client.bottom, gripRect.bottom);
    }
}

TEST(BaseDialogLayout, EditAndComboBoxesTakeTheStandardHeights)
{
    OpenDialog open;
    ASSERT_TRUE(open.created);
    LayoutDialog& dialog = open.dialog;
    const int editHeight = BaseDialog::StandardEditHeight();
    const int comboHeight = BaseDialog::StandardComboHeight();
    ASSERT_GT(editHeight, 0);
    ASSERT_GT(comboHeight, 0);

    const CRect& nameBefore = dialog.before[IDC_TB_NAME];
    const CRect& nameAfter = dialog.after[IDC_TB_NAME];
    // A condition of the test: with a template box already at the standard height, the checks
    // below would pass without any change.
    ASSERT_GT(nameBefore.Height(), editHeight) << "the template's box is taller than the standard";
    EXPECT_EQ(editHeight, nameAfter.Height());
    // Half of the lost height goes above the box. A template box 24 high at top 10 with a standard
    // of 21 loses 3, and 3 / 2 gives 1, so the new top is 11.
    EXPECT_EQ(nameBefore.top + (nameBefore.Height() - editHeight) / 2, nameAfter.top);
    // The sum of top and bottom is twice the centre. An odd loss of height cannot be halved
    // exactly, which moves the sum by 1: 10 + 34 = 44 becomes 11 + 32 = 43.
    EXPECT_LE(std::abs((nameBefore.top + nameBefore.bottom) - (nameAfter.top + nameAfter.bottom)), 1)
        << "stays centred on its template rectangle";
    EXPECT_EQ(nameBefore.left, nameAfter.left);
    EXPECT_EQ(nameBefore.right, nameAfter.right);

    EXPECT_EQ(dialog.before[IDC_TB_NOTES], dialog.after[IDC_TB_NOTES]) << "multi-line edits are untouched";
    EXPECT_EQ(dialog.before[IDC_TB_RICH], dialog.after[IDC_TB_RICH]) << "rich edits are untouched";

    // Combo boxes move up by half their excess over the standard height; one
    // at the standard height stays (Wine keeps every combo at its own height,
    // so the test cannot make one exactly standard).
    for (const UINT id : {IDC_TB_KIND, IDC_TB_LEVEL}) {
        // Unlike the edit box, a combo box keeps its height and just moves. An excess of 5 gives
        // -5 / 2, which C++ cuts to -2, so the box goes up by 2.
        const CRect& comboBefore = dialog.before[id];
        CRect comboExpected = comboBefore;
        comboExpected.OffsetRect(0, -(comboBefore.Height() - comboHeight) / 2);
        EXPECT_EQ(comboExpected, dialog.after[id]) << id;
    }

    // Measured once per process: a second dialog finds the same values.
    OpenDialog second(IDD_TB_FIXED);
    ASSERT_TRUE(second.created);
    EXPECT_EQ(editHeight, BaseDialog::StandardEditHeight());
    EXPECT_EQ(comboHeight, BaseDialog::StandardComboHeight());
}

TEST(BaseDialogLayout, SizeBeforeInitialisationLaysOutNothing)
{
    OpenDialog open;
    ASSERT_TRUE(open.created);
    EXPECT_EQ(0, open.dialog.layoutsBeforeInit);
    EXPECT_TRUE(open.dialog.IsInitialised());
}

TEST(BaseDialogLayout, OnlyResizableDialogsGetASizeGrip)
{
    OpenDialog resizable;
    ASSERT_TRUE(resizable.created);
    const HWND grip = resizable.Item(static_cast<int>(kSizeGripId));
    ASSERT_NE(nullptr, grip);
    // IsWindowVisible also takes the parents into account and is false for a child of a hidden
    // dialog, which this one is. The style bits below show that the grip itself is marked visible.
    EXPECT_TRUE(::IsWindowVisible(grip) || !::IsWindowVisible(resizable.dialog.m_hWnd));
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP),
        static_cast<DWORD>(::GetWindowLongPtrW(grip, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP));
    ASSERT_NE(nullptr, resizable.dialog.FindAnchor(kSizeGripId));
    // Mode 0x30 ties the grip to the right and bottom edges. That way the ordinary layout carries
    // it along with the corner.
    EXPECT_EQ(0x30u, resizable.dialog.FindAnchor(kSizeGripId)->mode);

    OpenDialog fixed(IDD_TB_FIXED);
    ASSERT_TRUE(fixed.created);
    EXPECT_EQ(nullptr, fixed.Item(static_cast<int>(kSizeGripId)));
    EXPECT_EQ(nullptr, fixed.dialog.FindAnchor(kSizeGripId));
}

TEST(BaseDialogLayout, SuspendedAnchorsStayAndRecaptureMeasuresAgain)
{
    OpenDialog open;
    ASSERT_TRUE(open.created);
    LayoutDialog& dialog = open.dialog;
    const CRect okBefore = RectInParent(open.Item(IDOK));
    // From here on a resize leaves the controls alone. The window grows by 50 both ways, and OK,
    // which would follow the corner, must stay put.
    dialog.SuspendAnchors();
    CRect window;
    dialog.GetWindowRect(&window);
    dialog.SetWindowPos(nullptr, 0, 0, window.Width() + 50, window.Height() + 50, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(okBefore, RectInParent(open.Item(IDOK)));

    // Moved by hand and measured again, the button keeps its new corner distance.
    LayoutAnchor* ok = dialog.FindAnchor(IDOK);
    // Clearing the flag brings back OK alone, while the anchors that are still suspended keep out
    // of the layout below.
    ok->flags &= ~LayoutAnchor::kSkip;
    ::SetWindowPos(open.Item(IDOK), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The margins are measured anew from the button's present place. Without this the next layout
    // would put OK back at its old distance from the corner.
    dialog.RecaptureAnchor(*ok);
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(10, ok->marginLeft);
    EXPECT_EQ(client.right - RectInParent(open.Item(IDOK)).right, ok->marginRight);
    // The sizes count from the original rectangle, but the window is already 50 larger. The actual
    // growth is 30 x 20, which takes OK from (10, 10) to (40, 30).
    dialog.SetWindowPos(nullptr, 0, 0, window.Width() + 80, window.Height() + 70, SWP_NOMOVE | SWP_NOZORDER);
    CRect grown;
    dialog.GetClientRect(&grown);
    EXPECT_EQ(CPoint(10 + grown.Width() - client.Width(), 10 + grown.Height() - client.Height()),
        RectInParent(open.Item(IDOK)).TopLeft());

    // An anchor without a control measures nothing and is skipped.
    dialog.AddAnchor(4242, 0x33);
    EXPECT_EQ(0, dialog.FindAnchor(4242)->width);
    dialog.RepositionControls(nullptr);
}

TEST(BaseDialogLayout, AnimatedResizeEndsAtTheTargetSize)
{
    OpenDialog open;
    ASSERT_TRUE(open.created);
    LayoutDialog& dialog = open.dialog;
    CRect window;
    dialog.GetWindowRect(&window);

    // Hidden: at once.
    dialog.AnimateResize(window.Width() + 100, window.Height() + 60, 0.3f);
    CRect now;
    dialog.GetWindowRect(&now);
    EXPECT_EQ(CSize(window.Width() + 100, window.Height() + 60), now.Size());
    EXPECT_FALSE(dialog.IsAnimating());

    dialog.ShowWindow(SW_SHOWNOACTIVATE);
    // A duration of 0 must reach the target size just as a longer one does, with the window
    // visible this time.
    dialog.AnimateResize(window.Width(), window.Height(), 0.0f);
    dialog.GetWindowRect(&now);
    EXPECT_EQ(window.Size(), now.Size());

    // Visible, growing one way and shrinking the other.
    dialog.AnimateResize(window.Width() + 60, window.Height() - 20, 0.05f);
    // Read right after the call and without handling messages in between, so AnimateResize must
    // not return before the last step of the animation.
    dialog.GetWindowRect(&now);
    EXPECT_EQ(CSize(window.Width() + 60, window.Height() - 20), now.Size());
    EXPECT_EQ(window.TopLeft(), now.TopLeft());
    // Equal sizes end at once.
    dialog.AnimateResize(now.Width(), now.Height(), 5.0f);
    CRect same;
    dialog.GetWindowRect(&same);
    EXPECT_EQ(now, same);
}

TEST(BaseDialogLayout, CentringTabStopsChildrenAndErrorTexts)
{
    OpenDialog open;
    ASSERT_TRUE(open.created);
    LayoutDialog& dialog = open.dialog;
    const CRect centred = dialog.GetRectCenteredOnWorkArea();
    CRect window;
    dialog.GetWindowRect(&window);
    RECT work {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(window.Size(), centred.Size());
    // The sum of the edges less the window's width, halved. A work area from 0 to 1920 and a
    // window of 400 give a left edge of 760, and a work area that does not begin at 0 is covered
    // as well.
    EXPECT_EQ((work.left + work.right - window.Width()) / 2, centred.left);
    EXPECT_EQ((work.top + work.bottom - window.Height()) / 2, centred.top);

    // Only visible children count.
    EXPECT_EQ(nullptr, dialog.FindLastTabStop());
    dialog.ShowWindow(SW_SHOWNOACTIVATE);
    // The size grip comes last in z-order but is no tab stop: Cancel is.
    CWnd* last = dialog.FindLastTabStop();
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(open.Item(IDCANCEL), last->m_hWnd);
    ::EnableWindow(open.Item(IDCANCEL), FALSE);
    // With Cancel disabled the search falls back to the control before it. Disabling the children
    // below leaves nothing to find.
    EXPECT_EQ(open.Item(IDOK), dialog.FindLastTabStop()->m_hWnd);

    dialog.EnableChildren(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(open.Item(IDC_TB_NAME)));
    EXPECT_EQ(nullptr, dialog.FindLastTabStop());
    dialog.EnableChildren(TRUE);
    EXPECT_TRUE(::IsWindowEnabled(open.Item(IDC_TB_NAME)));

    // Two of the codes have a text. Other codes, here 0x1000200 and 1, give the id 0 and an empty
    // string, so a caller can tell that there is nothing to show.
    EXPECT_EQ(static_cast<UINT>(IDS_WRONG_FILENAME), dialog.GetErrorTextId(0x1000700));
    EXPECT_EQ(static_cast<UINT>(IDS_FILENAME_TOO_LONG), dialog.GetErrorTextId(0x1000800));
    EXPECT_EQ(0u, dialog.GetErrorTextId(0x1000200));
    EXPECT_STREQ(L"Wrong Filename", dialog.GetErrorText(0x1000700).GetString());
    EXPECT_STREQ(L"Filename or format name too long.", dialog.GetErrorText(0x1000800).GetString());
    EXPECT_TRUE(dialog.GetErrorText(1).IsEmpty());
}

TEST(BaseDialogLayout, ErrorMessageShowsTheStringUnderTheApplicationTitle)
{
    std::wstring caption;
    std::wstring text;
    const int result = RunDriven(L"Mekto", [] { return ShowErrorMessage(nullptr, IDS_WRONG_FILENAME); },
        [&](HWND box) {
            caption = WindowText(box);
            text = MessageTextOf(box);
            Click(box, IDOK);
        });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"Mekto", caption);
    EXPECT_EQ(L"Wrong Filename", text);
}

// ---------------------------------------------------------------- custom control classes

class TestControl : public BaseControl {
public:
    explicit TestControl(const wchar_t* className) : BaseControl(className) {}
};

TEST(BaseControlClass, RegisteredOnceUnderTheResourceModule)
{
    for (const wchar_t* name : {kBevelLineClass, kColorBoxLabelClass, kPanelWindowClass, kSkinGaugeClass,
             kTitleGroupClass}) {
        // The two controls ask for the same class name one after the other, so the second meets a
        // class that is already registered and has to accept it.
        TestControl first(name);
        TestControl second(name);
        WNDCLASSW found {};
        ASSERT_TRUE(::GetClassInfoW(AfxGetResourceHandle(), name, &found)) << std::wstring(name).size();
        EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW), found.style);
        // A class may give a system colour as its background brush. It is then stored as the
        // colour's index plus 1, since index 0 would look like no brush.
        EXPECT_EQ(reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), found.hbrBackground);
        EXPECT_EQ(::LoadCursorW(nullptr, IDC_ARROW), found.hCursor);
        EXPECT_EQ(nullptr, found.hIcon);
        EXPECT_EQ(nullptr, found.lpszMenuName);
        EXPECT_EQ(0, found.cbWndExtra);
        // The framework subclasses each window it creates of the class.
        ASSERT_TRUE(first.CreateEx(0, name, L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr));
        // FromHandlePermanent searches just the map of attached objects and makes no temporary
        // one. Finding first there proves that the window's messages go to this very object.
        EXPECT_EQ(&first, CWnd::FromHandlePermanent(first.m_hWnd));
        first.DestroyWindow();
    }
}

} // namespace
