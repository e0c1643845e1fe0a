#pragma once
// The form view of the extraction window. It fills the frame with a picture
// band that tells the job's state, a content area holding the progress page
// and, at the end, the result page, the row of buttons (Delete archive, Pause,
// Restart, Open Folder, Cancel/Close) and, when banners are shown, the banner
// area. The frame talks to it only through the messages below, all sent
// synchronously; the view answers the buttons with messages to its parent
// frame.
#include "compat/afx/Afx.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/engine/ExtractInterfaces.h"

// Frame -> view.
// wParam job result (2 all, 3 partial, 4 failed, 5 cancelled); lParam the
// frame's archive list, a const std::vector<std::wstring>*, read during the call.
inline constexpr UINT WM_KX_VIEW_JOB_ENDED = WM_USER + 31;
// wParam progress-bar state: 0 normal, 1 busy (marquee), 2 error, 3 paused.
inline constexpr UINT WM_KX_VIEW_PROGRESS_STATE = WM_USER + 32;
// wParam percent of the whole job.
inline constexpr UINT WM_KX_VIEW_PERCENT = WM_USER + 33;
// lParam a const MektoTimes*, read during the call.
inline constexpr UINT WM_KX_VIEW_TIMES = WM_USER + 34;
// lParam the current item's text, a const wchar_t*.
inline constexpr UINT WM_KX_VIEW_ITEM_TEXT = WM_USER + 35;
// lParam a const NKestrix::_EXTRACT_RESULT_INFO*, read during the call.
inline constexpr UINT WM_KX_VIEW_ITEM_RESULT = WM_USER + 36;
// lParam a MektoArchiveTotals made with new; the view deletes it.
inline constexpr UINT WM_KX_VIEW_ARCHIVE_TOTALS = WM_USER + 37;
// The archives were deleted: the Delete button is disabled.
inline constexpr UINT WM_KX_VIEW_ARCHIVES_DELETED = WM_USER + 38;
// wParam TRUE: rows follow as a batch, the result list is not redrawn until
// the same message comes with FALSE.
inline constexpr UINT WM_KX_VIEW_HOLD_ROWS = WM_USER + 58;

// View -> parent frame (SendMessageW, wParam and lParam 0).
inline constexpr UINT WM_KX_FRAME_DELETE_ARCHIVES = WM_USER + 39;
inline constexpr UINT WM_KX_FRAME_PAUSE = WM_USER + 40;
inline constexpr UINT WM_KX_FRAME_RESUME = WM_USER + 41;
inline constexpr UINT WM_KX_FRAME_OPEN_FOLDER = WM_USER + 42;
inline constexpr UINT WM_KX_FRAME_ASK_CANCEL = WM_USER + 43;  // Cancel while the job runs
inline constexpr UINT WM_KX_FRAME_CLOSE = WM_USER + 44;       // Close on the result page

// Between the view and its child dialogs.
inline constexpr UINT WM_KX_TOP_STATE = WM_USER + 45;        // wParam job or archive state
inline constexpr UINT WM_KX_CONTENT_SHOW_RESULT = WM_USER + 46;
inline constexpr UINT WM_KX_CONTENT_PROGRESS_STATE = WM_USER + 47;
inline constexpr UINT WM_KX_CONTENT_PERCENT = WM_USER + 48;
inline constexpr UINT WM_KX_CONTENT_TIMES = WM_USER + 49;
inline constexpr UINT WM_KX_CONTENT_ITEM_TEXT = WM_USER + 50;
inline constexpr UINT WM_KX_CONTENT_ITEM_RESULT = WM_USER + 51;
inline constexpr UINT WM_KX_CONTENT_ARCHIVE_TOTALS = WM_USER + 52;
inline constexpr UINT WM_KX_CHILD_ENTER = WM_USER + 53;      // a child dialog's Enter
inline constexpr UINT WM_KX_CHILD_ESCAPE = WM_USER + 54;     // a child dialog's Escape
inline constexpr UINT WM_KX_CONTENT_HOLD_ROWS = WM_USER + 59;

