#pragma once

// The dialog in which the user composes a compression task: the files to
// compress (a tree of disk files and folders shown one folder at a time),
// the archive's name, format, compression type, split size, entry-name
// language, solid compression, deletion of the originals and a password. In
// add-files mode it adds to the open archive, whose name and format are
// fixed. The dialog compresses nothing: the caller reads the public members
// after Continue and may show the same object again.

#include "common/FormatInfo.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/NamespaceAdder.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/dialogs/SplitSizeChooser.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/DialogLists.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/PathControls.h"

#include <cstdint>
#include <string>
#include <vector>

class NewArchiveDlg : public BaseDialog {
public:
    // The message the plug-in loader posts when the formats are known.
    static constexpr UINT kPluginsLoadedMessage = WM_USER + 10;
    static constexpr UINT_PTR kInitialFilesTimer = 1;
    static constexpr UINT_PTR kImageListTimer = 2;
    static constexpr COLORREF kNoteColor = RGB(114, 114, 114);
    // The smallest window at 96 DPI with the settings rows hidden.
    static constexpr int kMinimumWidth = 550;
    static constexpr int kMinimumHeight = 440;

    // New-archive mode.
    explicit NewArchiveDlg(CWnd* owner);
    // Add-files mode for the open archive of that format.
    NewArchiveDlg(const CString& fixedFormat, CWnd* owner);
    ~NewArchiveDlg() override;

    // Empties the file list first when no archive path was given.
    INT_PTR DoModal() override;
    BOOL DestroyWindow() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // What a caller does before every showing: the settings rows start shown
    // and the layout is registered anew when the window is made.
    void ResetForShowing();

    BOOL IsExpanded() const { return m_expanded; }
    BOOL IsWaitingForPlugins() const { return m_waitingForPlugins; }
    BOOL IsNameConfirmedBySaveDialog() const { return m_nameConfirmed; }
    int GetSettingsBlockHeight() const { return m_blockHeight; }
    int GetComboToListDistance() const { return m_comboToList; }
    int GetSplitRow() const { return m_splitRow; }
    std::uint64_t GetTotalSize() const { return m_totalSize; }
    // The nodes copied (3) or cut (2) in the list; operation 0 when empty.
    const NamespaceAdderRequest& GetClipboard() const { return m_clipboard; }
    VirtualNameSpace* ShownFolder() const;
    // Enables the context menu's commands for the list's rows and selection.
    void ApplyMenuRules(HMENU popup);

    // Set by the caller.
    CString fixedFormat;
    CString archivePath;
    std::vector<std::wstring> initialPaths;
    BOOL addFolderContents = FALSE;

    // Read by the caller after Continue.
    int formatIndex = -1;
    int presetIndex = -1;
    std::uint64_t splitSize = 0;
    CString password;
    int cryptIndex = -1;
    VirtualNameSpace sources;
    BOOL deleteOriginals = FALSE;
    BOOL solid = FALSE;
    CString formatName;
    int threadCount = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void SetupAnchors() override;
    void InitControls() override;
    void OnDialogDestroy() override;
    void RestoreWindowSize() override;
    void SaveWindowSize() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;

    // The settings area.
    DWORD FillFormatCombo();
    void FillTypeCombo();
    void FillLanguageCombo();
    void ApplyFormatEncoding();
    void FillSplitCombos();
    CString GetFormatExtension();
    void SelectFormatByExtension(BOOL updateEncoding);
    void UpdateNameExtension();
    void ComputeSplitSize();
    BOOL CheckSolidConflicts();

    // Continue.
    BOOL NormalizeArchivePath();
    // Asks the message; TRUE when the archive became a KOB archive.
    BOOL OfferKobFormat(UINT messageId);

    void InitTitleAndName();
    CString MakeDefaultName();
    void SetExpanded(BOOL show);
    // The file list.
    void AddInitialFiles();
    void UpdateTotalSize();
    void ReleaseClipboardFor(BaseNameSpace* node);
    // Runs an add, move or copy on the adder's thread behind a wait dialog;
    // the adder's result word. The wait dialog's answer goes to `answer`.
    Base::ResultWord RunRequest(NamespaceAdderRequest request, UINT verbId, INT_PTR* answer);
    // Adds what the picker returned; drive roots that cannot be reached are
    // left out, and the user is asked or told.
    void AddPickedPaths(const std::vector<std::wstring>& picked, BOOL includeSubFolders, BOOL includeUpperPaths);
    static bool IsDriveReachable(const std::wstring& root);

