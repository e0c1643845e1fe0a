// The imitated modal state: what it disables and gives back, the delayed show
// held back while a prompt is open, the minimise command, and the prompt count
// changed from two threads at once.

#include "ui/toolkit/ImitateModalDialog.h"

#include "app/Mediator.h"
#include "platform/tests/DialogTestSetup.h"

#include "ToolkitTestIds.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace MektoTest;

CDialogTestApp theApp;
DialogEnvironment environment;

class ProgressDialog : public ImitateModalDialog {
public:
    // The template id can be replaced so that a test can name a template that does not exist and
    // see how a failed creation is handled.
    explicit ProgressDialog(CWnd* parent, UINT templateId = IDD_TB_PROGRESS) : ImitateModalDialog(templateId, parent) {}
    void SetDelay(UINT milliseconds, BOOL waitWhilePrompting)
    {
        // The delayed tests set both values before BeginModalDelayed. Their 600000 ms is ten
        // minutes, far beyond the length of a test.
        m_showDelay = milliseconds;
        m_waitWhilePrompting = waitWhilePrompting;
    }
};

// A main frame and a separate owner window, as the task windows have them.
class ModalTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrameWnd; // deletes itself with its window
        ASSERT_TRUE(frame->Create(nullptr, L"Toolkit main frame", WS_OVERLAPPEDWINDOW,
            CRect(0, 0, 500, 400)));
        frame->ShowWindow(SW_SHOWNORMAL);
        // Makes the frame theApp's main window. The dialog is never handed the frame, yet the
        // tests expect it to be disabled, enabled and minimised along with the owner.
        theApp.m_pMainWnd = frame;
        // A popup without a parent is a top-level window independent of the frame, so disabling
        // one does not disable the other and the tests can check each separately.
        ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"Toolkit owner", WS_POPUP | WS_VISIBLE | WS_CAPTION,
            CRect(520, 0, 820, 200), nullptr, 0));
        // Starts each test with the owner active, so the checks after the end can tell whether the
        // activation came back to it.
        owner.SetActiveWindow();
    }
    void TearDown() override
    {
        // Must come before the frame is destroyed: MFC posts a quit message when the window in
        // m_pMainWnd goes, and the frame object deletes itself, which would leave the pointer
        // dangling.
        theApp.m_pMainWnd = nullptr;
        // TearDown also runs when an assertion in SetUp failed, so the owner may never have been
        // created.
        if (owner.m_hWnd)
            owner.DestroyWindow();
        if (frame && ::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }

    CFrameWnd* frame = nullptr;
    CWnd owner;
};

TEST_F(ModalTest, BeginDisablesOwnerAndFrameAndEndGivesThemBack)
{
    ProgressDialog dialog(&owner);
    EXPECT_EQ(owner.m_hWnd, dialog.BeginModal());
    ASSERT_NE(nullptr, dialog.m_hWnd);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.IsModal());
    EXPECT_FALSE(owner.IsWindowEnabled());
    EXPECT_FALSE(frame->IsWindowEnabled());
    // The application's count of modal disables goes up with the begin and must be back at 0 after
    // the end, checked below.
    EXPECT_EQ(1, theApp.GetModelessDisableCount());

    dialog.EndModal();
    EXPECT_EQ(nullptr, dialog.m_hWnd) << "a window created by the begin goes at the end";
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_TRUE(frame->IsWindowEnabled());
    EXPECT_EQ(owner.m_hWnd, ::GetActiveWindow());
    EXPECT_EQ(0, theApp.GetModelessDisableCount());
}

TEST_F(ModalTest, OwnerAlreadyDisabledIsLeftAsItWas)
{
    // With the owner disabled beforehand, BeginModal takes nothing away from either window, so
    // EndModal has nothing to give back. The rule keeps an inner modal state from enabling windows
    // that an outer one still holds.
    owner.EnableWindow(FALSE);
    ProgressDialog dialog(&owner);
    dialog.BeginModal();
    EXPECT_FALSE(owner.IsWindowEnabled());
    EXPECT_TRUE(frame->IsWindowEnabled()) << "the main frame is untouched too";
    dialog.EndModal();
    EXPECT_FALSE(owner.IsWindowEnabled()) << "not enabled by an end that did not disable it";
    EXPECT_TRUE(frame->IsWindowEnabled());
    owner.EnableWindow(TRUE);
}

TEST_F(ModalTest, DialogThatCannotBeCreatedStillCountsAsBegun)
{
    ProgressDialog dialog(&owner, 9999);
    // The return value and the disabling do not depend on the dialog's window. EndModal must
    // therefore work with a null m_hWnd and still enable both windows.
    EXPECT_EQ(owner.m_hWnd, dialog.BeginModal());
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_FALSE(owner.IsWindowEnabled());
    EXPECT_FALSE(frame->IsWindowEnabled());
    dialog.EndModal();
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_TRUE(frame->IsWindowEnabled());
}

