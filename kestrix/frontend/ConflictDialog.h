#pragma once
// The question the extraction window asks when an item would land on an
// existing file: the two files side by side, skip, overwrite (always, when
// newer, when older) or write under a free name, and whether the answer holds
// for the rest of the job.
#include "compat/afx/Afx.h"
#include "kestrix/engine/ExtractInterfaces.h"

#include <string>

// Overwrite policies of the item callbacks.
enum ConflictPolicy : int {
    kConflictAsk = 0,
    kConflictSkip = 1,
    kConflictOverwrite = 2,
    kConflictOverwriteWhenNewer = 3,
    kConflictOverwriteWhenOlder = 4,
    kConflictRename = 5,
};

class CConfictDlg : public CDialog {
public:
    // Fills the texts of both files and preselects the answer from the job's
    // current policy. The item is read here and not kept.
    CConfictDlg(const std::wstring& existingPath, NKestrix::IFileItem* item, int renameNumber, int currentPolicy,
                CWnd* parent = nullptr);

    // The answer as an overwrite policy: skip 1, overwrite 2 to 4 by the
    // overwrite kind, rename 5.
    int GetPolicy() const;

    CStatic m_icon;
    CString m_fileName;
    CString m_folder;
    CString m_existingSize;
    CString m_existingTime;
    CString m_itemSize;
    CString m_itemTime;
    int m_action = 1;        // 0 skip, 1 overwrite, 2 rename
    int m_overwriteKind = 0; // 0 always, 1 when newer, 2 when older
    int m_applyToAll = 0;
    HICON m_hIcon = nullptr;
    CString m_baseName;
    CString m_extension;
    int m_renameNumber;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnOverwriteKindChanged();

    DECLARE_MESSAGE_MAP()
};

// The part of `name` that fits `count` characters: the base shortened with an
// ellipsis and the extension kept when the extension is shorter than `count`,
// else the whole name shortened.
std::wstring FitNameKeepingExtension(const std::wstring& name, const std::wstring& base, const std::wstring& extension,
                                     int count);
