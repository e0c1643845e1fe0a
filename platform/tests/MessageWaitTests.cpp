// The window thread's wait for another thread: a question that thread sends
// to one of the window thread's windows is answered during the wait, however
// it arrived, so the two threads never wait for each other.

#include "platform/MessageWait.h"
#include "platform/UniqueHandle.h"
#include "platform/tests/DialogDriver.h"

#include <gtest/gtest.h>

#include <process.h>

#include <atomic>

namespace {

using Base::MessageService;

// Only a guard against a test that would wait for ever: a wait that ends by
// it is the fault shown.
constexpr DWORD kSafetyMs = 20000;
constexpr UINT kQuestion = WM_APP + 7;

LRESULT CALLBACK AnswerQuestions(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == kQuestion ? 42 : ::DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of this thread that answers 42 to the question.
class AnsweringWindow {
public:
    AnsweringWindow()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = AnswerQuestions;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MessageWaitTestsAnswer";
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
            windowClass.hInstance, nullptr);
    }
    ~AnsweringWindow() { ::DestroyWindow(window_); }
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// A thread that sends the question to the window and ends with the answer.
struct Asker {
    HWND window;
    std::atomic<LRESULT> answer {0};

    static unsigned __stdcall Run(void* argument)
    {
        auto* self = static_cast<Asker*>(argument);
        self->answer = ::SendMessageW(self->window, kQuestion, 0, 0);
        return 0;
    }

    Base::UniqueHandle Start()
    {
        return Base::UniqueHandle(reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &Run, this, 0, nullptr)));
    }
};

bool QuestionWaiting()
{
    return HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE;
}

// The question may come during the wait, or before it with its arrival
// already seen by an earlier look at the queue (which takes the wake-up the
// wait would have had): either way the wait answers it and ends with the
// asking thread.
TEST(MessageWait, AQuestionSentToAWindowOfTheWaitingThreadIsAnsweredHoweverItArrived)
{
    struct Case {
        const char* what;
        MessageService service;
        bool arrivedBefore;
    };
    for (const Case& row : {Case {"sent only, during the wait", MessageService::SentOnly, false},
                            Case {"sent only, seen before the wait", MessageService::SentOnly, true},
                            Case {"all, during the wait", MessageService::All, false},
                            Case {"all, seen before the wait", MessageService::All, true}}) {
        SCOPED_TRACE(row.what);
        AnsweringWindow window;
        ASSERT_NE(nullptr, window.Get());
        Asker asker {window.Get()};
        const Base::UniqueHandle thread = asker.Start();
        ASSERT_TRUE(thread);
        if (row.arrivedBefore) {
            // Looking at the queue status takes the question's wake-up
            // without answering it.
            ASSERT_TRUE(MektoTest::WaitUntil(QuestionWaiting, kSafetyMs));
        }
        HANDLE handle = thread.get();
        EXPECT_EQ(0, Base::WaitServingMessages(&handle, 1, row.service, kSafetyMs))
            << "both threads waited for each other";
        EXPECT_EQ(42, asker.answer.load());
        if (::WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) {
            // Let a thread still asking go before its window does.
            MSG message;
            while (::WaitForSingleObject(handle, 0) != WAIT_OBJECT_0)
                ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

} // namespace
