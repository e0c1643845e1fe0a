#pragma once

// The system's file open/save dialog (the item-based one, with the classic
// one when COM cannot make it, or straight away when the caller asks for the
// classic explorer-style dialog with its own hook and template in m_ofn) and a
// folder picker. Filters are given the
// class library's way: "Zip archives (*.zip)|*.zip|All files (*.*)|*.*||".

#include "compat/afx/AfxControls.h"
#include "compat/afx/AfxDialog.h"

#include <commdlg.h>

#include <vector>

// The classic open and save dialogs of comdlg32.dll, which is loaded when
// the first of them is asked for instead of with the program: it brings the
// printer libraries with it, and most runs never show either dialog. FALSE
// also when the library cannot be loaded.
BOOL AfxGetOpenFileName(OPENFILENAMEW* dialog);
BOOL AfxGetSaveFileName(OPENFILENAMEW* dialog);

class CFileDialog : public CDialog {
public:
    CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension = nullptr, const wchar_t* fileName = nullptr,
        DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* filter = nullptr,
        CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

    INT_PTR DoModal() override;

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    // Several files (OFN_ALLOWMULTISELECT): iterate over the full paths.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& position) const;

    // The filter as "name\0pattern\0...\0\0", for callers that want the classic form.
    static std::vector<wchar_t> ParseFilter(const wchar_t* filter);

    OPENFILENAMEW m_ofn {};
    BOOL m_bOpenFileDialog;

protected:
    INT_PTR ShowItemDialog(bool& shown);
    INT_PTR ShowClassicDialog();

    CString m_defaultExtension;
    CString m_initialFileName;
    std::vector<wchar_t> m_filter;
    std::vector<wchar_t> m_fileBuffer;
    std::vector<CString> m_results;
    BOOL m_bPickFolders = FALSE;
    BOOL m_bVistaStyle = TRUE;
};

class CFolderPickerDialog : public CFileDialog {
public:
    explicit CFolderPickerDialog(const wchar_t* folder = nullptr, DWORD flags = 0, CWnd* parent = nullptr,
        DWORD size = 0, BOOL vistaStyle = TRUE);
};
