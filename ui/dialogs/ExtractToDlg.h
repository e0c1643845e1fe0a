#pragma once

// The extract-to chooser: the system folder browser with the program's
// options panel embedded in it. The panel (a child dialog) frames the
// browser's folder tree with a strip of quick locations, a Location box with
// the recent extract-to folders and the extraction options; the browser's
// own tree, OK and Cancel are moved onto the panel's placeholders and the
// browser's window procedure is taken over until it closes.
//
// The caller builds the chooser on its stack, calls Browse and, on 1, reads
// GetTargetPath and the panel's public members.

#include "app/MRUList.h"
#include "commands/ArchiveDevice.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

class ExtractToDlg;
class ExtractToDlgBack;

// The background of the quick-location strip; it hosts the toolbar and
// turns the toolbar's commands into selections in the browser.
class ExtractToDlgBackStatic : public CWnd {
public:
    ExtractToDlgBackStatic() = default;
    ~ExtractToDlgBackStatic() override;
    ExtractToDlgBackStatic(const ExtractToDlgBackStatic&) = delete;
    ExtractToDlgBackStatic& operator=(const ExtractToDlgBackStatic&) = delete;

    // Themed: the active border as frame, the button highlight a little
    // darker as fill; classic: the window colour as frame, the button face
    // as fill.
    void SetColours(BOOL themed);
    BOOL IsThemed() const { return m_themed; }
    COLORREF FillColour() const { return m_fillColour; }

    ExtractToDlgBack* m_panel = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();

    HBRUSH m_frameBrush = nullptr; // a system brush, never deleted
    HBRUSH m_fillBrush = nullptr;
    bool m_ownsFillBrush = false;
    COLORREF m_fillColour = 0;
    BOOL m_themed = FALSE;
};

class ExtractToDlgBack : public BaseDialog {
public:
    // Messages of the panel window: the shell's rename notice and the
    // plug-in loader's notice that the formats are there.
    static constexpr UINT kShellChangeMessage = 32783;
    static constexpr UINT kPluginsLoadedMessage = WM_USER + 10;
    static constexpr int kQuickLocationCount = 4;
    static constexpr wchar_t kRecentKey[] = L"Software\\Quorbel\\Mekto\\MRUExtract";

    ExtractToDlgBack(ExtractToDlg* chooser, BOOL safeFolder, int selectedCount, BOOL languageFixed);
    ~ExtractToDlgBack() override;
    ExtractToDlgBack(const ExtractToDlgBack&) = delete;
    ExtractToDlgBack& operator=(const ExtractToDlgBack&) = delete;

    // Asked before the browser's OK goes on: the Location, trimmed and with
    // a trailing backslash, must be a full path (and, for a safe folder, on
    // a volume that keeps access lists); otherwise a message and FALSE.
    virtual BOOL ValidateLocation();
    // The format detection's events: the volume naming goes to the device's
    // name formatter as the open command does it. 1 for every event.
    virtual Base::ResultWord OnEngineEvent(std::uint32_t type, void* data);

    // The Location trimmed of white space, with a trailing backslash when
    // anything is left.
    static std::wstring NormaliseLocation(const wchar_t* text);
    // The layout pass waits for the quick-location toolbar.
    void RepositionControls(const RECT* area) override;

    CString location;
    std::wstring archivePath;
    BOOL deleteOriginal = FALSE;
    BOOL openFolderAfter = FALSE;
    BOOL createArchiveFolder = FALSE;
    int selectedOnly = 0;
    int duplicateChoice = 0;
    int languageChoice = -1;
    BOOL safeFolder;
    int selectedCount;
    BOOL languageFixed;
    BOOL active = FALSE;
    BOOL waitingForPlugins = FALSE;
    ULONG notificationId = 0;
    CRect minimumRect;
    int heightBelowSeparator = 0;
    MRUList recentLocations {MRUList::ExtractList};
    ArchiveDevice device;

    struct QuickLocation {
        PIDLIST_ABSOLUTE idList = nullptr;
        std::wstring name;
        std::wstring path;
    };
    QuickLocation quickLocations[kQuickLocationCount];
    HIMAGELIST quickImages = nullptr;

