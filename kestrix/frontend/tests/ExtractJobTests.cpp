// The extraction job end to end: the document hands out the callback
// notifier, the job manager extracts archives made by Debian's tools on its
// worker thread, and a scripted window on a thread of its own plays the
// extraction window: it hands out the run gate and the cancel event, answers
// the questions from a script and records every message.

#include "kestrix/frontend/BrowseCallbacks.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/ExtractDoc.h"
#include "kestrix/frontend/ExtractJobManager.h"

#include "KestrixProcess.h"
#include "ScratchProductKey.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/ConflictDialog.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/SafeFolder.h"
#include "platform/ExcludedExtensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace NKestrix;

namespace {

// Both roots end in a backslash, so names are appended without a separator. JobEnvironment creates
// the second one and points TMP and TEMP at it.
const std::wstring kFixtures = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-job\\";
const std::wstring kTempRoot = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-job-temp\\";

std::wstring Fixture(const wchar_t* name) { return kFixtures + name; }

// True for folders as well as files. A failed attribute query counts as absent, whatever the
// reason for the failure.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so a missing file fails a comparison with expected content instead of stopping the test.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content. A read-only file cannot be opened this way, which is why
// PlaceExisting clears that attribute before calling.
void WriteAll(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Empties the folder depth first, because RemoveDirectoryW takes only an empty one. Attributes are
// reset before each deletion, since a read-only file would refuse it. The search handle is closed
// before the folder itself goes, as an open search keeps it in use. Errors are ignored, so a
// folder that does not exist is no problem.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // Following these two entries would lead the recursion back into the same folder or up
            // into its parent.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Tests the attributes the search returned, so the reset just above does not affect
            // the choice.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

using KestrixTest::ListFiles;

// Sorted, so that tests can compare whole lists without depending on the order in which the file
// system returns names. The order is by character code, which puts capitals before small letters.
std::vector<std::wstring> FilesBelow(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    ListFiles(folder, L"", files);
    std::sort(files.begin(), files.end());
    return files;
}

// A scratch folder that goes with its object. The process id separates test programs running side
// by side and the counter separates the objects within one.
class TestFolder {
public:
    TestFolder()
    {
        static int counter = 0;
        path_ = kTempRoot + L"out-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        // Process ids are reused, so an earlier run that ended badly may have left a folder of
        // this name. CreateDirectoryW makes only the last level, so the temporary root has to
        // exist by now.
        RemoveTree(path_);
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TestFolder() { RemoveTree(path_); }
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Plays the extraction window on a thread of its own.
class CScriptedWindow {
public:
    // The text is a copy, because the pointer in lParam is not kept beyond the handling of the
    // message. For an overwrite question wParam holds the offered rename number instead of the
    // message's own value.
    struct Message {
        UINT id;
        WPARAM wParam;
        std::wstring text;
    };
    struct ItemResult {
        std::wstring itemPath;
        HRESULT result;
        std::wstring target; // empty when the item had none
    };

    // The window is created on the thread that runs its message loop, as Windows delivers a
    // window's messages to the thread that created it. The constructor waits for the ready event,
    // so window_ is set and the user data is in place before anyone can ask for the handle.
    CScriptedWindow()
    {
        // Both events are manual-reset. The gate starts open and the cancel event starts clear, so
        // a job runs unhindered until a test changes one. A test that sets the cancel event has to
        // reset it before another job may run.
        runGate = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        cancelEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, ready] {
            static const wchar_t* className = L"KestrixScriptedWindow";
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = &CScriptedWindow::WindowProc;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = className;
            ::RegisterClassW(&windowClass);
            window_ = ::CreateWindowW(className, L"job", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                      windowClass.hInstance, nullptr);
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            ::SetEvent(ready);
            MSG message;
            // GetMessageW returns 0 for WM_QUIT, which WindowProc posts on WM_DESTROY, and that
            // ends the thread.
            while (::GetMessageW(&message, nullptr, 0, 0) > 0)
                ::DispatchMessageW(&message);
        });
        ::WaitForSingleObject(ready, INFINITE);
        ::CloseHandle(ready);
    }
    ~CScriptedWindow()
    {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
        // WM_CLOSE is posted because a window can be destroyed only by its own thread. Default
        // handling destroys it, WM_DESTROY posts the quit message and the loop ends. The events
        // are closed after the join, when the window can no longer hand them out.
        thread_.join();
        ::CloseHandle(runGate);
        ::CloseHandle(cancelEvent);
    }

    HWND Handle() const { return window_; }

    // Waits until every message posted so far was handled.
    void Flush()
    {
        // Posted messages are handled in the order of posting, so when this one sets the event the
        // earlier ones are done. A call from the window's own thread, such as from onMessage,
        // would wait for itself forever.
        HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::PostMessageW(window_, kFlush, 0, reinterpret_cast<LPARAM>(done));
        ::WaitForSingleObject(done, INFINITE);
        ::CloseHandle(done);
    }

    // Returns copies made under the lock, so the result stays valid while the window thread goes
    // on recording. The order is that of recording.
    std::vector<Message> Messages(UINT id)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Message> found;
        for (const Message& message : messages)
            if (message.id == id)
                found.push_back(message);
        return found;
    }
    // One state per archive result, in order of arrival. A two-stage archive contributes two, one
    // for the outer and one for the inner archive.
    std::vector<WPARAM> ArchiveStates()
    {
        std::vector<WPARAM> states;
        for (const Message& message : Messages(WM_KX_ARCHIVE_RESULT))
            states.push_back(message.wParam);
        return states;
    }

    // Script. Passwords in order; an empty optional is a cancelled prompt.
    std::deque<std::optional<std::wstring>> passwords;
    // With this set, an unanswered prompt also sets the cancel event, so the whole job stops.
    // Without it only the prompt counts as cancelled and the job goes on to its next archive.
    bool cancelJobOnPasswordCancel = false;
    std::int32_t overwritePolicy = kConflictOverwrite;
    std::int32_t applyToAll = 0;
    // Zero lets the chosen policy take effect; KX_E_CANCELLED makes the job end the current
    // archive and go on with the next.
    LRESULT overwriteReply = 0;
    // SuspiciousItemRepliesGoOnSkipOrHandOver shows the replies in use: 6 extracts, 7 skips the
    // archive, and kSuspicionReplySafeFolder hands the remaining list over.
    LRESULT suspicionReply = 6;
    // Called with each message before it is recorded (on the window thread).
    std::function<void(UINT, WPARAM)> onMessage;

    HANDLE runGate = nullptr;
    HANDLE cancelEvent = nullptr;
    // Offered to the notifier when set, as the extraction window offers its own.
    KestrixJobSignals* signals = nullptr;
    // Guards the three lists below, which the window thread fills. Tests that read them directly
    // do so after Run has returned, when the job is over and the window's queue has been flushed.
    // The script fields above have no lock and are set between jobs.
    std::mutex lock;
    std::vector<Message> messages;
    std::vector<ItemResult> items;
    std::vector<KestrixProgressRecord> progress;

private:
    static constexpr UINT kFlush = WM_APP + 1;

    static LRESULT CALLBACK WindowProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam)
    {
        // The object's address is stored only after CreateWindowW returns, so messages sent during
        // creation find a null pointer here and get default handling.
        auto* self = reinterpret_cast<CScriptedWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (id == WM_DESTROY) {
            ::PostQuitMessage(0);
            return 0;
        }
        // Lets through the range of the job's messages, plus the flush message, which lies outside
        // it. A new job message beyond WM_KX_GET_JOB_SIGNALS would go to default handling until
        // this bound is moved.
        if (!self || id < WM_USER + 4 || (id > WM_KX_GET_JOB_SIGNALS && id != kFlush))
            return ::DefWindowProcW(window, id, wParam, lParam);
        return self->Handle(id, wParam, lParam);
    }

