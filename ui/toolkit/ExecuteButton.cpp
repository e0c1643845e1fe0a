/*
 * Draws a button with an icon, a caption and a grey description for one AutoRunEntry, and tells
 * its parent when it is clicked. SetAction works out the two texts and the icon once and stores
 * them; DrawButton only reads them when the parent's WM_DRAWITEM is reflected back. Mouse moves
 * and the leave message keep m_hot, which selects the themed highlight. The button owns its icon
 * and holds the theme service from constructor to destructor.
 */
#include "ui/toolkit/ExecuteButton.h"

#include "platform/DisplayText.h"
#include "platform/PathParts.h"
#include "resources/StringIds.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

#include <shellapi.h>
#include <vssym32.h>

#include <vector>

namespace {

constexpr COLORREF kDescriptionGrey = RGB(0x8A, 0x8A, 0x8A);

// A null window makes GetDC return the DC of the whole screen, so this works before a main window
// exists. If no DC is available, the result is 96, the default screen DPI.
int MainWindowDpiY()
{
    CWnd* main = AfxGetMainWnd();
    HDC dc = ::GetDC(main ? main->m_hWnd : nullptr);
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
    if (dc)
        ::ReleaseDC(main ? main->m_hWnd : nullptr, dc);
    return dpi;
}

// Compares the end of the path without regard to case; the extension is passed with its dot. A
// path shorter than the extension gives false, which keeps the pointer arithmetic inside the
// string.
bool HasExtension(const std::wstring& path, const wchar_t* extension)
{
    const size_t length = ::wcslen(extension);
    return path.size() >= length && ::_wcsicmp(path.c_str() + path.size() - length, extension) == 0;
}

// Takes the first icon of a program or library, and the icon the shell shows for other files and
// folders. The caller owns the result and must destroy it; null means the path is empty, does not
// exist or has no icon.
HICON LoadTargetIcon(const std::wstring& source)
{
    if (source.empty() || ::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    if (HasExtension(source, L".exe") || HasExtension(source, L".dll")) {
        HICON icon = ::ExtractIconW(::GetModuleHandleW(nullptr), source.c_str(), 0);
        // 1 means "not an icon file"; treat it as none.
        return reinterpret_cast<UINT_PTR>(icon) > 1 ? icon : nullptr;
    }
    SHFILEINFOW info {};
    if (::SHGetFileInfoW(source.c_str(), 0, &info, sizeof(info), SHGFI_ICON))
        return info.hIcon;
    return nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(ExecuteButton, CButton)
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

ExecuteButton::ExecuteButton()
{
    const int dpi = MainWindowDpiY();
    // Converts points to pixels: 9 points at 96 DPI is 12 and 7 points is 9. The negative sign
    // asks for character height instead of cell height. The DPI is read once, at construction.
    m_captionFont.Description().lfHeight = -::MulDiv(9, dpi, 72);
    m_captionFont.Recreate();
    m_descriptionFont.Description().lfHeight = -::MulDiv(7, dpi, 72);
    m_descriptionFont.Recreate();
    m_themeService = ThemeService::Acquire();
}

ExecuteButton::~ExecuteButton()
{
    if (m_icon)
        ::DestroyIcon(m_icon);
    ThemeService::Release();
}

void ExecuteButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // The low four bits hold the button type. They are cleared first, since BS_OWNERDRAW merged
    // with an earlier type would give a different one.
    ModifyStyle(0xF, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

// May be called again to change the entry, and before the window exists; then nothing is
// invalidated. The kind decides where texts and icon come from.
void ExecuteButton::SetAction(const AutoRunEntry& entry)
{
    m_action = entry;
    std::wstring name;
    std::wstring folder;
    SplitPath(entry.path.GetString(), name, folder);
    std::wstring iconSource;
    switch (entry.kind) {
    case AutoRunEntry::kOpenFolder:
        m_caption.LoadString(IDS_OPEN_FOLDER_TO_VIEW);
        m_description.LoadString(IDS_WINDOWS_EXPLORER);
        iconSource = RemoveBackslash(folder);
        break;
    // The caption is the file's name, but description and icon come from entry.program.
    case 3:
    case 4:
    case 5:
        m_caption = name.c_str();
        m_description = GetFileDescription(entry.program.GetString());
        iconSource = entry.program.GetString();
        break;
    default:
        m_caption = name.c_str();
        m_description.LoadString(IDS_OPEN_FILE);
        iconSource = entry.path.GetString();
        break;
    }
    // The previous icon belongs to this button and is released before its handle is overwritten.
    // The new one may be null, in which case DrawButton leaves the icon out.
    if (m_icon)
        ::DestroyIcon(m_icon);
    m_icon = LoadTargetIcon(iconSource);
    if (m_hWnd)
        Invalidate();
}

// Windows sends WM_DRAWITEM to the parent; it is handled here when it is reflected to the button.
// TRUE reports the drawing as done.
BOOL ExecuteButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_DRAWITEM) {
        DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        if (result)
            *result = TRUE;
        return TRUE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

void ExecuteButton::DrawButton(const DRAWITEMSTRUCT& item)
{
    const HDC dc = item.hDC;
    CRect rect = item.rcItem;
    m_pressed = (item.itemState & ODS_SELECTED) != 0;
    // Matched by RestoreDC at the end, so text colour and background mode do not leak to the
    // caller's DC.
    const int saved = ::SaveDC(dc);
    ::SetBkMode(dc, TRANSPARENT);

    // When the button is not hot or themes cannot be used, no background is drawn here and the
    // white from OnEraseBkgnd remains.
    if (m_hot && ThemeService::CanDrawThemed()) {
        ThemeData theme;
        const auto drawBackground = VisualStyles::Bound<VisualStyles::DrawThemeBackgroundFn>(
            VisualStyles::kDrawThemeBackground);
        if (theme.Open(L"BUTTON", m_hWnd) && drawBackground)
            drawBackground(theme, dc, BP_PUSHBUTTON, PBS_HOT, &rect, nullptr);
    }

    if (m_icon) {
        ICONINFO info {};
        // An icon's hot spot is its centre, so twice yHotspot is its height. In a button 48 high,
        // a hot spot of 16 gives (48 - 32) / 2 = 8 pixels above the icon. If GetIconInfo fails, a
        // 32-pixel icon is assumed.
        int hotSpotY = 16;
        if (::GetIconInfo(m_icon, &info)) {
            hotSpotY = static_cast<int>(info.yHotspot);
            // GetIconInfo creates copies of both bitmaps, which would leak with every repaint if
            // they were not deleted.
            if (info.hbmColor)
                ::DeleteObject(info.hbmColor);
            if (info.hbmMask)
                ::DeleteObject(info.hbmMask);
        }
        int x = rect.left;
        int y = rect.top + (rect.Height() - 2 * hotSpotY) / 2;
        if (m_pressed) {
            ++x;
            ++y;
        }
        ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon), 0, x, y, 0, 0, DST_ICON);
    }

    if (m_pressed)
        rect.OffsetRect(1, 1);
    CRect captionRect(rect.left + ScaleXForDpi(38), rect.top + ScaleYForDpi(4), rect.right - ScaleXForDpi(15),
        rect.bottom - ScaleYForDpi(4));
    HGDIOBJ oldFont = ::SelectObject(dc, m_captionFont.Handle());
    // The name is fitted to slightly less width than it is drawn in, which leaves a small margin
    // at the right. DT_NOPREFIX below keeps an ampersand in a file name from turning into an
    // underline.
    CRect fitRect = captionRect;
    fitRect.right -= ScaleXForDpi(3);
    const std::wstring caption = FitFileNameToWidth(dc, m_caption.GetString(), fitRect);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &captionRect, DT_SINGLELINE | DT_NOPREFIX);

    if (m_pressed)
        rect.OffsetRect(1, 1);
    ::SelectObject(dc, m_descriptionFont.Handle());
    // Measured first, so the drawing rectangle is exactly as wide as the text. Once moved, the
    // description starts 40 scaled pixels from the left, even with DT_CENTER.
    CRect measured(0, 0, rect.Width(), rect.Height());
    ::DrawTextW(dc, m_description.GetString(), m_description.GetLength(), &measured,
        DT_CALCRECT | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    CRect descriptionRect(measured);
    descriptionRect.MoveToXY(rect.left + ScaleXForDpi(40), rect.top + ScaleYForDpi(20));
    ::SetTextColor(dc, kDescriptionGrey);
    ::DrawTextW(dc, m_description.GetString(), m_description.GetLength(), &descriptionRect,
        DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
    ::RestoreDC(dc, saved);
}

BOOL ExecuteButton::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    return TRUE;
}

void ExecuteButton::OnMouseMove(UINT flags, CPoint point)
{
    // A drag that started elsewhere and crosses the button with the left button held does not
    // highlight it.
    if ((flags & MK_LBUTTON) && !m_hot)
        return;
    POINT cursor {};
    ::GetCursorPos(&cursor);
    // During a press the button has the capture and gets moves from outside its area, so the
    // window under the cursor is checked.
    if (::WindowFromPoint(cursor) == m_hWnd && !m_hot) {
        m_hot = TRUE;
        Invalidate();
        // Windows drops a TME_LEAVE request once it has been delivered, so it is made anew each
        // time the button turns hot. Without it the highlight would stay after the cursor has
        // left.
        TRACKMOUSEEVENT track {};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        ::TrackMouseEvent(&track);
    }
    CButton::OnMouseMove(flags, point);
}

void ExecuteButton::OnMouseLeave()
{
    if (m_hot) {
        m_hot = FALSE;
        Invalidate();
    }
    CButton::OnMouseLeave();
}

void ExecuteButton::OnLButtonUp(UINT flags, CPoint point)
{
    // Only the kind travels with the message. SendMessage waits, so the parent has finished its
    // handling before the base class sees the release.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_EXECUTE_ACTION, static_cast<WPARAM>(m_action.kind), 0);
    CButton::OnLButtonUp(flags, point);
}

// Reads the description from the file's version resource, using the first language and code page
// pair listed there. A missing file, a missing resource or a missing entry gives an empty string.
CString GetFileDescription(const wchar_t* path)
{
    if (!path || ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return CString();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return CString();
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(path, 0, size, data.data()))
        return CString();
    struct Translation {
        WORD language;
        WORD codePage;
    };
    // This pointer and value below point into data, so the buffer must outlive their use.
    Translation* translation = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
            &length)
        || length < sizeof(Translation))
        return CString();
    // Language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904B0\FileDescription, 40
    // characters, which fits the buffer.
    wchar_t query[64] {};
    ::swprintf(query, 64, L"\\StringFileInfo\\%04X%04X\\FileDescription", translation->language,
        translation->codePage);
    wchar_t* value = nullptr;
    if (!::VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) || !value)
        return CString();
    CString description;
    // Copies the text out before data is freed on return.
    description.Format(L"%s", value);
    return description;
}
