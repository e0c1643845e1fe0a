/*
 * Ties the command bars to a frame window and adds pane width access to the status bar.
 * InitCommandBars has to succeed first; until then saving and loading do nothing and system
 * commands take the default path.
 */
#include "compat/ribbon/XtpFrameWnd.h"

IMPLEMENT_DYNCREATE(CXTPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CXTPStatusBar, CStatusBar)

BEGIN_MESSAGE_MAP(CXTPFrameWnd, CFrameWnd)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CXTPFrameWnd::~CXTPFrameWnd() = default;

void CXTPFrameWnd::OnSysCommand(UINT id, LPARAM lParam)
{
    // Windows uses the low four bits of the command internally, so they are masked off. A zero
    // lParam means Alt alone, while Alt+F carries the character and goes on to the default
    // handling.
    if ((id & 0xFFF0) == SC_KEYMENU && lParam == 0 && m_pCommandBars) {
        for (int index = 0; index < m_pCommandBars->GetCount(); ++index) {
            auto* ribbon = DYNAMIC_DOWNCAST(CXTPRibbonBar, m_pCommandBars->GetAt(index));
            if (ribbon && ribbon->TakeFrameKeyMenu())
                return;
        }
    }
    CFrameWnd::OnSysCommand(id, lParam);
}

BOOL CXTPFrameWnd::InitCommandBars()
{
    if (m_pCommandBars)
        return TRUE;
    if (!m_hWnd)
        return FALSE;
    m_pCommandBars = std::make_unique<CXTPCommandBars>();
    m_pCommandBars->SetSite(this);
    return TRUE;
}

void CXTPFrameWnd::SaveCommandBars(const wchar_t* profileName)
{
    if (m_pCommandBars)
        m_pCommandBars->SaveBarState(profileName);
}

void CXTPFrameWnd::LoadCommandBars(const wchar_t* profileName)
{
    if (m_pCommandBars)
        m_pCommandBars->LoadBarState(profileName);
}

int CXTPStatusBar::GetPaneWidth(int index) const
{
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    GetPaneInfo(index, id, style, width);
    return width;
}

void CXTPStatusBar::SetPaneWidth(int index, int width)
{
    UINT id = 0;
    UINT style = 0;
    int current = 0;
    // Fetches the ID and style because SetPaneInfo writes all three values and only the width
    // should change.
    GetPaneInfo(index, id, style, current);
    if (index >= 0 && index < GetCount())
        SetPaneInfo(index, id, style, width);
}