    // Works in three steps: the first switch copies or takes over what lParam points to, the
    // second computes the reply, and the message is recorded last.
    LRESULT Handle(UINT id, WPARAM wParam, LPARAM lParam)
    {
        if (id == kFlush) {
            ::SetEvent(reinterpret_cast<HANDLE>(lParam));
            return 0;
        }
        // Runs before the lock is taken, so the callback may call Messages without locking the
        // mutex twice. The message being handled is not in the list yet.
        if (onMessage)
            onMessage(id, wParam);
        Message record{id, wParam, {}};
        LRESULT reply = 0;
        switch (id) {
        case WM_KX_SET_TARGET:
        case WM_KX_BEGIN_ARCHIVE:
        case WM_KX_SUSPICIOUS_ITEM:
        case WM_KX_OUTPUT_FOLDER:
        case WM_KX_ASK_PASSWORD:
            // These strings are only read and copied. They are not deleted here, unlike the item
            // text below.
            record.text = reinterpret_cast<const wchar_t*>(lParam);
            break;
        case WM_KX_ITEM_TEXT: {
            // This buffer is handed over with the message, so it is deleted here with delete[]
            // once its text has been copied.
            auto* text = reinterpret_cast<wchar_t*>(lParam);
            record.text = text;
            delete[] text;
            break;
        }
        case WM_KX_PROGRESS: {
            auto* value = reinterpret_cast<KestrixProgressRecord*>(lParam);
            // The inner braces end this lock before the common one at the end of the function;
            // std::mutex is not recursive, so holding both would hang. The record itself was
            // handed over and is deleted here.
            std::lock_guard<std::mutex> guard(lock);
            progress.push_back(*value);
            delete value;
            break;
        }
        case WM_KX_ITEM_RESULT: {
            std::vector<IExtractResult*> results;
            // A result arrives alone or in a batch, and wParam tells which. For a batch lParam
            // points to a shared_ptr allocated on the heap; the unique_ptr deletes that shared_ptr
            // after Take has fetched the results.
            if (wParam == kItemResultBatch) {
                std::unique_ptr<std::shared_ptr<CItemResultBatch>> batch(
                    reinterpret_cast<std::shared_ptr<CItemResultBatch>*>(lParam));
                results = (*batch)->Take();
            } else {
                results.push_back(reinterpret_cast<IExtractResult*>(lParam));
            }
            std::lock_guard<std::mutex> guard(lock);
            for (IExtractResult* result : results) {
                auto info = result->GetResultInfo();
                BSTR target = nullptr;
                std::wstring targetPath;
                // An item without a target leaves the path empty, and SysFreeString accepts the
                // null pointer that then remains.
                if (result->GetCurrentItemPath(&target) == S_OK && target)
                    targetPath.assign(target, ::SysStringLen(target));
                ::SysFreeString(target);
                items.push_back({info->itemPath, info->result, targetPath});
                // Each result comes with a reference for the window, which is dropped once the
                // fields have been copied.
                result->Release();
            }
            break;
        }
        default:
            break;
        }
        switch (id) {
        case WM_KX_GET_RUN_GATE: reply = reinterpret_cast<LRESULT>(runGate); break;
        case WM_KX_GET_CANCEL_EVENT: reply = reinterpret_cast<LRESULT>(cancelEvent); break;
        case WM_KX_GET_JOB_SIGNALS: reply = reinterpret_cast<LRESULT>(signals); break;
        case WM_KX_SUSPICIOUS_ITEM: reply = suspicionReply; break;
        case WM_KX_ASK_PASSWORD: {
            std::optional<std::wstring> answer;
            // An exhausted script acts like a cancelled prompt: answer stays empty and the reply
            // is 0. A test that wants every prompt cancelled can leave the list empty.
            if (!passwords.empty()) {
                answer = passwords.front();
                passwords.pop_front();
            }
            if (answer) {
                // One character more than the answer, for the terminating zero. The buffer travels
                // back as the reply and is not freed here.
                auto* text = new wchar_t[answer->size() + 1];
                std::copy(answer->begin(), answer->end(), text);
                text[answer->size()] = 0;
                reply = reinterpret_cast<LRESULT>(text);
            } else if (cancelJobOnPasswordCancel) {
                ::SetEvent(cancelEvent);
            }
            break;
        }
        case WM_KX_ASK_OVERWRITE: {
            auto* conflict = reinterpret_cast<CConflictRecord*>(lParam);
            EXPECT_NE(conflict->item, nullptr);
            // The answer goes back through the record the message points to, while the reply value
            // says separately whether to go on.
            conflict->policy = overwritePolicy;
            conflict->applyToAll = applyToAll;
            record.text = conflict->existingPath;
            // Replaces the message's own wParam, so that a test can check which number the
            // question offered.
            record.wParam = static_cast<WPARAM>(conflict->renameNumber);
            reply = overwriteReply;
            break;
        }
        default: break;
        }
        std::lock_guard<std::mutex> guard(lock);
        messages.push_back(record);
        return reply;
    }

    std::thread thread_;
    HWND window_ = nullptr;
};

// Replaces the document's message boxes by lists and counters, so a job never waits for a person.
// The question is answered with Yes unless a test changes answer.
class CTestDoc : public CExtractDoc {
public:
    int answer = IDYES;
    std::vector<std::wstring> shown;
    int selectFirstShown = 0;

protected:
    int AskYesNo(const std::wstring& text) override
    {
        shown.push_back(text);
        return answer;
    }
    void ShowError(const std::wstring& text) override { shown.push_back(text); }
    void ShowSelectFirstFile() override { ++selectFirstShown; }
};

class ExtractJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        document.SetCallbackWindow(window.Handle());
        options.destination = out.Path();
        // Without a folder for each archive the entries land directly in out, which keeps the
        // expected paths short. Tests about folder names turn it on again.
        options.createFolder = 0;
    }

    // Runs one job to its end; the result of the start.
    HRESULT Run(std::vector<std::wstring> files)
    {
        // The files come by value because the manager empties the list it is given, which is
        // checked below. The relaunch handler only records what it is handed, so a hand-over to a
        // safe folder starts no second job here.
        CExtractJobManager& manager = CExtractJobManager::GetInstance();
        manager.SetRelaunchHandler([this](const ExtractJobOptions& handed, const std::vector<std::wstring>& list) {
            handOverOptions = handed;
            handOver = list;
            return S_OK;
        });
        const HRESULT started = manager.StartExtraction(files, options, &document);
        EXPECT_TRUE(files.empty());
        // Only a started job may be waited for. Its finish message is expected in this thread's
        // own queue: a window handle of -1 selects messages posted to the thread and not to a
        // window. Removing it keeps the next Run from mistaking it for its own.
        if (started == KX_S_JOB_STARTED) {
            manager.WaitForJob();
            MSG message;
            EXPECT_TRUE(::PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_KX_JOB_FINISHED, WM_KX_JOB_FINISHED,
                                       PM_REMOVE));
        }
        // The job being over does not mean the window has handled what was posted to it, so the
        // lists are complete only after this.
        window.Flush();
        return started;
    }

    // Members are destroyed in reverse order, so the document goes before the window it calls
    // back, and the settings key outlives both.
    KestrixTest::ScratchProductKey key;
    CScriptedWindow window;
    CTestDoc document;
    TestFolder out;
    ExtractJobOptions options;
    ExtractJobOptions handOverOptions;
    std::vector<std::wstring> handOver;
};

