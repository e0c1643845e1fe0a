#pragma once

// The path combo that shows the levels of the folder an explorer list
// shows, fed by the list's provider, and the name edit that selects only the
// file name without its extension when it gains the focus.

#include "ui/toolkit/EditControls.h"

#include "compat/afx/Afx.h"

#include <vector>

class MektoExplorerCombo;

// The levels a path combo shows, from the root to the shown folder, and the
// combos that show them (not owned).
class ExplorerComboProvider {
public:
    virtual ~ExplorerComboProvider() = default;
    virtual int GetLevelCount() = 0;
    virtual const wchar_t* GetLevelText(int level) = 0;
    virtual int GetLevelIndent(int level) = 0;
    virtual int GetLevelIcon(int level) = 0;

    void AttachCombo(MektoExplorerCombo* combo);
    void DetachCombo(MektoExplorerCombo* combo);
    // Refills every attached combo, in the order they were attached.
    void RefreshCombos();
    const std::vector<MektoExplorerCombo*>& Combos() const { return m_combos; }

private:
    std::vector<MektoExplorerCombo*> m_combos;
};

class MektoExplorerCombo : public CComboBoxEx {
public:
    // Empties the combo and inserts one item a level, answered on demand; the
    // last level is selected.
    void Refill();

    ExplorerComboProvider* m_provider = nullptr;

protected:
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()
};

class MektoEditCtrl : public EditCtrlEx {
public:
    // Selects the file name of the path without its extension.
    void SelectOnFocus() override;
};
