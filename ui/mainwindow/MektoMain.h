#pragma once
// The top-level window of the main-window mode, made and kept by the
// main-window controller: a ribbon frame with the status bar, the left
// navigation section, the file list on the right, the comment section below,
// a preview pane that starts hidden and the bottom banner band. The frame
// presents; every command it receives becomes a call of the controller.

#include "compat/afx/Afx.h"
#include "compat/ribbon/Ribbon.h"
#include "ui/mainwindow/BottomSection.h"
#include "ui/mainwindow/LeftSection.h"
#include "ui/mainwindow/MektoView.h"
#include "ui/mainwindow/RightSection.h"
#include "ui/toolkit/DynamicSplitter.h"
#include "ui/toolkit/ImageControls.h"

#include <string>
#include <vector>

class MektoMain : public CXTPFrameWnd {
public:
    MektoMain();
    ~MektoMain() override;

    // The stored placement, or a centred 800 x 630 window when none is stored.
    void RestoreWindowPlacement();
    // Brings the frame to the front even when another process owns the foreground.
    void BringToForeground();
    // Options 1 to 15: which sections show, the list's full-row selection
    // and the changed columns.
    void ApplyViewOptions();
    // Shows or hides the left column (nonzero) or the comment section and
    // stores its option; the frame keeps its size and the panes share it.
    void ShowSection(BOOL left);
    void HideSection(BOOL left);
    // Both status texts computed again and the status bar laid out.
    void UpdateStatusTexts();
    void UpdateMountCaption();

    // An archive was opened (32782).
    void OnArchiveOpened();

    bool HasArchiveEntries() const;
    bool IsMountableImage() const;
    bool IsArchiveMounted() const;
    bool HasUtf8Names() const;
    // 0 without a banner area; the bit of value 2 set with the bottom band.
    int GetBannerLayout() const;
    // 700 x 550, or with the banner band a 728-pixel client and 640; both
    // scaled by the screen's DPI over 96.
    CSize GetMinimumTrackSize() const;

    // The texts of the two status panes.
    std::wstring GetSelectionSummary() const;
    std::wstring GetArchiveSummary() const;
    // The proposed archive path for compressing the paths with the format
    // text (".zip"); drive roots and folders are told apart by the callbacks.
    using PathTest = bool (*)(const std::wstring& path);
    static std::wstring ProposeArchivePath(const std::vector<std::wstring>& paths, const std::wstring& format,
        PathTest isDriveRoot, PathTest isFolder);

    LeftSection& GetLeftSection() { return leftSection_; }
    RightSection& GetRightSection() { return rightSection_; }
    BottomSection& GetBottomSection() { return bottomSection_; }
    MektoView& GetContentView() { return contentView_; }
    CXTPStatusBar& GetStatusBar() { return statusBar_; }
    DynamicSplitter& GetOuterSplitter() { return outerSplitter_; }
    DynamicSplitter& GetMiddleSplitter() { return middleSplitter_; }
    DynamicSplitter& GetLeftColumnSplitter() { return leftColumnSplitter_; }
    CWnd& GetPreviewPane() { return previewPane_; }
    CWnd& GetBannerStatic() { return bannerStatic_; }
    CWnd& GetBannerCloseButton() { return bannerCloseButton_; }
    CXTPRibbonBar* GetRibbonBar() const { return ribbonBar_; }
    CXTPControl* GetMountButton() const { return mountButton_; }

    // While set, the frame keeps the cursor it has (the wait cursor).
    bool IsBusy() const { return busy_; }
    void SetBusy(bool busy) { busy_ = busy; }

    // Called by the creator once the window is made: from then on the frame
    // deletes itself with its window. A frame whose creation failed is left
    // to its creator, whether or not a window was begun.
    void MarkCreated() { created_ = true; }

    // The placement's registry key below HKEY_CURRENT_USER and its value.
    static constexpr const wchar_t* kPlacementKey = L"Software\\Quorbel\\Mekto\\State\\Windows\\Main";
    static constexpr const wchar_t* kClassName = L"MektoClass";

    // The frame's private messages.
    static constexpr UINT kSelectionChangedMessage = WM_APP + 34; // 32802
    static constexpr UINT kShowOptionsMessage = WM_APP + 43;      // 32811
    static constexpr UINT kShowPreviewMessage = WM_APP + 66;      // 32834
    static constexpr UINT kThumbnailWorkBegin = WM_APP + 67;      // 32835
    static constexpr UINT kThumbnailWorkEnd = WM_APP + 68;        // 32836

    // Tests make creation fail at a step through this (0: none).
    static void SetCreateFailureForTesting(int step);