// The expected names show the rules: a parent folder becomes "__", a drive colon becomes an
// underscore, and a leading slash or server prefix is dropped. NewFilePathIsUniqueAndPlainRelative
// checks the same forms one by one, for example "C:\w.txt" becoming "C_\w.txt".
TEST_F(ExtractJob, HostileNamesAreWrittenBelowTheOutputFolder)
{
    options.createFolder = 1;
    ASSERT_EQ(Run({Fixture(L"hostile.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(window.ArchiveStates(), std::vector<WPARAM>{kStateAllExtracted});
    const std::vector<std::wstring> expected = {L"__\\x\\y.txt", L"a\\b.txt",  L"abs.txt", L"c_d.txt",
                                                L"C_\\drive.txt", L"ok.txt", L"server\\share\\unc.txt"};
    auto files = FilesBelow(out / L"hostile");
    // Compares without regard to case and sorts again afterwards, because changing case changes
    // the order: the underscore lies between capital and small letters, so "C_" sorts before "__"
    // but "c_" after it.
    auto lower = [](std::vector<std::wstring> list) {
        for (auto& name : list)
            std::transform(name.begin(), name.end(), name.begin(), ::towlower);
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(lower(files), lower(expected));
    EXPECT_EQ(ReadAll(out / L"hostile\\__\\x\\y.txt"), "blank\n");
    // Nothing beside the archive's folder.
    EXPECT_EQ(FilesBelow(out.Path()).size(), expected.size());
    // Every item's result reached the window once, gathered in batches.
    std::set<std::wstring> reported;
    // insert reports false in its second member when the path was already there, so an item
    // reported twice fails here.
    for (const auto& item : window.items)
        EXPECT_TRUE(reported.insert(item.itemPath).second) << testing::PrintToString(item.itemPath);
    EXPECT_GE(reported.size(), expected.size());
}

// The prompt's wParam is 0 for a first question and 1 for one repeated after a wrong password. The
// third answer opens a.txt and also serves b.txt, so two entries come out with no fourth prompt.
TEST_F(ExtractJob, WrongPasswordsAreAskedAgainUpToThreeTimesPerArchive)
{
    window.passwords = {L"wrong", L"wrong", L"secret"};
    ASSERT_EQ(Run({Fixture(L"aes.zip")}), KX_S_JOB_STARTED);
    const auto prompts = window.Messages(WM_KX_ASK_PASSWORD);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0].wParam, 0u);
    EXPECT_EQ(prompts[1].wParam, 1u);
    EXPECT_EQ(prompts[2].wParam, 1u);
    EXPECT_EQ(ReadAll(out / L"a.txt"), "first file\n");
    EXPECT_EQ(FilesBelow(out.Path()), (std::vector<std::wstring>{L"a.txt", L"b.txt"}));
    EXPECT_EQ(window.ArchiveStates(), std::vector<WPARAM>{kStateAllExtracted});
}

// Two workers tried the first password; one found it wrong and the user
// entered the right one at its prompt. The other worker's late finding is
// about the old password: its retry takes the new one without a third prompt.
TEST(CallbackNotifierPassword, AWrongFindingAboutAReplacedPasswordAsksNothing)
{
    CScriptedWindow window;
    window.passwords = {L"wrong", L"right"};
    auto notifier = MakeObject<CCallbackNotifier>(window.Handle());
    // Returns the password as a string, or an empty one when the notifier gave none, and frees the
    // BSTR.
    auto take = [&](const wchar_t* item) {
        BSTR text = nullptr;
        const HRESULT result = notifier->CryptoGetTextPasswordOfItem(item, &text);
        std::wstring password = result == S_OK && text ? text : L"";
        ::SysFreeString(text);
        return password;
    };
    EXPECT_EQ(take(L"a.txt"), L"wrong");
    // The second thread reuses the first answer without a prompt, reports it wrong and draws the
    // second answer. It is joined before the main thread makes its own report, which fixes the
    // order: by then the main thread's password has already been replaced.
    std::thread other([&] {
        EXPECT_EQ(take(L"b.txt"), L"wrong");
        notifier->SetPasswordWrong();
        EXPECT_EQ(take(L"b.txt"), L"right");
    });
    other.join();
    notifier->SetPasswordWrong();
    EXPECT_EQ(take(L"a.txt"), L"right");
    const auto prompts = window.Messages(WM_KX_ASK_PASSWORD);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].wParam, 1u);
    // A finding about the password in use still asks again.
    window.passwords = {L"again"};
    // The main thread last took "right", which is still in use, so this finding cannot be out of
    // date and leads to the third prompt.
    notifier->SetPasswordWrong();
    EXPECT_EQ(take(L"a.txt"), L"again");
    EXPECT_EQ(window.Messages(WM_KX_ASK_PASSWORD).size(), 3u);
}

TEST_F(ExtractJob, ThreeWrongAnswersFailTheEntryAndTheNextArchiveIsAskedAgain)
{
    // Enough wrong answers that the limit of three ends the asking of a.txt in both archives. With
    // a shorter list the prompts would run into the empty script, which counts as cancelled and
    // tests something else.
    for (int n = 0; n < 12; ++n)
        window.passwords.push_back(L"wrong");
    ASSERT_EQ(Run({Fixture(L"aes.zip"), Fixture(L"aes2.zip")}), KX_S_JOB_STARTED);
    const auto begins = window.Messages(WM_KX_BEGIN_ARCHIVE);
    ASSERT_EQ(begins.size(), 2u);
    // Prompts per archive and name never exceed three, and the second archive asks again.
    std::map<std::pair<int, std::wstring>, int> counts;
    // A prompt does not carry its archive, so the index comes from the latest begin message before
    // it. This relies on the list keeping the order in which messages were handled.
    int archive = -1;
    {
        std::lock_guard<std::mutex> guard(window.lock);
        for (const auto& message : window.messages) {
            if (message.id == WM_KX_BEGIN_ARCHIVE)
                archive = int(message.wParam);
            if (message.id == WM_KX_ASK_PASSWORD)
                ++counts[{archive, message.text}];
        }
    }
    for (const auto& entry : counts)
        EXPECT_LE(entry.second, 3) << entry.first.first;
    EXPECT_EQ(counts[std::make_pair(0, std::wstring(L"a.txt"))], 3);
    EXPECT_EQ(counts[std::make_pair(1, std::wstring(L"a.txt"))], 3);
    bool failedWithWrongPassword = false;
    for (const auto& item : window.items)
        failedWithWrongPassword |= item.itemPath == L"a.txt" && item.result == KX_E_WRONG_PASSWORD;
    EXPECT_TRUE(failedWithWrongPassword);
    EXPECT_FALSE(Exists(out / L"a.txt"));
}

// The password prompt of the first item cancelled: the archive ends, and
// the item after it, which the extractor never reached, still gets its row
// with the file it would have become (the history keeps one per item).
TEST_F(ExtractJob, ACancelledPasswordGivesEveryItemOfTheArchiveItsRow)
{
    // The password script is left empty, so the first prompt is cancelled and sets the cancel
    // event as well.
    window.cancelJobOnPasswordCancel = true;
    ASSERT_EQ(Run({Fixture(L"aes.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(window.Messages(WM_KX_ASK_PASSWORD).size(), 1u);
    EXPECT_EQ(window.ArchiveStates(), std::vector<WPARAM>{kStateCancelled});
    std::vector<std::wstring> rows;
    for (const auto& item : window.items) {
        rows.push_back(item.itemPath);
        EXPECT_EQ(item.result, KX_E_CANCELLED) << testing::PrintToString(item.itemPath);
        // The target is the path the item would have had, although no file was written.
        EXPECT_EQ(item.target, out / item.itemPath);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"a.txt", L"b.txt"}));
    EXPECT_TRUE(FilesBelow(out.Path()).empty());
    ::ResetEvent(window.cancelEvent);
}

TEST_F(ExtractJob, EncryptedHeadersAreAskedForByTheArchiveNameAndAgainWhenWrong)
{
    // A wrong password for the headers is asked again, as an entry's is.
    window.passwords = {L"wrong", L"secret"};
    ASSERT_EQ(Run({Fixture(L"headers.7z")}), KX_S_JOB_STARTED);
    const auto prompts = window.Messages(WM_KX_ASK_PASSWORD);
    ASSERT_EQ(prompts.size(), 2u);
    // While the headers are encrypted no entry name can be read, so the prompt carries the
    // archive's name.
    EXPECT_EQ(prompts[0].text, L"headers.7z");
    EXPECT_EQ(prompts[1].text, L"headers.7z");
    EXPECT_EQ(ReadAll(out / L"a.txt"), "first file\n");
}

// Places a second process's folder beside this one's and checks after each test that its file is
// unchanged. A cleanup that reached beyond the own folder would be noticed in TearDown, whatever
// the test itself looked at.
class TwoStageTar : public ExtractJob {
protected:
    void SetUp() override
    {
        ExtractJob::SetUp();
        options.createFolder = 1;
        // Another Kestrix's temporary folder beside ours, with an x.tar inside.
        other = GetProcessTempFolder();
        // Replaces the last part of the path, so the result is a sibling named by a number far
        // from this process's id.
        other = other.substr(0, other.find_last_of(L'\\')) + L"\\" + std::to_wstring(::GetCurrentProcessId() + 1000000);
        ::CreateDirectoryW(other.c_str(), nullptr);
        WriteAll(other + L"\\x.tar", "another instance's file");
    }
    void TearDown() override
    {
        EXPECT_EQ(ReadAll(other + L"\\x.tar"), "another instance's file");
        RemoveTree(other);
    }
    std::wstring other;
};

// Two rounds, first with no SmartTarGz value and then with the value 1, have to behave alike,
// which makes unpacking the inner .tar the default. The archive count is reported as 1 and then as
// 2 once the .tar joins the job, so two archive results arrive for one file.
TEST_F(TwoStageTar, TarGoesThroughTheProcessTemporaryFolder)
{
    for (const bool absent : {true, false}) {
        if (!absent)
            key.WriteDword(L"Config", L"SmartTarGz", 1);
        TestFolder target;
        options.destination = target.Path();
        window.messages.clear();
        ASSERT_EQ(Run({Fixture(L"x.tar.gz")}), KX_S_JOB_STARTED);
        const auto counts = window.Messages(WM_KX_ARCHIVE_COUNT);
        ASSERT_EQ(counts.size(), 2u);
        EXPECT_EQ(counts[0].wParam, 1u);
        EXPECT_EQ(counts[1].wParam, 2u);
        EXPECT_EQ(window.ArchiveStates(), (std::vector<WPARAM>{kStateAllExtracted, kStateAllExtracted}));
        EXPECT_EQ(FilesBelow(target.Path()), (std::vector<std::wstring>{L"x\\t1.txt", L"x\\t2.txt"}));
        EXPECT_EQ(ReadAll(target / L"x\\t1.txt"), "tar one\n");
        // The intermediate .tar has to be gone after the job, while the source archive stays
        // because deleteArchive is not set.
        EXPECT_TRUE(FilesBelow(GetProcessTempFolder()).empty());
        EXPECT_TRUE(Exists(Fixture(L"x.tar.gz")));
        EXPECT_EQ(ReadAll(other + L"\\x.tar"), "another instance's file");
    }
}

TEST_F(TwoStageTar, WithSmartTarGzOffOnlyTheTarComesOut)
{
    key.WriteDword(L"Config", L"SmartTarGz", 0);
    ASSERT_EQ(Run({Fixture(L"x.tar.gz")}), KX_S_JOB_STARTED);
    // The folder is named after the archive without its last extension.
    EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::wstring>{L"x.tar\\x.tar"});
    EXPECT_EQ(window.Messages(WM_KX_ARCHIVE_COUNT).size(), 1u);
}

// The archives are copied into out, since this job deletes its sources. Both are .tar.gz files:
// the damaged one has to survive and the good one has to go, although its content came from the
// intermediate .tar and not straight from it.
TEST_F(TwoStageTar, DeleteArchiveWaitsForTheTarToComeOutWhole)
{
    const std::wstring good = out / L"copy.tar.gz";
    const std::wstring damaged = out / L"damaged.tar.gz";
    ASSERT_TRUE(::CopyFileW(Fixture(L"x.tar.gz").c_str(), good.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(Fixture(L"damaged.tar.gz").c_str(), damaged.c_str(), FALSE));
    options.deleteArchive = 1;
    options.destination = out / L"target";
    ASSERT_EQ(Run({damaged, good}), KX_S_JOB_STARTED);
    EXPECT_TRUE(Exists(damaged));
    EXPECT_FALSE(Exists(good));
    EXPECT_TRUE(Exists(out / L"target\\copy\\t1.txt"));
    EXPECT_TRUE(FilesBelow(GetProcessTempFolder()).empty());
}

TEST_F(TwoStageTar, ProcessTemporaryFolderGoesAloneAtExit)
{
    const std::wstring mine = GetProcessTempFolder();
    WriteAll(mine + L"\\left.tar", "left over");
    // Something is left in the folder on purpose, so the call has to remove a folder that is not
    // empty, and only that one.
    DeleteProcessTempFolder();
    EXPECT_FALSE(Exists(mine));
    EXPECT_TRUE(Exists(other + L"\\x.tar"));
    EXPECT_EQ(GetProcessTempFolder(), mine); // made again on demand
}

// Overwrite policies on an existing read-only f.txt.
class Overwrite : public ExtractJob {
protected:
    // kNew has to equal the content of f.txt in f.zip, as the policy cases compare the extracted
    // file with it.
    static constexpr char kOld[] = "the user's old file\n";
    static constexpr char kNew[] = "new content from the archive\n";

    // Puts the old content in place with a time relative to the item's own, then makes the file
    // read-only. The attribute is cleared at the start because an earlier round may have left it
    // set, and the file could not be rewritten then.
    void PlaceExisting(int age) // -1 older than the item, 0 equal, 1 newer
    {
        const std::wstring path = out / L"f.txt";
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteAll(path, kOld);
        FILETIME time = ItemTime();
        ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
        // File times count units of 100 nanoseconds, so 864000000000 of them make one day. For age
        // -1 the product is negative; converted to unsigned it wraps, and adding it takes one day
        // away.
        value.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(age) * 864000000000LL);
        time = {value.LowPart, value.HighPart};
        HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::SetFileTime(file, nullptr, nullptr, &time);
        ::CloseHandle(file);
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }

    // The item's time as the engine writes it: from a first extraction.
    static FILETIME ItemTime()
    {
        static FILETIME time{};
        // The time is found once and kept for later calls. A zero high half means it has not been
        // read yet.
        if (time.dwHighDateTime)
            return time;
        // Uses a window, a document and a folder of its own, so this extra job leaves nothing in
        // the fixture's lists or output folder.
        CScriptedWindow window;
        CTestDoc document;
        document.SetCallbackWindow(window.Handle());
        TestFolder folder;
        ExtractJobOptions options;
        options.destination = folder.Path();
        options.createFolder = 0;
        std::vector<std::wstring> files{Fixture(L"f.zip")};
        CExtractJobManager::GetInstance().StartExtraction(files, options, &document);
        CExtractJobManager::GetInstance().WaitForJob();
        HANDLE file = ::CreateFileW((folder / L"f.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ::GetFileTime(file, nullptr, nullptr, &time);
        ::CloseHandle(file);
        // Takes out this job's finish message, which would otherwise be found by the next Run in
        // place of its own.
        MSG message;
        ::PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_KX_JOB_FINISHED, WM_KX_JOB_FINISHED, PM_REMOVE);
        return time;
    }
};

// Each round rebuilds f.txt and deletes the renamed copy of an earlier one. The table shows how
// the names are meant: WhenNewer replaces a file older than the item (age -1), WhenOlder one newer
// than it (age 1). With equal times both keep the old file.
TEST_F(Overwrite, PoliciesOnAReadOnlyFile)
{
    struct Case {
        int policy;
        int age;
        const char* content;   // of f.txt afterwards
        bool renamed;          // "f (2).txt" holds the new content
    };
    const Case cases[] = {
        {kConflictSkip, 0, kOld, false},
        {kConflictOverwrite, 0, kNew, false},
        {kConflictOverwriteWhenNewer, -1, kNew, false},
        {kConflictOverwriteWhenNewer, 0, kOld, false},
        {kConflictOverwriteWhenNewer, 1, kOld, false},
        {kConflictOverwriteWhenOlder, -1, kOld, false},
        {kConflictOverwriteWhenOlder, 0, kOld, false},
        {kConflictOverwriteWhenOlder, 1, kNew, false},
        {kConflictRename, 0, kOld, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "policy " << test.policy << " age " << test.age);
        ::SetFileAttributesW((out / L"f (2).txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW((out / L"f (2).txt").c_str());
        PlaceExisting(test.age);
        window.overwritePolicy = test.policy;
        window.messages.clear();
        ASSERT_EQ(Run({Fixture(L"f.zip")}), KX_S_JOB_STARTED);
        EXPECT_EQ(window.Messages(WM_KX_ASK_OVERWRITE).size(), 1u);
        EXPECT_EQ(ReadAll(out / L"f.txt"), test.content);
        EXPECT_EQ(Exists(out / L"f (2).txt"), test.renamed);
        if (test.renamed) {
            EXPECT_EQ(ReadAll(out / L"f (2).txt"), kNew);
        }
        // Only f.txt and the renamed copy: nothing set aside stays behind.
        EXPECT_EQ(FilesBelow(out.Path()).size(), test.renamed ? 2u : 1u);
        // When the old file stays, its read-only attribute has to stay too. When it was replaced,
        // the attribute is not checked.
        if (std::string(test.content) == kOld) {
            EXPECT_TRUE(::GetFileAttributesW((out / L"f.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
        }
    }
}

// An entry that fails its checksum, one whose password is refused and one whose whole job is
// cancelled all have to leave content, attribute and folder untouched. The two rounds with
// locked.zip differ only in the cancel event, and so in the state: failed without it, cancelled
// with it.
TEST_F(Overwrite, FailedItemsLeaveTheOldFileAsItWas)
{
    struct Case {
        const wchar_t* archive;
        bool cancelPassword;
    };
    for (const Case& test : {Case{L"crc.zip", false}, Case{L"locked.zip", false}, Case{L"locked.zip", true}}) {
        SCOPED_TRACE(testing::Message() << test.cancelPassword);
        PlaceExisting(0);
        ::ResetEvent(window.cancelEvent);
        // Refilled in each round, since a prompt takes its answer out of the list.
        window.passwords = {std::nullopt};
        window.cancelJobOnPasswordCancel = test.cancelPassword;
        window.messages.clear();
        ASSERT_EQ(Run({Fixture(test.archive)}), KX_S_JOB_STARTED);
        EXPECT_EQ(ReadAll(out / L"f.txt"), kOld);
        EXPECT_TRUE(::GetFileAttributesW((out / L"f.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::wstring>{L"f.txt"});
        const auto states = window.ArchiveStates();
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0], test.cancelPassword ? WPARAM(kStateCancelled) : WPARAM(kStateFailed));
    }
}

TEST_F(Overwrite, ApplyToAllAsksOnceAndACancelReplyEndsOnlyThatArchive)
{
    // Eight files stand in the way, w0.txt to w7.txt, so without the apply-to-all flag there would
    // be a question for each.
    for (int n = 0; n < 8; ++n)
        WriteAll(out / (L"w" + std::to_wstring(n) + L".txt"), "old");
    window.overwritePolicy = kConflictSkip;
    window.applyToAll = 1;
    ASSERT_EQ(Run({Fixture(L"wide.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(window.Messages(WM_KX_ASK_OVERWRITE).size(), 1u);
    EXPECT_EQ(ReadAll(out / L"w7.txt"), "old");

    // A fresh notifier: the apply-to-all answer lives as long as the notifier.
    document.ReleaseCallbacks();
    window.applyToAll = 0;
    window.overwriteReply = KX_E_CANCELLED;
    window.messages.clear();
    // The cancel reply to the first archive's question must not carry over: first.zip still comes
    // out, and the states are cancelled and then extracted.
    ASSERT_EQ(Run({Fixture(L"wide.zip"), Fixture(L"first.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(window.ArchiveStates(), (std::vector<WPARAM>{kStateCancelled, kStateAllExtracted}));
    EXPECT_EQ(ReadAll(out / L"first.txt"), "1\n");
}

// Each list is read anew and applied to the same five entries. "*.ex" removes x.ex but not
// setup.exe, so the extension has to match in full. "*.exee, *." removes nothing: one extension is
// too long, and a bare dot does not match the file that has no extension.
TEST_F(ExtractJob, ExcludedExtensionsAreMatchedWholeAndWithoutCase)
{
    struct Case {
        const wchar_t* list;
        std::vector<std::wstring> written;
    };
    const std::vector<std::wstring> all = {L"a\\setup.exe", L"b\\SETUP.EXE", L"noext", L"readme.txt", L"x.ex"};
    const std::vector<std::wstring> withoutExe = {L"noext", L"readme.txt", L"x.ex"};
    const Case cases[] = {
        {L"*.exe;*.scr", withoutExe},
        {L"*.EXE", withoutExe},
        {L"*.ex", {L"a\\setup.exe", L"b\\SETUP.EXE", L"noext", L"readme.txt"}},
        {L"*.exee, *.", all},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << std::string(test.list, test.list + wcslen(test.list)));
        key.WriteText(L"Config", L"ExceptExtractExtensions", test.list);
        document.ReleaseCallbacks(); // the list is read when the notifier is made
        TestFolder target;
        options.destination = target.Path();
        window.messages.clear();
        ASSERT_EQ(Run({Fixture(L"exclude.zip")}), KX_S_JOB_STARTED);
        EXPECT_EQ(FilesBelow(target.Path()), test.written);
        // The message about excluded items comes once per job, and not at all when nothing was
        // left out.
        EXPECT_EQ(window.Messages(WM_KX_EXCLUDED_ITEMS).size(), test.written == all ? 0u : 1u);
    }
    // Nothing is excluded in safe-folder mode.
    key.WriteText(L"Config", L"ExceptExtractExtensions", L"*.exe");
    document.ReleaseCallbacks();
    options.protection = 1;
    TestFolder target;
    options.destination = target.Path();
    window.messages.clear();
    ASSERT_EQ(Run({Fixture(L"exclude.zip")}), KX_S_JOB_STARTED);
    auto written = FilesBelow(target / (LoadKestrixString(IDS_KX_SAFE_FOLDER_PREFIX) + L"exclude"));
    // A safe folder may hold a desktop.ini of its own, which is no entry of the archive and would
    // spoil the comparison.
    written.erase(std::remove(written.begin(), written.end(), L"desktop.ini"), written.end());
    EXPECT_EQ(written, all);
    EXPECT_TRUE(window.Messages(WM_KX_EXCLUDED_ITEMS).empty());
}

// The same archive is extracted twice to one destination. The second run may not write into the
// first folder, so it takes the name with " (2)".
TEST_F(ExtractJob, ProtectionMakesNumberedSafeFolders)
{
    options.protection = 1;
    const std::wstring prefix = LoadKestrixString(IDS_KX_SAFE_FOLDER_PREFIX);
    ASSERT_EQ(prefix, L"[Safe Folder]");
    ASSERT_EQ(Run({Fixture(L"report.zip")}), KX_S_JOB_STARTED);
    ASSERT_EQ(Run({Fixture(L"report.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(ReadAll(out / L"[Safe Folder]report\\report.txt"), "report\n");
    EXPECT_EQ(ReadAll(out / L"[Safe Folder]report (2)\\report.txt"), "report\n");
    // The denying entry needs a volume that keeps access lists, so on others these checks are
    // replaced by a note. An entry that cannot be read back is reported in the output but is no
    // failure.
    if (VolumeSupportsAcls(out.Path())) {
        // The folder is dressed as a safe folder only once its entry was set.
        EXPECT_TRUE(Exists(out / L"[Safe Folder]report\\desktop.ini"));
        EXPECT_TRUE(Exists(out / L"[Safe Folder]report (2)\\desktop.ini"));
        if (!IsExecuteDeniedFolder(out / L"[Safe Folder]report"))
            std::cout << "[ INFO ] the denying entry was accepted but is not read back on this system\n";
    } else {
        std::cout << "[ INFO ] this volume keeps no access lists: no denying entry to check\n";
    }
}

TEST_F(ExtractJob, ASafeFolderThatCannotBeMadeFailsTheArchive)
{
    options.protection = 1;
    // A file stands where the destination folder is named, so no folder can be made below it. The
    // archive has to fail as a whole, with nothing written elsewhere.
    WriteAll(out / L"blocker", "a file where the target folder should be");
    options.destination = out / L"blocker";
    ASSERT_EQ(Run({Fixture(L"report.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(window.ArchiveStates(), std::vector<WPARAM>{kStateFailed});
    EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::wstring>{L"blocker"});
}

TEST_F(ExtractJob, SuspiciousItemRepliesGoOnSkipOrHandOver)
{
    // Turns on the warning for double extensions, which report.pdf.exe then sets off once per job.
    key.WriteDword(L"Config", L"SuspicionWarningDoubleExt", 1);
    struct Case {
        LRESULT reply;
        std::vector<WPARAM> states;
        bool extracted;
    };
    for (const Case& test : {Case{6, {kStateAllExtracted}, true}, Case{7, {kStateSkipped}, false}}) {
        TestFolder target;
        options.destination = target.Path();
        window.suspicionReply = test.reply;
        window.messages.clear();
        ASSERT_EQ(Run({Fixture(L"report.pdf.exe.zip")}), KX_S_JOB_STARTED);
        EXPECT_EQ(window.Messages(WM_KX_SUSPICIOUS_ITEM).size(), 1u);
        EXPECT_EQ(window.ArchiveStates(), test.states);
        EXPECT_EQ(Exists(target / L"report.pdf.exe"), test.extracted);
    }
    // A safe folder asked for in the inner .tar: its .tar goes, the list starts with the .tar.gz.
    window.suspicionReply = kSuspicionReplySafeFolder;
    window.messages.clear();
    // The first archive is done when the question comes, so the list handed over holds only the
    // second and the third.
    ASSERT_EQ(Run({Fixture(L"first.zip"), Fixture(L"susp.tar.gz"), Fixture(L"third.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(handOver, (std::vector<std::wstring>{Fixture(L"susp.tar.gz"), Fixture(L"third.zip")}));
    EXPECT_EQ(handOverOptions.protection, 1);
    EXPECT_EQ(CExtractJobManager::GetInstance().GetOptions().protection, 1);
    EXPECT_TRUE(FilesBelow(GetProcessTempFolder()).empty());
    // One state belongs to first.zip and one to the outer .gz stage of susp.tar.gz. The inner .tar
    // has none, because the job ended at its question, and third.zip was left to the hand-over.
    EXPECT_EQ(window.ArchiveStates(), (std::vector<WPARAM>{kStateAllExtracted, kStateAllExtracted}));
    EXPECT_FALSE(Exists(out / L"third.txt"));
}

TEST_F(ExtractJob, JobReportsRecognisedArchivesAndStopsAfterACancel)
{
    ASSERT_EQ(Run({Fixture(L"first.zip"), Fixture(L"junk.bin"), Fixture(L"third.zip")}), KX_S_JOB_STARTED);
    const auto counts = window.Messages(WM_KX_ARCHIVE_COUNT);
    ASSERT_EQ(counts.size(), 1u);
    // Three files were given, but junk.bin is no archive and does not count.
    EXPECT_EQ(counts[0].wParam, 2u);
    EXPECT_EQ(FilesBelow(out.Path()), (std::vector<std::wstring>{L"first.txt", L"third.txt"}));
    EXPECT_EQ(CExtractJobManager::GetInstance().GetUnreachedArchiveCount(), 0u);

    // The window cancels while the second archive begins: the third is never reached.
    window.messages.clear();
    // Archive indexes start at 0, so this cancels at the second. The callback runs on the window
    // thread before the message is recorded, and the second archive still reports its own
    // cancelled state.
    window.onMessage = [this](UINT id, WPARAM wParam) {
        if (id == WM_KX_BEGIN_ARCHIVE && wParam == 1)
            ::SetEvent(window.cancelEvent);
    };
    TestFolder target;
    options.destination = target.Path();
    ASSERT_EQ(Run({Fixture(L"first.zip"), Fixture(L"wide.zip"), Fixture(L"third.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(window.Messages(WM_KX_BEGIN_ARCHIVE).size(), 2u);
    EXPECT_EQ(window.ArchiveStates(), (std::vector<WPARAM>{kStateAllExtracted, kStateCancelled}));
    EXPECT_FALSE(Exists(target / L"third.txt"));
    // Only the third archive counts as unreached; the second had begun.
    EXPECT_EQ(CExtractJobManager::GetInstance().GetUnreachedArchiveCount(), 1u);
}

// Works on copies because the job deletes its sources. The archive with the checksum error stays,
// so nothing is lost that was not extracted.
TEST_F(ExtractJob, DeleteArchiveKeepsAnArchiveWithAFailedEntry)
{
    const std::wstring good = out / L"good.zip";
    const std::wstring bad = out / L"bad.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"first.zip").c_str(), good.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(Fixture(L"crc.zip").c_str(), bad.c_str(), FALSE));
    options.deleteArchive = 1;
    options.destination = out / L"target";
    ASSERT_EQ(Run({good, bad}), KX_S_JOB_STARTED);
    EXPECT_FALSE(Exists(good));
    EXPECT_TRUE(Exists(bad));
}

TEST_F(ExtractJob, LastProgressReportOfAnArchiveCarriesItsFullCount)
{
    // A job that ends in failures comes first, so that anything it left in the progress figures
    // would show in the totals of the second.
    ASSERT_EQ(Run({Fixture(L"aes.zip")}), KX_S_JOB_STARTED); // no password: both entries fail
    window.passwords = {L"secret"};
    document.ReleaseCallbacks();
    window.progress.clear();
    ASSERT_EQ(Run({Fixture(L"wide.zip")}), KX_S_JOB_STARTED);
    ASSERT_FALSE(window.progress.empty());
    EXPECT_EQ(window.progress.back().completed, 28u); // 0 + 1 + ... + 7 bytes
    EXPECT_EQ(window.progress.back().total, 28u);
}

// ---- The document ----

class ExtractDocument : public ExtractJob {};

// The document is given the whole request before it opens the first file. The question names the
// unknown file, and after Yes the document opens the next one it recognises, three.zip with its
// three entries.
TEST_F(ExtractDocument, UnknownFilesAreLeftOutOnYes)
{
    document.SetRequestFiles({Fixture(L"note.txt"), Fixture(L"three.zip")});
    {
        HRESULT code = S_OK;
        const CFormatInfo* found = FindArchiveFormat(Fixture(L"note.txt").c_str(), nullptr, &code);
        // Makes sure that the text file really is unknown before the test relies on it. The
        // message reads found only when the assertion has failed, and found is not null then.
        ASSERT_EQ(found, nullptr) << std::string(found->name.begin(), found->name.end());
    }
    ASSERT_TRUE(document.OnOpenDocument(Fixture(L"note.txt").c_str()));
    ASSERT_EQ(document.shown.size(), 1u);
    EXPECT_NE(document.shown[0].find(Fixture(L"note.txt")), std::wstring::npos);
    ASSERT_NE(document.GetArchiveFormat(), nullptr);
    EXPECT_EQ(document.GetItemCount(), 3u);
    ASSERT_EQ(Run({Fixture(L"note.txt"), Fixture(L"three.zip")}), KX_S_JOB_STARTED);
    EXPECT_EQ(FilesBelow(out.Path()), (std::vector<std::wstring>{L"e1.txt", L"e2.txt", L"e3.txt"}));

    // With no archive in the request there is nothing to ask: opening fails and one error text is
    // shown.
    CTestDoc none;
    none.SetCallbackWindow(window.Handle());
    none.SetRequestFiles({Fixture(L"note.txt"), Fixture(L"other.txt")});
    EXPECT_FALSE(none.OnOpenDocument(Fixture(L"note.txt").c_str()));
    EXPECT_EQ(none.GetOpenResult(), KX_E_UNKNOWN_FORMAT);
    EXPECT_EQ(none.shown, std::vector<std::wstring>{L"The compression format is unknown."});
}

// An archive whose password prompt was cancelled while the request was
// looked up is no file of an unknown format: the question names only the
// text file, and the job shows the archive as not extracted.
TEST_F(ExtractDocument, AnArchiveWhosePasswordWasCancelledIsNotCalledUnknown)
{
    document.GetItemInfo(); // the password prompt goes through the window
    window.cancelJobOnPasswordCancel = true;
    const std::vector<std::wstring> request = {Fixture(L"headers.7z"), Fixture(L"note.txt"), Fixture(L"three.zip")};
    document.SetRequestFiles(request);
    ASSERT_TRUE(document.OnOpenDocument(request.front().c_str()));
    ASSERT_EQ(document.shown.size(), 1u);
    EXPECT_NE(document.shown[0].find(Fixture(L"note.txt")), std::wstring::npos) << testing::PrintToString(document.shown[0]);
    EXPECT_EQ(document.shown[0].find(Fixture(L"headers.7z")), std::wstring::npos) << testing::PrintToString(document.shown[0]);
    EXPECT_EQ(window.Messages(WM_KX_ASK_PASSWORD).size(), 1u);
    ::ResetEvent(window.cancelEvent);

    ASSERT_EQ(Run(request), KX_S_JOB_STARTED);
    // Two states for three files: headers.7z still counts as an archive and is shown as failed,
    // while note.txt was left out of the job.
    EXPECT_EQ(window.ArchiveStates(), (std::vector<WPARAM>{kStateFailed, kStateAllExtracted}));
    EXPECT_EQ(FilesBelow(out.Path()), (std::vector<std::wstring>{L"e1.txt", L"e2.txt", L"e3.txt"}));
    // Asked once, while the request was looked up.
    EXPECT_EQ(window.Messages(WM_KX_ASK_PASSWORD).size(), 1u);
}

// With the setting at 6, a solid archive gets one thread, wide.zip with its eight entries gets all
// six, and three.zip gets three, as there are no more entries to share out.
TEST_F(ExtractDocument, ThreadCountFollowsSolidityEntriesAndSetting)
{
    key.WriteDword(L"Kestrix\\Settings", L"Threads", 6);
    struct Case {
        const wchar_t* archive;
        unsigned threads;
    };
    for (const Case& test : {Case{L"solid.7z", 1}, Case{L"wide.zip", 6}, Case{L"three.zip", 3}}) {
        CTestDoc doc;
        doc.SetCallbackWindow(window.Handle());
        ASSERT_TRUE(doc.OnOpenDocument(Fixture(test.archive).c_str()));
        IProgressDoc* progress = nullptr;
        ASSERT_EQ(doc.QueryDocInterface(IID_IProgressDoc, reinterpret_cast<void**>(&progress)), S_OK);
        EXPECT_EQ(progress->GetThreadCount(), test.threads);
    }
}

TEST_F(ExtractDocument, InterfacesShowCommandAndCallbacks)
{
    // Starts as a pointer that is not null, so the test can see that a refused query clears it.
    void* facet = reinterpret_cast<void*>(1);
    EXPECT_EQ(document.QueryDocInterface(IID_IUnknown, &facet), E_NOINTERFACE);
    EXPECT_EQ(facet, nullptr);
    IArchiveDoc* archiveDoc = nullptr;
    ASSERT_EQ(document.QueryDocInterface(IID_IArchiveDoc, reinterpret_cast<void**>(&archiveDoc)), S_OK);
    IFrameVisibilityDoc* visibility = nullptr;
    ASSERT_EQ(archiveDoc->QueryInterface(IID_IFrameVisibilityDoc, reinterpret_cast<void**>(&visibility)), S_OK);

    key.WriteDword(L"Kestrix\\Settings", L"ProgressPoolModel", 7);
    EXPECT_EQ(visibility->GetShowCommand(0), SW_SHOW);
    // The stored 7 is outside the values in use and has been rewritten as 1. The default of 99
    // would show up if the value were missing.
    EXPECT_EQ(GetProfileNumber(L"Settings", L"ProgressPoolModel", 99), 1u);
    key.WriteDword(L"Kestrix\\Settings", L"ProgressPoolModel", 0);
    EXPECT_EQ(visibility->GetShowCommand(0), SW_HIDE);

    CExtractCallbackSet set;
    ASSERT_TRUE(LoadCallbackSetFromDocument(&document, set));
    EXPECT_TRUE(set.targetInfo && set.archiveInfo && set.progress && set.passwords && set.itemInfo && set.itemText &&
                set.results);
    // The same notifier behind every facet until it is released.
    IUnknown* a = nullptr;
    // COM requires an object to return the same IUnknown pointer through each of its interfaces,
    // so equal pointers prove that one object stands behind both facets.
    IUnknown* b = nullptr;
    set.targetInfo->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    set.results->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
}

// ---- Progress accounting ----

// A report of 10 waits at the shut gate until `open` opens it, then counts.
void ExpectAWaitAtTheGate(IExtractProgress* progress, const std::function<void()>& open)
{
    // The event is set after the report returns, so a timeout of 300 milliseconds shows that the
    // worker is still waiting. If it got through too early the check fails, but the gate is opened
    // all the same and the join cannot hang.
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HRESULT answer = E_FAIL;
    std::thread worker([&] {
        answer = progress->AddCompleted(10);
        ::SetEvent(done);
    });
    EXPECT_EQ(::WaitForSingleObject(done, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    open();
    worker.join();
    ::CloseHandle(done);
    EXPECT_EQ(answer, S_OK);
}

// Totals are kept per thread and added up. The second, smaller total of this thread does not lower
// its 100, while the 20 of another thread raises the sum to 120. After a reset 50 counts in full,
// as nothing of the 100 remains.
TEST_F(ExtractJob, ProgressTotalsGateAndCancel)
{
    IExtractProgress* progress = document.GetExtractProgress();
    progress->SetTotal(100);
    progress->SetTotal(50);
    EXPECT_EQ(progress->GetTotal(), 100u);
    std::thread([progress] { progress->SetTotal(20); }).join();
    EXPECT_EQ(progress->GetTotal(), 120u);
    progress->ResetProgress();
    progress->SetTotal(50);
    EXPECT_EQ(progress->GetTotal(), 50u);

    ::ResetEvent(window.runGate);
    ExpectAWaitAtTheGate(progress, [&] { ::SetEvent(window.runGate); });
    EXPECT_EQ(progress->GetCompleted(), 10u);

    ::SetEvent(window.cancelEvent);
    // A set cancel event makes the next report fail, which is how a worker learns that it should
    // stop.
    EXPECT_EQ(progress->AddCompleted(1), KX_E_CANCELLED);
    ::ResetEvent(window.cancelEvent);
}

// ---- Browse-mode objects ----

class FakeItem : public TUnknown<IFileItem> {
public:
    explicit FakeItem(std::wstring path) : path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE GetPath(BSTR* path) override
    {
        *path = ::SysAllocString(path_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPackSize(std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMTime(FILETIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttrib(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDir(bool*) override { return E_NOTIMPL; }

private:
    std::wstring path_;
};

// Asks for the path of one entry and returns it as a string, empty when there is none. The result
// code is passed on only if the caller wants it. The BSTR is freed here.
std::wstring NewPath(IGetItemInfo* info, const wchar_t* itemPath, HRESULT* result = nullptr)
{
    auto item = MakeObject<FakeItem>(itemPath);
    BSTR text = nullptr;
    const HRESULT answer = info->GetNewFilePath(item.Get(), &text);
    if (result)
        *result = answer;
    std::wstring path = text ? text : L"";
    ::SysFreeString(text);
    return path;
}

// A window that keeps the flags: they are what the workers read, set with
// the events the way the window sets them, and the events are waited on only
// while a flag is up.
TEST(CallbackNotifierSignals, FlagsPauseAndCancelWithTheEventsBehindThem)
{
    CScriptedWindow window;
    KestrixJobSignals signals;
    // Set before the notifier is made, so it is there whenever the notifier asks for it. The
    // notifier is declared after the signals and is therefore released before them.
    window.signals = &signals;
    auto notifier = MakeObject<CCallbackNotifier>(window.Handle());
    EXPECT_EQ(notifier->AddCompleted(1), S_OK);

    // Paused: the worker waits at the gate until it opens.
    signals.paused = true;
    ::ResetEvent(window.runGate);
    // The gate opens before the flag goes down. A worker already waiting is woken by the event;
    // one arriving later does not wait, whichever of the two it sees first.
    ExpectAWaitAtTheGate(notifier.Get(), [&] {
        ::SetEvent(window.runGate);
        signals.paused = false;
    });
    // 1 from the first report and 10 from the one that waited.
    EXPECT_EQ(notifier->GetCompleted(), 11u);

    // Cancelled: every operation that tests for a cancel sees it.
    signals.cancelled = true;
    ::SetEvent(window.cancelEvent);
    EXPECT_EQ(notifier->AddCompleted(1), KX_E_CANCELLED);
    EXPECT_EQ(notifier->SetItemText(L"a.txt"), KX_E_CANCELLED);
    HRESULT pathResult = S_OK;
    NewPath(notifier.Get(), L"a.txt", &pathResult);
    EXPECT_EQ(pathResult, KX_E_CANCELLED);

    // Flags down: the job runs however the events stand, without asking them.
    signals.cancelled = false;
    // The cancel event is still set at this point, so success shows that only the flag was
    // consulted.
    EXPECT_EQ(notifier->AddCompleted(1), S_OK);
    EXPECT_EQ(notifier->SetItemText(L"a.txt"), S_OK);
    ::ResetEvent(window.cancelEvent);
}

// A file in the way while another worker writes "x (2).txt" under a partial
// name: the question offers, and the rename takes, "x (3).txt", never the
// name the other worker holds.
TEST(CallbackNotifierConflict, RenameOffersAndTakesANameNoOtherItemHolds)
{
    TestFolder folder;
    WriteAll(folder / L"x.txt", "the user's");
    CScriptedWindow window;
    window.overwritePolicy = kConflictRename;
    auto notifier = MakeObject<CCallbackNotifier>(window.Handle());
    // The notifier needs its target and its archive before it can build paths, so these three
    // calls come first, in the order a job makes them.
    ASSERT_EQ(notifier->SetTarget(FALSE, FALSE, folder.Path().c_str()), S_OK);
    ASSERT_EQ(notifier->BeginArchive(0, (folder / L"a.zip").c_str()), S_OK);
    ASSERT_EQ(notifier->PrepareArchive(nullptr), S_OK);
    // No file named "x (2).txt" is ever written, so the name is taken only in the notifier's own
    // memory. A search of the disk alone would offer it again.
    std::thread other([&] { EXPECT_EQ(NewPath(notifier.Get(), L"x (2).txt"), folder / L"x (2).txt"); });
    other.join();
    EXPECT_EQ(NewPath(notifier.Get(), L"x.txt"), folder / L"x (3).txt");
    const auto questions = window.Messages(WM_KX_ASK_OVERWRITE);
    ASSERT_EQ(questions.size(), 1u);
    // The scripted window records the offered rename number as wParam, so this checks the
    // question, while the line above checked the path.
    EXPECT_EQ(questions[0].wParam, 3u);
}

// The object returns relative paths and looks for existing files in the current directory, so the
// test moves there and goes back at the end. Each file written pushes the next answer one number
// further.
TEST(BrowseCallbacks, NewFilePathIsUniqueAndPlainRelative)
{
    TestFolder folder;
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.Path().c_str()));
    auto info = MakeObject<CGetNewFilePath>();
    EXPECT_EQ(NewPath(info.Get(), L"a.txt"), L"a.txt");
    WriteAll(folder / L"a.txt", "x");
    EXPECT_EQ(NewPath(info.Get(), L"a.txt"), L"a (2).txt");
    WriteAll(folder / L"a (2).txt", "x");
    EXPECT_EQ(NewPath(info.Get(), L"a.txt"), L"a (3).txt");
    const std::pair<const wchar_t*, const wchar_t*> hostile[] = {
        {L"..\\x\\ y.txt", L"__\\x\\y.txt"}, {L"C:\\w.txt", L"C_\\w.txt"}, {L"\\\\srv\\share\\u.txt", L"srv\\share\\u.txt"},
        {L"/abs.txt", L"abs.txt"}, {L"a/b.txt", L"a\\b.txt"},
    };
    for (const auto& [input, expected] : hostile)
        EXPECT_EQ(NewPath(info.Get(), input), expected) << std::wstring(input).size();
    HRESULT result = S_OK;
    const std::wstring parent = NewPath(info.Get(), L"..\\..", &result);
    // Either outcome is accepted for a name made only of parent folders: a failure, or a path
    // without "..".
    EXPECT_TRUE(FAILED(result) || parent.find(L"..") == std::wstring::npos) << parent.size();
    ::SetCurrentDirectoryW(previous);
}

// Answers the password prompt from a list and counts the questions. An empty optional or an empty
// list is a cancel, reported by returning false with the password left as it was.
class ScriptedPassword : public CGlobalGetTextPassword {
public:
    std::deque<std::optional<std::wstring>> answers;
    int asked = 0;

protected:
    bool AskPassword(const wchar_t*, std::wstring& password) override
    {
        ++asked;
        auto answer = answers.empty() ? std::nullopt : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (!answer)
            return false;
        password = *answer;
        return true;
    }
};

// A cancel is remembered: the second request fails without asking, so asked stays at 1.
// SetPasswordWrong clears that memory, and the next request draws "pw". The last call reuses it,
// so the count ends at 2.
TEST(BrowseCallbacks, CancelledPasswordFailsUntilMarkedWrong)
{
    auto source = MakeObject<ScriptedPassword>();
    source->answers = {std::nullopt, std::wstring(L"pw")};
    BSTR text = nullptr;
    EXPECT_EQ(source->CryptoGetTextPasswordOfItem(L"a", &text), KX_E_CANCELLED);
    EXPECT_EQ(source->CryptoGetTextPasswordOfItem(L"b", &text), KX_E_CANCELLED);
    EXPECT_EQ(source->asked, 1);
    source->SetPasswordWrong();
    ASSERT_EQ(source->CryptoGetTextPasswordOfItem(L"c", &text), S_OK);
    EXPECT_STREQ(text, L"pw");
    ::SysFreeString(text);
    ASSERT_EQ(source->CryptoGetTextPassword(&text), S_OK);
    ::SysFreeString(text);
    EXPECT_EQ(source->asked, 2);
}

TEST(BrowseCallbacks, ShellProgressAddsThreadTotals)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner block releases the progress object before CoUninitialize, since a COM object
        // must not be used after its apartment has closed.
        auto progress = MakeObject<CCOMExtractProgress>();
        std::thread first([&] { progress->SetTotal(100); });
        std::thread second([&] { progress->SetTotal(100); });
        first.join();
        second.join();
        EXPECT_EQ(progress->GetTotal(), 200u);
        // Reports succeed whether or not the shell offers the dialog.
        EXPECT_EQ(progress->AddCompleted(50), S_OK);
        EXPECT_EQ(progress->GetCompleted(), 50u);
        EXPECT_EQ(progress->SetItemText(L"a\\b.txt"), S_OK);
        progress->ResetProgress();
        EXPECT_EQ(progress->GetTotal(), 0u);
        if (!progress->HasDialog()) {
            std::cout << "[ INFO ] the shell offers no progress dialog here\n";
        } else {
            // The dialog runs on a thread of the shell's; its Cancel button fails the next report.
            const std::wstring title = LoadKestrixString(IDS_KX_EXTRACTING);
            HWND dialog = nullptr;
            // The dialog appears some time after the object is made, so it is searched for by
            // title every 25 milliseconds, up to 200 times or about five seconds.
            for (int attempt = 0; attempt < 200 && !dialog; ++attempt) {
                dialog = ::FindWindowW(nullptr, title.c_str());
                if (!dialog)
                    ::Sleep(25);
            }
            ASSERT_NE(dialog, nullptr);
            HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
            ASSERT_NE(cancel, nullptr);
            ::SendMessageW(cancel, BM_CLICK, 0, 0);
            HRESULT answer = S_OK;
            // The click reaches the object only when the shell passes it on, so reports are
            // repeated until one fails, with the same limit of about five seconds.
            for (int attempt = 0; attempt < 200 && answer == S_OK; ++attempt) {
                answer = progress->AddCompleted(1);
                if (answer == S_OK)
                    ::Sleep(25);
            }
            EXPECT_EQ(answer, KX_E_CANCELLED);
        }
    }
    ::CoUninitialize();
}

// Lists may be separated by semicolons or bars, with spaces around the patterns. Only the last
// extension of the file name counts, so "x.exe.txt" and "dir.exe\noext" are not excluded by
// "*.exe". For single-stream archives the last extension is dropped, and the short forms .tgz,
// .tbz and .txz become .tar.
TEST(CallbackNotifierText, ExclusionPatternsAndPayloadNames)
{
    EXPECT_TRUE(IsExcludedExtension(L"*.exe;*.scr", L"a\\setup.EXE"));
    EXPECT_TRUE(IsExcludedExtension(L" *.SCR | *.exe ", L"x.scr"));
    EXPECT_FALSE(IsExcludedExtension(L"*.exe", L"x.ex"));
    EXPECT_FALSE(IsExcludedExtension(L"*.exe", L"x.exe.txt"));
    EXPECT_FALSE(IsExcludedExtension(L"*.exex", L"x.exe"));
    EXPECT_FALSE(IsExcludedExtension(L"*.;*.*", L"noext"));
    EXPECT_FALSE(IsExcludedExtension(L"*.exe", L"dir.exe\\noext"));
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\a.tar.gz"), L"a.tar");
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\a.TGZ"), L"a.tar");
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\b.tbz"), L"b.tar");
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\a.gz"), L"a");
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\c.txz"), L"c.tar");
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\c.tar.xz"), L"c.tar");
    EXPECT_EQ(MakeSingleStreamItemName(L"C:\\a\\d.xz"), L"d");
}

// Runs before the first test and after the last. The temporary root has to be made here because
// TestFolder creates only the level below it, and the variables have to be set before the
// process's temporary folder is first asked for.
class JobEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Intermediate files go below the build folder, not the user's temporary folder.
        ::CreateDirectoryW(kTempRoot.c_str(), nullptr);
        ::SetEnvironmentVariableW(L"TMP", kTempRoot.c_str());
        ::SetEnvironmentVariableW(L"TEMP", kTempRoot.c_str());
    }
    void TearDown() override { DeleteProcessTempFolder(); }
};

// The initializer registers the environment before main starts the tests, and the pointer exists
// only to make that happen. googletest owns the object and deletes it, so nothing here may do so.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JobEnvironment);

} // namespace