// Elapsed time and estimated whole duration of the current archive, in ms.
struct MektoTimes {
    std::uint64_t elapsed;
    std::uint64_t estimate;
};

// Time and bytes of one fully extracted archive.
struct MektoArchiveTotals {
    std::uint64_t duration;
    std::uint64_t bytes;
};

// Kestrix's own base of the dialogs embedded in the window: Enter and Escape
// go up to the parent window instead of ending the dialog, and every control
// gets the dialog font.
class CEmbeddedDialog : public CDialogEx {
    DECLARE_DYNAMIC(CEmbeddedDialog)
public:
    explicit CEmbeddedDialog(UINT templateId, CWnd* parent = nullptr) : CDialogEx(templateId, parent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    // The child dialogs belong to shared pointers, never to their windows.
    void PostNcDestroy() override {}

    DECLARE_MESSAGE_MAP()
};

// The picture band: one of sixteen pictures by banner, protection and state.
class CMektoTopView : public CEmbeddedDialog {
    DECLARE_DYNAMIC(CMektoTopView)
public:
    CMektoTopView(UINT templateId, bool banner, bool protection);

    // The picture id for a state (Kestrix's picture table).
    static UINT PictureForState(bool banner, bool protection, WPARAM state);
    UINT GetPictureId() const { return pictureId_; }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg LRESULT OnSetState(WPARAM state, LPARAM);

    void DrawPicture(HDC dc);

    bool banner_;
    bool protection_;
    RECT drawRect_ {};
    UINT pictureId_ = 0;
    // Loaded by the first paint of its state.
    std::shared_ptr<Gdiplus::Bitmap> picture_;
    bool pictureLoaded_ = false;

    DECLARE_MESSAGE_MAP()
};

// The progress page.
class CMektoProgressContent : public CEmbeddedDialog {
    DECLARE_DYNAMIC(CMektoProgressContent)
public:
    CMektoProgressContent();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CStatic m_totalText;
    CStatic m_timeText;
    CProgressCtrl m_progress;
    CStatic m_currentFile;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    void LayOut(int width);

    bool initialised_ = false;

    DECLARE_MESSAGE_MAP()
};

// The result page: a summary, time and size, and one row per item.
class CMektoEndContent : public CEmbeddedDialog {
    DECLARE_DYNAMIC(CMektoEndContent)
public:
    CMektoEndContent();
    ~CMektoEndContent() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // One row: failures at the top, newest first; successes and skipped
    // items at the end.
    void AddResult(const std::wstring& itemPath, HRESULT result, bool skipped = false);
    // The success row of the item becomes a failure row with `result`.
    void ReplaceSuccess(const std::wstring& itemPath, HRESULT result);
    void AddArchiveTotals(std::uint64_t duration, std::uint64_t bytes);
    // While held, rows are added without the list being redrawn for each.
    void HoldRows(bool hold);
    // Writes the summary and, when every item succeeded, time and size.
    void ShowSummary();
    // The page as text: a line per row ("<result>\t<path>", in the list's
    // order) and the summary line last.
    std::wstring DescribeResult() const;

    std::uint32_t GetItemCount() const { return itemCount_; }
    std::uint32_t GetSuccessCount() const { return successCount_; }
    std::uint32_t GetFailureCount() const { return failureCount_; }
    std::uint32_t GetSkippedCount() const { return skippedCount_; }
    // Archives of the job it stopped before; the summary counts them.
    void SetUnreachedArchives(std::size_t count) { unreachedArchives_ = count; }

    CListCtrl m_list;
    CStatic m_summary;
    CStatic m_timeText;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetInfoTip(NMHDR* header, LRESULT* result);
    void LayOut(int width);
    // Widens the Result column to its longest failure text; the list
    // scrolls sideways when that is wider than the list.
    void FitResultColumn();
    std::wstring SummaryText() const;

