/*
 * Fills a combo with the levels of a path and, in a separate edit control, selects the name part
 * of a path. A provider keeps the list of combos showing it; RefreshCombos makes each one Refill
 * itself by asking the provider for its levels again. Refill stores the text at once but leaves
 * icons and indent to OnGetDispInfo, which looks them up by the level number kept in the item's
 * data.
 */
#include "ui/toolkit/PathControls.h"

#include "platform/PathParts.h"

#include <algorithm>

// A combo already in the list is not added twice, so a refresh refills it once.
void ExplorerComboProvider::AttachCombo(MektoExplorerCombo* combo)
{
    if (std::find(m_combos.begin(), m_combos.end(), combo) == m_combos.end())
        m_combos.push_back(combo);
}

void ExplorerComboProvider::DetachCombo(MektoExplorerCombo* combo)
{
    const auto found = std::find(m_combos.begin(), m_combos.end(), combo);
    if (found != m_combos.end())
        m_combos.erase(found);
}

void ExplorerComboProvider::RefreshCombos()
{
    // Refill must not attach or detach combos, as that would invalidate this loop's iterators.
    for (MektoExplorerCombo* combo : m_combos)
        combo->Refill();
}

BEGIN_MESSAGE_MAP(MektoExplorerCombo, CComboBoxEx)
    ON_NOTIFY_REFLECT(CBEN_GETDISPINFOW, &MektoExplorerCombo::OnGetDispInfo)
END_MESSAGE_MAP()

void MektoExplorerCombo::Refill()
{
    // Emptying comes before the provider check, so a combo without a provider ends up empty.
    SendMessage(CB_RESETCONTENT);
    if (!m_provider)
        return;
    const int count = m_provider->GetLevelCount();
    for (int level = 0; level < count; ++level) {
        COMBOBOXEXITEMW item {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        item.iItem = level;
        // Wine names the item of a request by its data only.
        item.lParam = level;
        // Wine reads a text answered on demand as ANSI and shows only its
        // first letter, so each level's text goes in as the combo is filled.
        const wchar_t* text = m_provider->GetLevelText(level);
        item.pszText = const_cast<wchar_t*>(text ? text : L"");
        item.iImage = I_IMAGECALLBACK;
        item.iSelectedImage = I_IMAGECALLBACK;
        item.iIndent = I_INDENTCALLBACK;
        InsertItem(&item);
    }
    // With no levels this passes -1, which clears the selection.
    SetCurSel(count - 1);
}

void MektoExplorerCombo::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    if (!m_provider)
        return;
    COMBOBOXEXITEMW& item = reinterpret_cast<NMCOMBOBOXEXW*>(header)->ceItem;
    const int level = static_cast<int>(item.lParam);
    // The provider is asked for its count again, since it may have fewer levels than when the
    // combo was filled.
    if (level < 0 || level >= m_provider->GetLevelCount())
        return;
    if (item.mask & CBEIF_TEXT) {
        const wchar_t* text = m_provider->GetLevelText(level);
        if (item.pszText && item.pszText != LPSTR_TEXTCALLBACKW && item.cchTextMax > 0)
            ::lstrcpynW(item.pszText, text ? text : L"", item.cchTextMax);
        else
            item.pszText = const_cast<wchar_t*>(text ? text : L"");
    }
    if (item.mask & CBEIF_IMAGE)
        item.iImage = m_provider->GetLevelIcon(level);
    if (item.mask & CBEIF_SELECTEDIMAGE)
        item.iSelectedImage = m_provider->GetLevelIcon(level);
    if (item.mask & CBEIF_INDENT)
        item.iIndent = m_provider->GetLevelIndent(level);
}

void MektoEditCtrl::SelectOnFocus()
{
    if (!m_hWnd || !IsWindowEnabled() || GetWindowTextLength() == 0)
        return;
    CString text;
    GetWindowText(text);
    std::wstring folder = text.GetString();
    StripFileName(folder);
    if (folder.empty()) {
        SetSel(0, -1, TRUE);
    } else {
        std::wstring name = text.GetString() + folder.size();
        const std::wstring extension = GetExtension(name.c_str());
        const int start = static_cast<int>(folder.size());
        const int end = text.GetLength() - static_cast<int>(extension.size());
        // A 20-character path with a 9-character folder and a 4-character extension selects 9 to
        // 16.
        SetSel(start, end, TRUE);
    }
    SendMessage(EM_SCROLLCARET);
}