    // Wine's processes always run with full rights: tests answer the
    // elevation question themselves. Null goes back to the real check.
    using ElevationCheck = bool (*)(const wchar_t* folder);
    static void SetElevationCheckForTesting(ElevationCheck check);
    static bool NeedsElevation(const wchar_t* folder);

    // The browser selection a quick-location command asks for.
    void SelectQuickLocation(int index);
    // Fills the toolbar's strip background.
    ExtractToDlgBackStatic& Strip() { return m_strip; }
    HWND Toolbar() const { return m_toolbar; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnDialogDestroy() override;
    void SetupAnchors() override;
    void OnResized() override;
    void OnLayoutChanged() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnGo();
    afx_msg void OnNewFolder();
    afx_msg void OnAllFiles();
    afx_msg void OnSelectedFiles();
    afx_msg LRESULT OnShellChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPluginsLoaded(WPARAM wParam, LPARAM lParam);

private:
    void LoadQuickLocations();
    void CreateToolbar();
    void ArrangeColumns();
    void ComputeMinimumSize();
    void FillLanguageList();
    void StoreDuplicatePolicy();
    void RegisterRenameNotice();
    void DeregisterRenameNotice();
    HWND Browser() const;
    // The Location box's text as it stands.
    std::wstring LocationText() const;
    void SetLocationText(const std::wstring& text);

    ExtractToDlg* m_chooser;
    ExtractToDlgBackStatic m_strip;
    MektoImageButton m_goButton;
    BevelLine m_middleBevel;
    BevelLine m_bottomBevel;
    HWND m_toolbar = nullptr;
    HBRUSH m_faceBrush = nullptr;
    bool m_themeHeld = false;

    DECLARE_MESSAGE_MAP()
};

class ExtractToDlg {
public:
    // The main window's commands pass (0, the selected entries or 0, 1); the
    // shell-command mode its safe-folder flag, 0 and 0.
    ExtractToDlg(BOOL safeFolder, int selectedCount, BOOL languageFixed);
    virtual ~ExtractToDlg();
    ExtractToDlg(const ExtractToDlg&) = delete;
    ExtractToDlg& operator=(const ExtractToDlg&) = delete;

    // Runs the browser: 1 when a location was confirmed, 2 when cancelled.
    int Browse(const wchar_t* archivePathText, const wchar_t* startFolderText);
    // The confirmed folder, with a trailing backslash; empty when none.
    std::wstring GetTargetPath() const;

    static int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
    static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Puts the browser's tree, OK, Cancel and child 14151 on the panel's
    // placeholders; nothing before the panel is attached.
    void PlaceBrowserControls();

    HWND GetBrowserWindow() const { return m_browser; }
    HWND GetTreeView() const { return m_tree; }
    HWND GetOkButton() const { return m_okButton; }
    BOOL IsAttached() const { return m_attached; }
    // Whether the shield was last put on OK or taken off it (the system
    // gives no way to read it back).
    BOOL IsOkShielded() const { return m_okShielded; }
    void SetOkShield(BOOL shield);

    // Tests make the attach fail as it does with a browser that lacks the
    // expected controls.
    static void SetAttachRefusedForTesting(bool refused);

    ExtractToDlgBack panel;
    BOOL safeFolder;
    int result = 2;

private:
    bool Attach(HWND browser);
    void OnInitialized(HWND browser);
    void OnSelectionChanged(PCIDLIST_ABSOLUTE idList);
    void OnShellObject(IUnknown* object);
    LRESULT HandleHostMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_browser = nullptr;
    WNDPROC m_previousProc = nullptr;
    HWND m_host = nullptr;
    HWND m_tree = nullptr;
    HWND m_okButton = nullptr;
    HWND m_cancelButton = nullptr;
    HWND m_newFolderButton = nullptr;
    HWND m_title = nullptr;
    HWND m_child14151 = nullptr;
    BOOL m_attached = FALSE;
    BOOL m_okShielded = FALSE;
    const wchar_t* m_startFolder = nullptr;
    const wchar_t* m_archivePath = nullptr;
    wchar_t m_targetPath[MAX_PATH] = {};
};
