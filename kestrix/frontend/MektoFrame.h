#pragma once
// The extraction window. It answers every message of the job's callback
// notifier: it owns the run gate (signalled while the job may run) and the
// cancel event, asks the password and overwrite questions, shows the current
// archive, item and progress on its progress page, counts the results of
// items and archives, and turns into the result page once the job is over.
// The title bar's Close stays disabled until then.
#include "compat/afx/Afx.h"

#include <cstdint>
#include <string>
#include <vector>

class CMektoFrame : public CWnd {
public:
    CMektoFrame();
    ~CMektoFrame() override;

    // Creates the hidden window with its progress page.
    BOOL CreateFrame();

    // The job is over: shows the result page; the window closes by itself when
    // `showResult` is 0.
    void ShowJobResult(int showResult);

    HANDLE GetRunGate() const { return runGate_; }
    HANDLE GetCancelEvent() const { return cancelEvent_; }
    bool IsPaused() const { return paused_; }
    bool IsFinished() const { return finished_; }

    // Results so far: items that came out, and failures (items or whole archives).
    std::uint32_t GetSucceededCount() const { return succeeded_; }
    std::uint32_t GetFailedCount() const { return static_cast<std::uint32_t>(failures_.size()); }
    const std::wstring& GetOutputFolder() const { return outputFolder_; }

    // The title for a percentage and the current archive: "NN% a.zip(1/3)- Mekto".
    static std::wstring MakeTitle(int percent, const std::wstring& archivePath, std::uint32_t index,
                                  std::uint32_t count, const std::wstring& product);
    // Percent of `completed` in `total`; 0 for a zero total, never above 100.
    static int ComputePercent(std::uint64_t completed, std::uint64_t total);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    enum : UINT {
        kArchiveText = 1001,
        kItemText,
        kProgressBar,
        kPercentText,
        kPauseButton,
        kCancelButton,
        kResultText,
        kResultList,
        kCloseButton,
    };

    void LayOut();
    void UpdateTitle();
    void OnPause();
    void OnCancel();
    LRESULT OnAskPassword(WPARAM wParam, LPARAM lParam);
    LRESULT OnAskOverwrite(LPARAM lParam);
    void OnItemResult(LPARAM lParam);
    void OnArchiveResult(WPARAM state);
    HWND Item(UINT id) const { return ::GetDlgItem(m_hWnd, static_cast<int>(id)); }
    int Scale(int value) const;

    HANDLE runGate_ = nullptr;
    HANDLE cancelEvent_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    bool paused_ = false;
    bool finished_ = false;
    std::wstring product_;
    std::wstring targetFolder_;
    std::wstring outputFolder_;
    std::wstring archivePath_;
    std::uint32_t archiveIndex_ = 0;
    std::uint32_t archiveCount_ = 0;
    std::uint32_t archiveFailedItems_ = 0;
    std::uint64_t completed_ = 0;
    std::uint64_t total_ = 0;
    int percent_ = 0;
    int renameNumber_ = 2;
    std::uint32_t succeeded_ = 0;
    std::vector<std::wstring> failures_;
    std::vector<std::wstring> successes_;
};
