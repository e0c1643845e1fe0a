#pragma once

// The restore dialogs: one damaged archive rebuilt into a new archive of a
// chosen format, and the check list of archives a job found damaged.

#include "common/FormatInfo.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/ModeManager.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/DialogLists.h"
#include "ui/toolkit/LabelControls.h"

#include <cstdint>
#include <string>
#include <vector>

class RepairDlg : public BaseDialog {
public:
    RepairDlg();

    CString sourcePath;
    CString targetPath;
    CString restoredTypeName;
    CString compressTypeName;
    std::int32_t outputFormatIndex = -1;
    std::wstring baseName;
    std::wstring lastGeneratedName;

    void FillRestoreTypeList();
    void FillCompressTypeList();
    void SelectCompressTypeByName();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void SetupAnchors() override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;

    afx_msg void OnBrowseSource();
    afx_msg void OnBrowseTarget();
    afx_msg void OnTargetEdited();
    afx_msg void OnCompressTypeSelected();

    std::int32_t SelectedCompressFormat() const;
    void ShowTarget(const std::wstring& name);
    // Bytes of the damaged archive, all its volumes together.
    std::uint64_t SourceSize(const Common::Helper::FormatInfo& input) const;

    BevelLine m_bevel;
    BOOL m_settingTarget = FALSE;

    DECLARE_MESSAGE_MAP()
};

class MultipleRepairDlg : public BaseDialog {
public:
    MultipleRepairDlg(CWnd* owner, std::vector<RepairCandidate> list);

    // The candidates with the ticks the list shows; read after IDOK.
    std::vector<RepairCandidate> candidates;

    // The tick the list shows in the row now.
    BOOL IsRowChecked(int row) { return m_rows.IsChecked(row); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void SetupAnchors() override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDialogDestroy() override;

    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);

    void Toggle(int row);

    ContextRepairItemProvider m_rows;
    CheckVirtualListCtrl m_list;
    TitleGroup m_title;
    BevelLine m_bevel;

    DECLARE_MESSAGE_MAP()
};
