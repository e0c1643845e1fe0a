#pragma once
// The prompt of the temporary-archive command: after an archive was extracted
// into a temporary folder it shows the archive's icon and name and one large
// button per runnable choice (an installer, a setup program, an auto-run
// entry, another file, the folder), and answers the kind of the one chosen.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ExecuteButton.h"

#include "platform/FontEx.h"

#include <memory>
#include <vector>

class AutoRunDlg : public BaseDialog {
public:
    AutoRunDlg(CWnd* owner, const wchar_t* archiveName);
    ~AutoRunDlg() override;

    // The choices, in order; their kinds are unique, so the kind names the
    // chosen entry. Filled by the caller before DoModal.
    std::vector<AutoRunEntry> entries;
    // Read after DoModal: 0 when nothing was chosen.
    int chosenKind = 0;

    const std::vector<std::unique_ptr<ExecuteButton>>& Buttons() const { return m_buttons; }

    // 96-dpi layout.
    static constexpr int kLeftMargin = 26;
    static constexpr int kFirstButtonTop = 85;
    static constexpr int kButtonPitch = 50;
    static constexpr int kButtonHeight = 36;
    static constexpr int kWindowWidth = 366;
    static constexpr int kSeparatorY = 70;
    static constexpr int kNameWidth = 270;

protected:
    void InitControls() override;
    void LayoutHeader();
    void CreateButtons();

    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnExecuteAction(WPARAM wParam, LPARAM lParam);

    FontEx m_boldFont;
    std::vector<std::unique_ptr<ExecuteButton>> m_buttons;
    CString m_archiveName;
    int m_nextTop = kFirstButtonTop;
    HICON m_archiveIcon = nullptr;
    HICON m_smallIcon = nullptr;

    DECLARE_MESSAGE_MAP()
};
