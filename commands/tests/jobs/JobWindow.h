#pragma once
// A hidden window of the test's thread that the background jobs report to:
// it keeps every message from WM_APP on, frees the eraser's progress
// records as their receiver must, and can answer sent messages while the
// test waits for a condition.

#include "commands/FileEraser.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace JobTest {

struct Received {
    UINT message;
    WPARAM first;
    LPARAM second;
};

class JobWindow {
public:
    JobWindow()
    {
        static const ATOM atom = [] {
            WNDCLASSW type {};
            type.lpfnWndProc = &JobWindow::Procedure;
            type.hInstance = ::GetModuleHandleW(nullptr);
            type.lpszClassName = L"MektoJobTestWindow";
            return ::RegisterClassW(&type);
        }();
        window_ = ::CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)), L"", WS_POPUP, 0, 0,
                                    0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~JobWindow() { ::DestroyWindow(window_); }
    JobWindow(const JobWindow&) = delete;
    JobWindow& operator=(const JobWindow&) = delete;

    HWND Handle() const { return window_; }

    // Serves the thread's messages until the condition holds; false after a
    // minute without it (a hang fails the test instead of blocking the run).
    bool PumpUntil(const std::function<bool()>& condition)
    {
        const DWORD start = ::GetTickCount();
        while (!condition()) {
            if (::GetTickCount() - start > 60000)
                return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&message);
        }
        return true;
    }
    // Takes what is posted and not yet seen, without waiting.
    void Drain()
    {
        MSG message;
        while (::PeekMessageW(&message, window_, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
    }

    std::vector<Received> received;
    std::vector<std::int32_t> progressCounts;
    // Called for each message from WM_APP on; its answer is the message's.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> answer;

    std::vector<Received> Of(UINT message) const
    {
        std::vector<Received> found;
        for (const Received& r : received)
            if (r.message == message)
                found.push_back(r);
        return found;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM first, LPARAM second)
    {
        auto* self = reinterpret_cast<JobWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self || message < WM_APP || message > 0xBFFF)
            return ::DefWindowProcW(window, message, first, second);
        self->received.push_back({message, first, second});
        if (message == JobMessage::EraserProgress) {
            auto* progress = reinterpret_cast<FileEraser::Progress*>(first);
            self->progressCounts.push_back(progress->count);
            delete progress;
        }
        return self->answer ? self->answer(message, first, second) : 0;
    }

    HWND window_ = nullptr;
};

} // namespace JobTest