    afx_msg void OnAddFiles();
    afx_msg void OnDeleteItems();
    afx_msg void OnNewFolder();
    afx_msg void OnRename();
    afx_msg void OnCopy();
    afx_msg void OnCut();
    afx_msg void OnPaste();
    afx_msg void OnSelectAll();
    afx_msg void OnInvertSelection();
    afx_msg void OnUp();
    afx_msg void OnPathLevelChanged();
    afx_msg LRESULT OnFilesDropped(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMoveRequest(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListDoubleClickNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnListRightClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    afx_msg void OnBeginLabelEdit(NMHDR* header, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* header, LRESULT* result);

    afx_msg LRESULT OnPluginsLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnTimer(UINT_PTR timer);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnToggleSettings();
    afx_msg void OnHelp();
    afx_msg void OnFormatChanged();
    afx_msg void OnTypeChanged();
    afx_msg void OnNameChanged();
    afx_msg void OnSaveAs();
    afx_msg void OnSplitPresetChanged();
    afx_msg void OnSplitCustomChanged();
    afx_msg void OnSolidClicked();
    afx_msg void OnPassword();

private:
    bool IsAddFilesMode() const { return !fixedFormat.IsEmpty(); }
    // Fills Format, Type and Language, the caption and name and the split
    // lists; closes the dialog as cancelled when there is no format.
    bool FillSettingsArea();
    Common::Helper::FormatInfo SelectedFormat();
    bool IsZipOrKobRow(int row) const;
    int FindKobRow();
    // Disables the Language list while a ZIP or KOB row is selected.
    void ApplyLanguageRule();
    // Both split lists back on "Don't Span" in preset mode.
    void ResetSplitRows();
    void ShowMissingPlugin();
    int Ask(UINT stringId, UINT flags);
    // The File Name box's text given the extension; the box shows it.
    void ChangeNameExtension(const wchar_t* extension);
    void ShowSettingsRows(BOOL show);
    void ShowFolder(VirtualNameSpace* folder);
    void SelectOnlyRow(int row);
    void UpdateUpButton();
    void OnListDoubleClick();
    bool IsEditingLabel();
    void ClearClipboard();
    void ClearCutMarks();
    void TakeSelection(std::int32_t operation);
    void SwitchToKob(const wchar_t* extension);
    // The told switch of a limit check: KOB with its default preset.
    void ChangeFormatToKob();
    // In add-files mode the uncompressed total and entry count of the open
    // archive; 0 in new-archive mode.
    std::uint64_t OpenArchiveTotal(std::uint32_t* entries);
    void RecordContinueEvents(const Common::Helper::FormatInfo& format);

    MektoStatic m_filesHeading;
    MektoStatic m_settingsHeading;
    MektoExplorerCombo m_pathCombo;
    MektoImageButton m_upButton;
    MektoExplorerListCtrl m_list;
    MektoEditCtrl m_nameEdit;
    BevelLine m_bevel;
    VirtualNameSpaceItemProvider m_provider;
    SplitSizeChooser m_split;
    HACCEL m_accelerators = nullptr;
    NamespaceAdderRequest m_clipboard;

    std::wstring m_baseName;
    std::wstring m_lastGeneratedName;
    BOOL m_expanded = TRUE;
    BOOL m_firstLayout = TRUE;
    int m_blockHeight = 0;
    int m_comboToList = 0;
    std::uint64_t m_totalSize = 0;
    BOOL m_waitingForPlugins = FALSE;
    BOOL m_firstShown = FALSE;
    BOOL m_nameConfirmed = FALSE;
    std::wstring m_confirmedPath;
    BOOL m_restoringCollapsed = FALSE;
    std::uint32_t m_zipKobMask = 0;
    // The row the user or a rule chose last; -1 until the format changes.
    int m_formatRow = -1;
    // The row shown after the last accepted change, to go back to.
    int m_shownFormatRow = -1;
    int m_typeRow = -1;
    int m_splitRow = 0;

    DECLARE_MESSAGE_MAP()
};
