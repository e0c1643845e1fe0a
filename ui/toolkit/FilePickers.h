#pragma once

// The pickers over the system's common dialogs: an open dialog that picks
// files and folders together, a save dialog that follows the chosen file
// type with the name's extension, and the shell's folder browser.

#include "compat/afx/Afx.h"
#include "platform/BrowserFolderSelection.h"

#include <shlobj.h>

#include <string>
#include <vector>

// The open dialog takes over its OK button: it finds the typed or selected
// names in the current folder itself, so that a folder is picked instead of
// entered, and closes with IDOK.
class FileFolderDialog : public CFileDialog {
public:
    FileFolderDialog(const wchar_t* filter, CWnd* parent);
    ~FileFolderDialog() override;

    INT_PTR DoModal() override;

    virtual UINT_PTR OnHookMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnInitDone() {}
    virtual void OnSelectionCollected(BOOL*) {}

    CString GetPathAt(int index) const;
    int GetPathCount() const { return static_cast<int>(m_pickedPaths.size()); }

    // Which way the last run found names: through the shell view's folder
    // view, or only through the dialog's folder path and file-name box.
    BOOL UsedFolderView() const { return m_usedFolderView; }
    HWND GetFrame() const { return m_frame; }

protected:
    // The names of the file-name box; FALSE (after telling the user) when a
    // quote is left open.
    BOOL SplitNames(const CString& text, std::vector<CString>& names);
    BOOL CollectSelection();
    CString MakeSelectionText();

    HWND m_okButton = nullptr;
    HWND m_frame = nullptr;
    HWND m_listView = nullptr;
    WNDPROC m_previousFrameProc = nullptr;
    std::vector<CString> m_pickedPaths;
    BOOL m_picked = FALSE;
    BOOL m_usedFolderView = FALSE;

private:
    static UINT_PTR CALLBACK HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The folder view of the dialog's shell view, with one reference; null
    // when the dialog offers none.
    IFolderView* QueryFolderView();
    CString ItemParsingName(IFolderView* view, int index);
    CString FolderPath();
    void ShowNameMessage(UINT stringId, const CString& name, UINT icon);
};

// A save (or open) dialog whose file-name box takes the extension of the
// file type the user picks.
class FileWriteDialog : public CFileDialog {
public:
    FileWriteDialog(BOOL open, const wchar_t* defaultExtension, const wchar_t* fileName, DWORD extraFlags,
                    const wchar_t* filter, CWnd* parent);

    // The extension a file type gives: the first pattern of the type's
    // filter ("*.zip;*.jar" gives ".zip"); empty for a pattern without one.
    static CString ExtensionOfPattern(const wchar_t* pattern);
    // The name with its extension replaced; a dot in a folder name is no extension.
    static CString ReplaceExtension(const CString& name, const CString& extension);

private:
    static UINT_PTR CALLBACK HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnTypeChange(HWND frame);
};

// The shell's folder browser: folders of the file system only, compressed
// folders hidden, opening on the result path.
class FolderDialog {
public:
    explicit FolderDialog(HWND owner = nullptr);
    virtual ~FolderDialog();

    virtual void OnInitialized();
    virtual void OnUnused() {}
    virtual void OnSelChanged() {}

    INT_PTR DoModal();

    // The start folder before DoModal, the chosen folder (with a closing
    // backslash) after it.
    CString m_path;
    HWND m_browseWindow = nullptr;
    BROWSEINFOW m_info {};

private:
    static int CALLBACK Callback(HWND window, UINT message, LPARAM lParam, LPARAM data);
};
