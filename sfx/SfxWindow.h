// The self-extractor's window: the folder to extract to with a Browse
// button, Extract and Cancel, the current file and a progress bar; the
// password and replace prompts it shows while the extraction runs on a
// thread of its own; and the run of the whole program.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "formats/SfxInfoBlock.h"
#include "sfx/SfxExtraction.h"

namespace Sfx {

// Exit codes of the program.
enum SfxExitCode : int {
    kExitExtracted = 0,
    kExitFailed = 1,
    kExitCancelled = 2,
    kExitWrongPassword = 3,
    kExitTaskNotStarted = 4,
};

class SfxWindow : public SfxPrompts {
public:
    SfxWindow(HINSTANCE instance, std::wstring selfPath, const SfxLayout& layout, std::wstring programFolder);
    ~SfxWindow() override;

    // Shows the window until the extraction ended or the user left; the
    // outcome is then known.
    void Show();
    // Null when no extraction ran.
    const SfxExtraction* Extraction() const { return extraction_.get(); }
    SfxOutcome Outcome() const { return outcome_; }
    bool Started() const { return extraction_ != nullptr; }
    const std::wstring& Folder() const { return folder_; }

    // SfxPrompts, from the extraction's thread.
    bool AskPassword(const std::wstring& item, bool wrongBefore, std::wstring& password) override;
    Overwrite AskOverwrite(const std::wstring& path) override;
    void ShowItem(const std::wstring& item) override;
    void ShowProgress(std::uint64_t done, std::uint64_t total) override;
    bool Cancelled() override { return cancelled_; }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit();
    void OnExtract();
    void OnBrowse();
    void OnCancel();
    void OnFinished();
    void Refresh();

    HINSTANCE instance_;
    std::wstring selfPath_;
    SfxLayout layout_;
    std::wstring programFolder_;
    std::wstring folder_;
    HWND window_ = nullptr;
    std::unique_ptr<SfxExtraction> extraction_;
    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> refreshPosted_{false};
    std::atomic<std::uint32_t> position_{0};
    std::mutex itemLock_;
    std::wstring item_;
    SfxOutcome outcome_ = SfxOutcome::Cancelled;
};

// The whole program: reads its own layout, shows the window, then runs the
// task its author named. Answers the exit code.
int RunSelfExtractor(HINSTANCE instance);

// A text of the program's string tables; empty when none holds it.
std::wstring LoadText(HINSTANCE instance, UINT id);

} // namespace Sfx