    std::uint32_t itemCount_ = 0;
    std::uint32_t successCount_ = 0;
    std::uint32_t failureCount_ = 0;
    std::uint32_t skippedCount_ = 0;
    std::size_t unreachedArchives_ = 0;
    std::uint64_t totalTime_ = 0;
    std::uint64_t totalBytes_ = 0;
    HIMAGELIST images_ = nullptr;
    bool initialised_ = false;

    DECLARE_MESSAGE_MAP()
};

// The content area, holding the two pages.
class CMektoContentView : public CEmbeddedDialog {
    DECLARE_DYNAMIC(CMektoContentView)
public:
    CMektoContentView();

    BOOL OnInitDialog() override;

    CMektoProgressContent* GetProgressPage() const { return progress_.get(); }
    // The result page is made when it is first needed (the job's first row,
    // or its end): making its list costs as much as the rest of the content
    // area, and the job need not wait for it.
    CMektoEndContent* GetResultPage();

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnShowResult(WPARAM, LPARAM);
    afx_msg LRESULT OnProgressState(WPARAM state, LPARAM);
    afx_msg LRESULT OnPercent(WPARAM percent, LPARAM);
    afx_msg LRESULT OnTimes(WPARAM, LPARAM times);
    afx_msg LRESULT OnItemText(WPARAM, LPARAM text);
    afx_msg LRESULT OnItemResult(WPARAM, LPARAM record);
    afx_msg LRESULT OnHoldRows(WPARAM hold, LPARAM);
    afx_msg LRESULT OnArchiveTotals(WPARAM, LPARAM totals);
    afx_msg LRESULT OnChildEscape(WPARAM, LPARAM) { return 0; }

    bool initialised_ = false;
    std::shared_ptr<CMektoProgressContent> progress_;
    std::shared_ptr<CMektoEndContent> result_;

    DECLARE_MESSAGE_MAP()
};

class CMektoView : public CFormView {
    DECLARE_DYNCREATE(CMektoView)
public:
    // The template follows the banner setting read when the view is made,
    // the pictures also the protection mode the application set.
    CMektoView();
    CMektoView(bool banner, bool protection);

    // The request's protection option, for the views made after the call.
    static void SetProtectionMode(bool protection);
    ~CMektoView() override;

    void OnInitialUpdate() override;
    // The Delete button's tip text is supplied on demand.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CMektoTopView* GetTopView() const { return top_.get(); }
    CMektoContentView* GetContentView() const { return content_.get(); }
    bool IsFinished() const { return finished_; }
    bool HasBanner() const { return banner_; }
    HWND GetToolTip() const { return toolTip_; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnJobEnded(WPARAM result, LPARAM archives);
    afx_msg LRESULT OnProgressState(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPercent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTimes(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnItemText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnItemResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHoldRows(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnArchiveTotals(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnArchivesDeleted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChildEscape(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDelete();
    afx_msg void OnPause();
    afx_msg void OnRestart();
    afx_msg void OnOpenFolder();
    afx_msg void OnCancelButton();

    int Scale(int value) const;
    LRESULT Relay(UINT message, WPARAM wParam, LPARAM lParam) const;
    LRESULT SendToFrame(UINT message) const;
    void PlaceButtons();
    void CreateBannerArea();
    void CreateToolTip();

    bool banner_;
    bool protection_;
    int dpi_ = 96;
    bool finished_ = false;
    std::shared_ptr<CMektoTopView> top_;
    std::shared_ptr<CMektoContentView> content_;
    RECT markRect_ {};
    std::shared_ptr<Gdiplus::Bitmap> mark_;
    bool markLoaded_ = false;
    HWND toolTip_ = nullptr;
    std::wstring toolTipText_;

    DECLARE_MESSAGE_MAP()
};

// Whether the end of a fully successful job offers to delete the archives:
// one archive when it is an existing file and not a .tar, several when any
// listed one is an existing file.
bool ShouldOfferArchiveDeletion(const std::vector<std::wstring>& archives);