    // ---- Archive and file commands ----
    // The recent archives: the menu's entries and the ribbon's recent-file list.
    static constexpr UINT kFirstRecentCommand = 30500;
    static constexpr UINT kLastRecentCommand = 30508;
    static constexpr UINT kFirstRibbonRecentCommand = 57616;
    static constexpr UINT kLastRibbonRecentCommand = 57631;

    void OnNewArchive();
    void OnAddFiles();
    void OnOpenArchive();
    void OnRecentArchive(UINT id);
    void OnCloseArchive();
    void OnSaveAs();
    void OnSetPassword();
    void OnArchiveComment();
    void OnEntryComment();
    void OnRunSelected();
    void OnRunWith();
    void OnRunTemporary();
    void OnRunSetup();
    void OnMount();
    void OnSplitArchive();
    void OnMergeArchives();
    void OnMakeSelfExtractor();
    void OnVirusCheckArchive();
    void OnVirusCheckSelection();
    void OnTestArchive();
    void OnRestoreArchive();
    void OnFindLocation();
    void OnMailArchive();
    void OnProperties();
    void OnUpdateProgram();
    void OnClearRecent();
    void OnExit();
    void OnPreferences();
    void OnDeleteEntries();
    void OnRenameEntry();
    void OnSelectAll();
    void OnInvertSelection();
    // The refusal to convert a lone bzip stream into another format.
    void ShowConvertNotSupported();
    // Tests hand the new-archive and add commands the files a user would
    // add to their dialog's list at its first showing.
    static void SetNewArchivePathsForTesting(std::vector<std::wstring> paths);

    // ---- end of archive and file commands ----

    // ---- View, help and other commands ----
    static constexpr int kOptionalColumnCount = 11;
    // The list column a sort command (588 to 598) sorts by: its place among
    // the shown columns, the name column being 0; a hidden column's index
    // is the one after every shown column. `shown` holds the eleven
    // optional columns' flags (options 5 to 15).
    static int SortColumnIndex(UINT id, const bool shown[]);
    // The view-style command marked (521, 522 or 523); 0 before the first.
    UINT GetViewStyleMark() const;
    void OnViewStyle(UINT id);
    void OnSortByName();
    void OnSortByColumn(UINT id);
    void OnSortArchiveOrder();
    void OnRefreshView();
    void OnToggleLeftColumn();
    void OnToggleStatusBar();
    void OnToggleCommentSection();
    void OnCodePage(UINT id);
    void OnRecentResults();
    void OnRibbonFold();
    void OnHelpContents();
    void OnReadMe();
    void OnWebPage(UINT id);
    void OnAbout();
    void OnHistory();
    void OnSearchCommand();

    // ---- end of view, help and other commands ----

    // ---- Extract commands ----

    // The extract-to dialog over the open archive: the whole archive, or the
    // selected rows when the dialog's selected-files choice is on.
    void ExtractWithDialog(int selectedCount, int sourceFlag);
    // Into the folder, below a folder named after the archive.
    void ExtractToLocation(const std::wstring& folder);
    void ExtractArchiveFolder();
    void ExtractArchiveNamedFolder();
    void ExtractToDefaultFolder();
    // An extension (with its dot) that the quick extractor takes whole; the
    // list is searched as plain text, so "" and ".t" count too.
    static bool IsFastType(const std::wstring& extension);
    // Whether writing into the folder needs administrator rights. The answer
    // is kept per folder while the same archive stays open, so the idle
    // passes write no probe file again.
    bool NeedsRightsFor(const std::wstring& folder);
    // Wine's processes always have full rights: tests answer for the probe
    // (null goes back to it).
    using ElevationCheck = bool (*)(const wchar_t* folder);
    static void SetElevationCheckForTesting(ElevationCheck check);

    // ---- end of extract commands ----

    // ---- Command states ----

    // Open, rows listed and a whole selection: what an elevated hand-off can
    // carry, the whole archive.
    bool IsElevationSafe();
    // The plug-ins load on a thread of their own at start-up; tests hold the
    // frame in that moment (false goes back to the mediator's flag).
    static void SetPluginsLoadingForTesting(bool loading);

    // ---- end of command states ----

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnUpdateFrameTitle(BOOL) override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    int OnCreateFrame();
    void InitViewStyle();
    BOOL CreatePanes();
    void LayoutStatusBar();
    void ShowStatusTexts();
    void CreateBannerAreas();
    void PositionBannerAreas();
    void OnFirstTimer();
    void OnCloseFrame();
    bool ConfirmCloseArchive();
    void OnDestroyFrame();
    void SaveWindowPlacement();
    void OnEndSession(BOOL ending);
    void GetMinMaxInfo(MINMAXINFO* info);
    void ApplyRibbonStyle();
    void LoadRibbonTheme();
    void OnListSelectionChanged();
    void OnShowOptions(int page);
    void OnCompressFiles(const std::vector<std::wstring>* paths);
    void OnOpenStartupArchive();
    void OnShowPreview(int row);
    void OnCloseBanner();
    void OnInitToolkitPopup(CXTPCommandBar* bar);
    LRESULT OnCreateToolkitControl(XTP_COMMANDBARS_CREATECONTROL* request);

