// The mount progress dialog over a scripted mount connector: one table of
// what the mount stack answers and what the dialog then does (messages, the
// drive it opens, the image it mounts, the usage event), while its window
// never shows and never gets a taskbar button.

#include "ui/dialogs/MountProgressDlg.h"

#include "DialogTestSupport.h"
#include "ScriptedMount.h"

#include "app/MountCallsIntf.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;

constexpr wchar_t kImage[] = L"C:\\images\\Install Disc.iso";

TEST(MountProgressDlg, WhatTheMountStackAnswersDecidesTheStepsAndMessages)
{
    // Entries expected in the call log for a lookup and a mount of kImage. The whole log is
    // compared in order, so an extra, missing or swapped call fails the case.
    const std::wstring find = std::wstring(L"find ") + kImage;
    const std::wstring mount = std::wstring(L"mount ") + kImage;
    struct Case {
        const wchar_t* what;
        BOOL service;
        BOOL driver;
        DWORD driverError;
        int mountedDrive;
        int mountedCount;
        std::vector<std::wstring> calls;
        UINT message;   // 0: none
        bool event;
    };
    // The first failing check ends the sequence: no service stops before the driver is asked, and
    // a driver error stops before the lookup. An image found on drive 5 is opened without a count,
    // so the 3 mounted images play no part. With no such drive the count decides: 9 still leads to
    // a mount, 10 stops with a message.
    const Case cases[] = {
        {L"service not available", FALSE, TRUE, 0, 0, 0, {L"service"}, 0, false},
        {L"driver disabled", TRUE, FALSE, ERROR_SERVICE_DISABLED, 0, 0, {L"service", L"driver"},
            IDS_MOUNT_AFTER_RESTART, false},
        {L"driver marked for deletion", TRUE, FALSE, ERROR_SERVICE_MARKED_FOR_DELETE, 0, 0, {L"service", L"driver"},
            IDS_MOUNT_AFTER_RESTART, false},
        {L"another driver error", TRUE, FALSE, ERROR_ACCESS_DENIED, 0, 0, {L"service", L"driver"}, 0, false},
        {L"image already mounted", TRUE, TRUE, 0, 5, 3, {L"service", L"driver", find, L"open 5"}, 0, true},
        {L"nine mounted", TRUE, TRUE, 0, 0, 9, {L"service", L"driver", find, L"count", mount}, 0, true},
        {L"ten mounted", TRUE, TRUE, 0, 0, 10, {L"service", L"driver", find, L"count"}, IDS_MOUNT_TOO_MANY_DRIVES,
            true},
    };
    const std::wstring title = DialogTest::AppTitle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogTest::Settings settings(L"MountProgress");
        ServiceRecord record(L"mount");
        ScriptedMount scripted;
        scripted.service = c.service;
        scripted.driver = c.driver;
        scripted.driverError = c.driverError;
        scripted.mountedDrive = c.mountedDrive;
        scripted.mountedCount = c.mountedCount;

        MountProgressDlg dialog;
        dialog.imagePath = kImage;
        // Shared between the test thread and the watcher, hence atomic; messages is a plain vector
        // because the test reads it only after the join.
        std::atomic<bool> done {false};
        scripted.dialog = &dialog;
        std::atomic<bool> visible {false};
        std::vector<std::wstring> messages;
        // Answers the message boxes and watches the dialog's own window.
        std::thread watcher([&] {
            while (!done) {
                if (const HWND window = dialog.m_hWnd; window && ::IsWindowVisible(window))
                    visible = true;
                if (const HWND box = FindProcessDialog(title.c_str())) {
                    messages.push_back(MessageTextOf(box));
                    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                    // Waits for the answered box to go away; otherwise the next pass could find it
                    // again and record the same message twice.
                    WaitUntil([&] { return !::IsWindow(box); }, 10000);
                }
                ::Sleep(1);
            }
        });
        // Blocks until the dialog ends, which is why the boxes are answered from another thread.
        // IDOK is expected in the refused cases too, so the result doesn't tell whether an image
        // was mounted.
        EXPECT_EQ(IDOK, dialog.DoModal());
        done = true;
        watcher.join();

        EXPECT_EQ(c.calls, scripted.calls);
        // Stays empty for message 0, so an unexpected box fails the comparison as well.
        std::vector<std::wstring> expected;
        if (c.message)
            expected.push_back(Base::LoadResourceText(c.message));
        EXPECT_EQ(expected, messages);
        EXPECT_FALSE(visible) << "the window showed";
        EXPECT_FALSE(scripted.visible) << "the window showed";
        // Of these two bits only the tool window one may be set, since WS_EX_APPWINDOW would force
        // a taskbar button.
        EXPECT_EQ(WS_EX_TOOLWINDOW, scripted.exStyle & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW)) << "a taskbar button";
        const std::vector<std::string> lines = record.Lines();
        // Counts whole lines, so an event recorded twice fails. Ten mounted images still expect
        // the event although nothing is mounted.
        EXPECT_EQ(c.event ? 1 : 0, std::count(lines.begin(), lines.end(), std::string("VySTS_ExecuteAction|Qvt95_009")));
    }
}

} // namespace
