#pragma once
// The about sheet of Kestrix: the product's install facts from its uninstall
// record, and the program's files with their versions. Only Close remains.
#include "compat/afx/Afx.h"

#include <string>
#include <vector>

// A property sheet for information only: no OK and no Apply; Cancel reads "Close".
class IInfoSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    BOOL OnInitDialog() override;
};

class CAboutGeneralPage : public CPropertyPage {
public:
    CAboutGeneralPage();

    CString m_productName;
    CString m_installLocation;
    CString m_version;
    CString m_publisher;
    CString m_updateDate;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHomePage(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()
};

class CAboutFilePage : public CPropertyPage {
public:
    CAboutFilePage();

    // What each list row carries.
    struct FileRecord {
        CString name;
        VS_FIXEDFILEINFO version {};
    };

    // The files listed: the program and its libraries (ListProgramFiles)
    // unless set before the page opens.
    std::vector<std::wstring> m_files;
    int m_fileCount = 0;
    CListCtrl m_list;
    CImageList m_largeImages;
    CImageList m_smallImages;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDeleteItem(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};

class CAboutSheet : public IInfoSheet {
public:
    // Caption "About", no Apply button, the program icon; General then File.
    explicit CAboutSheet(CWnd* parent = nullptr);

    CAboutGeneralPage m_general;
    CAboutFilePage m_file;
};

// "%d.%d.%d.%d" of a file's version resource; false when it has none.
bool GetFileVersionText(const std::wstring& path, CString& text, VS_FIXEDFILEINFO* info = nullptr);
