/*
 * Keeps the frame's content window above the banner band: a size change runs LayoutContent, and
 * the close button's command is recorded and passed on to the parent. The setters merely store
 * their values, so LayoutContent must be called after them for a change to show.
 */
#include "ui/mainwindow/MektoView.h"

#include "app/Mediator.h"

BEGIN_MESSAGE_MAP(MektoView, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_COMMAND(MektoView::kCloseBannerCommand, &MektoView::OnCloseBanner)
END_MESSAGE_MAP()

BOOL MektoView::PreCreateWindow(CREATESTRUCTW& cs)
{
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    return cs.lpszClass != nullptr;
}

void MektoView::PreSubclassWindow()
{
    ModifyStyle(WS_BORDER, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ModifyStyleEx(WS_EX_CLIENTEDGE, WS_EX_CONTROLPARENT);
}

void MektoView::OnPaint()
{
    ::ValidateRect(m_hWnd, nullptr);
}

void MektoView::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayoutContent();
}

void MektoView::LayoutContent()
{
    if (!content_ || !content_->m_hWnd || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // A client 100 high with a band of 30 leaves 70; a band of 100 or more gives 0 instead of a
    // negative height.
    const int height = bandHeight_ >= client.Height() ? 0 : client.Height() - bandHeight_;
    content_->SetWindowPos(nullptr, client.left, client.top, client.Width(), height,
        SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void MektoView::OnCloseBanner()
{
    if (Mediator* mediator = Mediator::GetInstance()) {
        mediator->GetVySTS().RecordEvent(1, "1222");
    }
    // Posted, so the button's command handler ends before the parent acts.
    if (HWND parent = ::GetParent(m_hWnd))
        ::PostMessageW(parent, kCloseBannerMessage, 0, 0);
}
