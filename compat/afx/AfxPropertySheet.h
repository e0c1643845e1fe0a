#pragma once

// Property sheets and their pages over the common controls' property sheet.
// A page is a dialog whose notifications from the sheet (activation,
// apply, reset) arrive as virtual calls; the sheet runs modal or modeless.

#include "compat/afx/AfxDialog.h"

#include <vector>

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);

    virtual BOOL OnSetActive();
    // Reads the controls back; FALSE (a failed check) keeps the page shown.
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    void OnOK() override;
    void OnCancel() override;

    void SetModified(BOOL changed = TRUE);
    void CancelToClose();
    CPropertySheet* GetSheet() const { return m_pSheet; }

    PROPSHEETPAGEW m_psp {};

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    friend class CPropertySheet;
    static INT_PTR CALLBACK PageDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CPropertySheet* m_pSheet = nullptr;
    CString m_caption;
    BOOL m_bFirstSetActive = TRUE;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(const wchar_t* caption, CWnd* parent = nullptr, UINT selectPage = 0);

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetTitle(const wchar_t* title, UINT style = 0);
    HWND GetTabControl() const;
    BOOL PressButton(int button);

    // IDOK when the sheet closed with OK, IDCANCEL otherwise, -1 on failure.
    virtual INT_PTR DoModal();
    virtual BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
    // Called once the sheet and its first page exist.
    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    PROPSHEETHEADERW m_psh {};

private:
    friend class CPropertyPage;
    void BuildHeader(std::vector<HPROPSHEETPAGE>& handles);

    std::vector<CPropertyPage*> m_pages;
    CString m_caption;
    CWnd* m_pParentWnd = nullptr;
    int m_sheetResult = IDCANCEL;
};
