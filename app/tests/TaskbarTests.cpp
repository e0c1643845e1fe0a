// The taskbar and jump-list exports: application ids, grouping, the progress
// functions' refusals, and the jump-list calls' failure paths. Where Wine
// lacks a shell interface the test checks what the function answers then.

#include "app/TaskControl.h"

#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Uses the system's STATIC class, which needs no registration, and leaves out WS_VISIBLE so that
// nothing appears on the screen. The caller destroys the window.
HWND MakeWindow()
{
    return ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(TaskbarIds, OneBufferForTheWholeProcess)
{
    // The result points into a buffer that the next call overwrites; a caller that needs the text
    // for longer has to copy it.
    const wchar_t* first = GetApplicationID(L"Mekto");
    EXPECT_EQ(std::wstring(first), L"Quorbel.Sorvent.Mekto.1");
    const wchar_t* second = GetApplicationID(L"Kestrix");
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::wstring(first), L"Quorbel.Sorvent.Kestrix.1") << "the first pointer shows the new text";

    const std::wstring longName(300, L'n');
    const std::wstring cut = GetApplicationID(longName.c_str());
    // "Quorbel.Sorvent." takes 16 characters, which leaves room for 243 of the 300 letters; the
    // ".1" at the end is lost.
    EXPECT_EQ(cut.size(), 259u);
    EXPECT_EQ(cut, (L"Quorbel.Sorvent." + longName).substr(0, 259));
    // A null name is treated like an empty one, so the two dots meet.
    EXPECT_EQ(std::wstring(GetApplicationID(nullptr)), L"Quorbel.Sorvent..1");
}

TEST(TaskbarIds, GroupingByProcessReadsBack)
{
    ASSERT_TRUE(TaskbarButtonGroupingByProcess(L"Mekto"));
    // The shell allocates this text, so it has to be released with CoTaskMemFree.
    wchar_t* id = nullptr;
    const HRESULT read = ::GetCurrentProcessExplicitAppUserModelID(&id);
    if (read == E_NOTIMPL) {
        // Wine 8 takes the identifier but cannot give it back: only the
        // answer of the setting is checked there.
        GTEST_SKIP() << "Wine cannot read the process's identifier back";
    }
    ASSERT_EQ(read, S_OK);
    EXPECT_EQ(std::wstring(id), L"Quorbel.Sorvent.Mekto.1");
    ::CoTaskMemFree(id);
}

TEST(TaskbarIds, GroupingByWindowAsFarAsTheShellGoes)
{
    const HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    IPropertyStore* store = nullptr;
    // Asks the shell directly whether windows have property stores here, which gives the expected
    // answer for either environment. The pointer stays null on failure, hence the test before the
    // release.
    const bool shellHasStores =
        SUCCEEDED(::SHGetPropertyStoreForWindow(window, IID_IPropertyStore, reinterpret_cast<void**>(&store)));
    if (store)
        store->Release();
    // Wine 8 gives no property store for windows: then the grouping fails.
    EXPECT_EQ(TaskbarButtonGroupingByWindow(L"Mekto", window), shellHasStores);
    EXPECT_FALSE(TaskbarButtonGroupingByWindow(L"Mekto", nullptr));
    ::DestroyWindow(window);
}

TEST(TaskbarProgress, RefusesNullControlsAndGoneWindows)
{
    using StateFunction = bool (*)(TaskControl*&, HWND);
    // The five functions share one signature, so each refusal is checked for all of them.
    const StateFunction states[] = {SetProgressNothing, SetProgressGreenMarquee, SetProgressGreen, SetProgressRed,
                                    SetProgressYellow};
    const HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // A handle that is not null but no longer names a window, which a mere null check would let
    // through.
    const HWND gone = MakeWindow();
    ::DestroyWindow(gone);

    // The functions take the pointer by reference, so a null literal cannot be passed.
    TaskControl* none = nullptr;
    for (StateFunction state : states)
        EXPECT_FALSE(state(none, window));
    EXPECT_FALSE(SetProgressValue(none, window, 1, 2));
    EXPECT_FALSE(SetOverlayIcon(none, window, nullptr, L""));

    TaskControl* control = nullptr;
    // Wine creates the taskbar list.
    ASSERT_TRUE(CreateTaskControl(control));
    ASSERT_NE(control, nullptr);
    for (StateFunction state : states) {
        EXPECT_FALSE(state(control, gone));
        EXPECT_TRUE(state(control, window));
    }
    EXPECT_FALSE(SetProgressValue(control, gone, 1, 2));
    EXPECT_TRUE(SetProgressValue(control, window, 1, 2));
    // The done part of the accepted call, 1 of 2.
    EXPECT_EQ(control->GetLastDone(), 1u);
    EXPECT_FALSE(SetOverlayIcon(control, gone, nullptr, L""));
    EXPECT_TRUE(ReleaseTaskControl(control));
    // Releasing nothing counts as success, so callers need no null check of their own.
    EXPECT_TRUE(ReleaseTaskControl(nullptr));
    ::DestroyWindow(window);
}

TEST(JumpList, FailurePathsAndNullReleases)
{
    TaskInfo empty;
    EXPECT_FALSE(CommitToTask(&empty)) << "no collection";
    EXPECT_FALSE(CommitToTask(nullptr));
    EXPECT_FALSE(AppendToTask(&empty, L"t", L"C:\\p.exe", L"", L"", 0));
    EXPECT_FALSE(AppendToTaskSeperator(&empty));
    EXPECT_FALSE(AppendToRecentDestinationCategory(&empty));
    EXPECT_TRUE(ReleaseTaskInfo(nullptr));

    // Starts as a value that is neither null nor a real object. If creation fails, a null
    // afterwards proves that CreateTaskInfo cleared the pointer itself; it must not be used before
    // that.
    TaskInfo* info = reinterpret_cast<TaskInfo*>(1);
    const bool created = CreateTaskInfo(info, GetApplicationID(L"Mekto"));
    if (!created) {
        // Wine 8 has no custom destination list: the failure leaves no object.
        EXPECT_EQ(info, nullptr);
        EXPECT_TRUE(ReleaseTaskInfo(info));
        return;
    }
    EXPECT_TRUE(AppendToTask(info, L"New archive", L"C:\\Mekto\\Mekto.exe", L"/new", L"Makes an archive", 0));
    EXPECT_TRUE(AppendToTaskSeperator(info));
    // Released without a commit, so the entries added above are dropped and the release has to
    // cope with an unfinished list.
    EXPECT_TRUE(ReleaseTaskInfo(info));
}

} // namespace
