#pragma once
// The main frame's client pane: it holds the frame's content window above
// an optional band at its bottom, kept free for the banner area. The close
// button of the banner is its child and sends it command 20000.

#include "compat/afx/Afx.h"

class MektoView : public CWnd {
public:
    MektoView() = default;

    // The window that fills the view above the band; null until set.
    void SetContentWindow(CWnd* content) { content_ = content; }
    CWnd* GetContentWindow() const { return content_; }
    void SetBandHeight(int height) { bandHeight_ = height; }
    int GetBandHeight() const { return bandHeight_; }

    // Places the content window at the client's top left with the client
    // width and the height above the band, 0 when the band takes it all.
    void LayoutContent();

    // The command of the banner's close button.
    static constexpr UINT kCloseBannerCommand = 20000;
    // What the view posts to its frame after the banner's close button.
    static constexpr UINT kCloseBannerMessage = WM_APP + 70; // 32838

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnCloseBanner();
    DECLARE_MESSAGE_MAP()

private:
    CWnd* content_ = nullptr;
    int bandHeight_ = 0;
};