    CXTPStatusBar statusBar_;
    MektoSplitterWnd outerSplitter_ {FALSE};
    MektoSplitterWnd middleSplitter_ {TRUE};
    MektoSplitterWnd leftColumnSplitter_ {FALSE};
    LeftSection leftSection_;
    ImageCtrl previewPane_ {TRUE, TRUE};
    RightSection rightSection_;
    BottomSection bottomSection_;
    MektoView contentView_;
    CStatic bannerStatic_;
    std::wstring selectionSummary_;
    std::wstring archiveSummary_;
    MektoImageButton bannerCloseButton_;
    CXTPRibbonBar* ribbonBar_ = nullptr;
    CXTPControl* mountButton_ = nullptr;
    WINDOWPLACEMENT placement_ {};
    bool busy_ = false;
    bool iconView_ = false;
    bool simpleListView_ = false;
    bool detailView_ = false;
    bool created_ = false;
    bool watcherStarted_ = false;

    // ---- Archive and file command members ----

    // ---- end of archive and file command members ----

    // ---- View, help and other command members ----

    // ---- end of view, help and other command members ----

    // ---- Extract command members ----

    void OnExtractDialogCommand();
    void OnExtractDialogFromList();
    void OnExtractDesktop();
    void OnExtractDownloads();
    void OnExtractSourceFolder();
    void OnExtractSafeFolder();
    // The whole open archive handed to Kestrix with the destination (none
    // when empty) and the option pair; a failure is shown with the system's
    // text and leaves no request behind.
    void HandToQuickExtractor(const std::wstring& destination, const wchar_t* option, const wchar_t* value);
    // The whole open archive handed to a new elevated instance that extracts
    // it into the target; refused elevation ends quietly, any other failure
    // is shown and leaves no request behind.
    void HandToElevatedInstance(const std::wstring& target);
    void ShowHandOffError(DWORD error);
    // Whole selection: nothing or every row selected (".." not counted).
    bool IsWholeSelection();
    bool HasListFocus();
    std::vector<int> SelectedRows();

    std::wstring elevationArchive_;
    std::vector<std::pair<std::wstring, bool>> elevationAnswers_;

    // ---- end of extract command members ----

    // ---- Command state members ----

    void OnUpdateAlways(CCmdUI* state);
    void OnUpdateUnchanged(CCmdUI* state);
    void OnUpdateNeedsPlugins(CCmdUI* state);
    void OnUpdateRecent(CCmdUI* state);
    void OnUpdateNeedsOpen(CCmdUI* state);
    void OnUpdateNeedsEntries(CCmdUI* state);
    void OnUpdateExtractHere(CCmdUI* state);
    void OnUpdateExtractDefault(CCmdUI* state);
    void OnUpdateExtractSafeFolder(CCmdUI* state);
    void OnUpdateRun(CCmdUI* state);
    void OnUpdateSetup(CCmdUI* state);
    void OnUpdateAdd(CCmdUI* state);
    void OnUpdateDelete(CCmdUI* state);
    void OnUpdateRename(CCmdUI* state);
    void OnUpdateInvertSelection(CCmdUI* state);
    void OnUpdateSetPassword(CCmdUI* state);
    void OnUpdateArchiveComment(CCmdUI* state);
    void OnUpdateEntryComment(CCmdUI* state);
    void OnUpdateMerge(CCmdUI* state);
    void OnUpdateVirusCheck(CCmdUI* state);
    void OnUpdateMount(CCmdUI* state);
    void OnUpdateViewStyle(CCmdUI* state);
    void OnUpdateSortByName(CCmdUI* state);
    void OnUpdateSortByColumn(CCmdUI* state);
    void OnUpdateArchiveOrder(CCmdUI* state);
    void OnUpdateLeftColumn(CCmdUI* state);
    void OnUpdateStatusBar(CCmdUI* state);
    void OnUpdateCommentSection(CCmdUI* state);
    void OnUpdateCodePage(CCmdUI* state);
    void OnUpdateRibbonCollapse(CCmdUI* state);
    void OnUpdateRibbonExpand(CCmdUI* state);

    // ---- end of command state members ----

    DECLARE_MESSAGE_MAP()
};
