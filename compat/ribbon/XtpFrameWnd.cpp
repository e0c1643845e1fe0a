#include "compat/ribbon/XtpFrameWnd.h"

IMPLEMENT_DYNCREATE(CXTPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CXTPStatusBar, CStatusBar)

CXTPFrameWnd::~CXTPFrameWnd() = default;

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
    GetPaneInfo(index, id, style, current);
    if (index >= 0 && index < GetCount())
        SetPaneInfo(index, id, style, width);
}
