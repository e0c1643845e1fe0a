#pragma once
// Kestrix's three modal prompts: the password of an encrypted item or archive,
// the warning about a suspicious item with the offer of a safe folder, and the
// request to open the first volume of a split archive.
#include "compat/afx/Afx.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

class CPasswordDlg : public CDialog {
public:
    // The mask flag starts as the Config value UsePasswordMask (1 when absent).
    // Bit 0 of `wrongPassword` shows the red line of a refused password.
    CPasswordDlg(const wchar_t* itemName, DWORD wrongPassword, CWnd* owner = nullptr);

    CString m_itemName;
    CString m_password;
    DWORD m_wrongPassword;
    wchar_t m_maskChar = L'*';
    int m_mask;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Refuses an empty password; writes UsePasswordMask back only here.
    void OnOK() override;
    afx_msg void OnMaskClicked();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

private:
    void ApplyMask(BOOL masked);

    DECLARE_MESSAGE_MAP()
};

// End codes of the suspicious-file warning.
inline constexpr int kSuspicionProceed = IDYES;        // 6
inline constexpr int kSuspicionSafeFolder = 10052;     // extract into a safe folder instead
inline constexpr int kSuspicionSkip = IDNO;            // 7

class CSuspicionDlg : public CDialogEx {
public:
    CSuspicionDlg(const wchar_t* message, const wchar_t* archivePath, CWnd* parent = nullptr);

    CString m_message;
    CString m_archivePath;
    CRect m_pictureRect;
    std::shared_ptr<Gdiplus::Bitmap> m_picture;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override; // Escape or the close box skip the archive
    afx_msg void OnPaint();
    afx_msg void OnProceed();
    afx_msg void OnSafeFolder();
    afx_msg void OnSkip();
    afx_msg void OnLearnMore(NMHDR* header, LRESULT* result);
    afx_msg void OnReport(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()
};

// The warning's message for a finding of the item checks (1 a warning
// extension, given with or without its dot; 2 a disguised double extension;
// 3 an abnormal blank pattern).
CString MakeSuspicionMessage(int finding, const wchar_t* extension);

class CSelectFirstFileDlg : public CDialog {
public:
    explicit CSelectFirstFileDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnLearnMore(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()
};