TEST_F(ModalTest, DelayedShowWaitsWhileAPromptIsOpen)
{
    // The dialog is not given this object, so it has to find the prompt count by itself when the
    // timer message arrives.
    Mediator mediator;
    ProgressDialog dialog(&owner);
    // Long enough that the system's own timer never fires during the test:
    // the test sends the timer's message itself.
    dialog.SetDelay(600000, TRUE);
    EXPECT_EQ(owner.m_hWnd, dialog.BeginModalDelayed());
    ASSERT_NE(nullptr, dialog.m_hWnd);
    // The delay concerns only the showing: the window already exists, and the owner and frame are
    // disabled from the begin on, before anything is visible.
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_FALSE(owner.IsWindowEnabled());
    EXPECT_FALSE(frame->IsWindowEnabled());

    mediator.RaiseOpenPromptCount();
    dialog.SendMessage(WM_TIMER, ImitateModalDialog::kShowTimer);
    EXPECT_FALSE(dialog.IsWindowVisible()) << "held back while the prompt is open";
    // KillTimer succeeds only if the timer exists, so it serves as the test for re-arming. It also
    // removes that timer, and the next tick is again sent by hand.
    EXPECT_TRUE(::KillTimer(dialog.m_hWnd, ImitateModalDialog::kShowTimer)) << "and the timer armed again";

    mediator.LowerOpenPromptCount();
    dialog.SendMessage(WM_TIMER, ImitateModalDialog::kShowTimer);
    EXPECT_TRUE(dialog.IsWindowVisible()) << "shown at the first tick after the prompt";
    EXPECT_FALSE(::KillTimer(dialog.m_hWnd, ImitateModalDialog::kShowTimer)) << "no timer left";

    dialog.EndModalDelayed();
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_TRUE(frame->IsWindowEnabled());
}

TEST_F(ModalTest, DelayedShowWithoutWaitingShowsDespiteAPrompt)
{
    Mediator mediator;
    ProgressDialog dialog(&owner);
    dialog.SetDelay(600000, FALSE);
    dialog.BeginModalDelayed();
    // The same sequence as in the waiting test, but with m_waitWhilePrompting FALSE the open
    // prompt must make no difference to the first tick.
    mediator.RaiseOpenPromptCount();
    dialog.SendMessage(WM_TIMER, ImitateModalDialog::kShowTimer);
    EXPECT_TRUE(dialog.IsWindowVisible());
    mediator.LowerOpenPromptCount();
    dialog.EndModalDelayed();
}

TEST_F(ModalTest, JobEndingBeforeTheDelayNeverShowsTheDialog)
{
    ProgressDialog dialog(&owner);
    dialog.SetDelay(600000, TRUE);
    dialog.BeginModalDelayed();
    // The handle is kept because m_hWnd is null after the end; only the copy can show that the
    // window itself was destroyed.
    const HWND window = dialog.m_hWnd;
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(::IsWindowVisible(window));
    dialog.EndModalDelayed();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_TRUE(frame->IsWindowEnabled());
    EXPECT_EQ(owner.m_hWnd, ::GetActiveWindow());
}

TEST_F(ModalTest, MinimiseMinimisesTheMainWindowAndHidesTheDialog)
{
    ProgressDialog dialog(&owner);
    dialog.BeginModal();
    ASSERT_TRUE(dialog.IsWindowVisible());
    // The command goes to the dialog, but the main window is the one minimised, even though
    // BeginModal disabled it. The dialog is hidden meanwhile and its modal state still has to be
    // ended below.
    dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(frame->IsIconic());
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_FALSE(dialog.IsIconic()) << "the dialog itself is not minimised";
    dialog.EndModal();
    frame->ShowWindow(SW_RESTORE);
}

TEST_F(ModalTest, DialogCreatedByItsOwnerIsHiddenNotDestroyedAtTheEnd)
{
    ProgressDialog dialog(&owner);
    // The window exists before BeginModal, so the dialog does not own its creation: EndModal only
    // hides it, and the test has to destroy it at the end.
    ASSERT_TRUE(dialog.Create(IDD_TB_PROGRESS, &owner));
    dialog.BeginModal();
    EXPECT_TRUE(dialog.IsWindowVisible());
    dialog.EndModal();
    ASSERT_NE(nullptr, dialog.m_hWnd);
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_TRUE(owner.IsWindowEnabled());
    dialog.DestroyWindow();
}

TEST(PromptCount, TwoThreadsRaisingAndLoweringAtOnceLeaveItAtZero)
{
    Mediator mediator;
    // This thread returns the count to its start on every pass while the other climbs to 100000
    // and comes back, so the two meet at many different values. Raises and lowers are equal in
    // number, so a single lost update would leave a result other than 0.
    const auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            mediator.RaiseOpenPromptCount();
            mediator.LowerOpenPromptCount();
        }
    };
    const auto raiseThenLower = [&] {
        for (int i = 0; i < 100000; ++i)
            mediator.RaiseOpenPromptCount();
        for (int i = 0; i < 100000; ++i)
            mediator.LowerOpenPromptCount();
    };
    std::thread first(work);
    std::thread second(raiseThenLower);
    first.join();
    second.join();
    // Read after both joins, when no thread is changing the count.
    EXPECT_EQ(0, mediator.GetOpenPromptCount());
}

} // namespace
