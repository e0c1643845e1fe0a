/*
 * Adds thumbnails, a picture tip, stored view options and drag and drop to the virtual list. Rows
 * are list positions and are translated to entry indices through GUI::Manager, which takes
 * thumbnail requests for rows; OnThumbnailReady then updates the tip, the main window and the cell
 * that waited for the entry. In the large icon view OnCustomDraw paints the pictures itself over
 * an empty image list whose size sets the cell. The tip follows m_tipRow and the Ctrl and Alt
 * keys, read in CheckPreviewKeys. Both drag directions leave the work on files to the parent
 * window.
 */
#include "ui/toolkit/MainList.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "platform/ShellServices.h"
#include "platform/ShellThumbnails.h"
#include "ui/controllers/BaseNameSpace.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/ModeManager.h"
#include "ui/toolkit/GaugeControls.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Without a mediator or settings manager the value is dropped silently.
void WriteNumberOption(std::uint32_t id, std::int32_t value)
{
    Mediator* mediator = Mediator::GetInstance();
    EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    // In memory: the settings manager writes them back at exit.
    if (settings)
        settings->GetStorage().SetInt(id, value);
}

std::wstring Expanded(const wchar_t* text)
{
    wchar_t buffer[MAX_PATH * 2] {};
    const DWORD length = ::ExpandEnvironmentStringsW(text, buffer, MAX_PATH * 2);
    // The returned length counts the terminating null, and a value above the buffer size of 520
    // means the text did not fit. Both failures give an empty string, which callers must test for.
    if (length == 0 || length > MAX_PATH * 2)
        return std::wstring();
    return buffer;
}

// IImageList, which the import libraries do not define.
const IID kImageListInterface = {0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

BOOL KeyDown(int key)
{
    // The high bit says the key is down at this moment; the low bit, about earlier presses, is
    // masked out.
    return (::GetAsyncKeyState(key) & 0x8000) != 0;
}

} // namespace

void FreeThumbnailCache()
{
    DeleteShellItemImages();
}

BEGIN_MESSAGE_MAP(MektoMainListCtrl, MektoVirtualListCtrl)
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &MektoMainListCtrl::OnCustomDraw)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &MektoMainListCtrl::OnMainItemChanged)
    ON_NOTIFY_REFLECT(LVN_ENDSCROLL, &MektoMainListCtrl::OnEndScroll)
    ON_NOTIFY_REFLECT(LVN_ODCACHEHINT, &MektoMainListCtrl::OnCacheHint)
    ON_NOTIFY_REFLECT(LVN_DELETEALLITEMS, &MektoMainListCtrl::OnDeleteAllItems)
    ON_MESSAGE(WM_SHOW_IMAGE_TIP, &MektoMainListCtrl::OnShowImageTipMessage)
    ON_MESSAGE(WM_THUMBNAIL_READY, &MektoMainListCtrl::OnThumbnailReady)
    ON_MESSAGE(WM_MODIFIER_KEYS_CHANGED, &MektoMainListCtrl::OnModifierKeysChanged)
END_MESSAGE_MAP()

MektoMainListCtrl::MektoMainListCtrl() = default;

MektoMainListCtrl::~MektoMainListCtrl()
{
    // OnDestroy has normally removed the tip and cleared the pointer already. This covers a list
    // that goes away without it. The tip frees itself, so the pointer is just cleared and not
    // deleted.
    if (m_previewTip && ::IsWindow(m_previewTip->m_hWnd))
        m_previewTip->DestroyWindow(); // deletes itself
    m_previewTip = nullptr;
}

void MektoMainListCtrl::OnDestroy()
{
    if (m_previewTip && ::IsWindow(m_previewTip->m_hWnd))
        m_previewTip->DestroyWindow();
    m_previewTip = nullptr;
    MektoVirtualListCtrl::OnDestroy();
}

// ---------------------------------------------------------------- options

void MektoMainListCtrl::SetSortColumn(int column)
{
    MektoVirtualListCtrl::SetSortColumn(column);
    // The member is stored rather than the argument, so the option holds what the base class
    // settled on.
    WriteNumberOption(Option::ListViewSortIndex, m_sortColumn);
}

void MektoMainListCtrl::SetViewMode(int mode)
{
    MektoVirtualListCtrl::SetViewMode(mode);
    WriteNumberOption(Option::ListViewStyle1200, GetViewMode());
}

// Suspensions nest: with two calls here and two of ResumeRedraw, drawing is switched off by the
// first and on by the last. Each call needs its ResumeRedraw. One resume too many takes the count
// to -1, and the next suspension then reaches 0 and does not switch drawing off.
void MektoMainListCtrl::SuspendRedraw()
{
    if (::InterlockedIncrement(&m_redrawSuspension) == 1 && m_hWnd)
        SendMessage(WM_SETREDRAW, FALSE);
}

void MektoMainListCtrl::ResumeRedraw()
{
    if (::InterlockedDecrement(&m_redrawSuspension) == 0 && m_hWnd) {
        // The icon views arrange their rows when drawing resumes. Arranged
        // while drawing is still off, no row moves then: Wine's list would
        // otherwise repaint each of tens of thousands of rows it moves, one
        // request to its server apiece, for seconds.
        const DWORD style = GetStyle();
        const DWORD view = style & LVS_TYPEMASK;
        if ((style & LVS_AUTOARRANGE) && (view == LVS_ICON || view == LVS_SMALLICON))
            SendMessage(LVM_ARRANGE, LVA_DEFAULT);
        SendMessage(WM_SETREDRAW, TRUE);
        // Switching drawing on does not repaint what changed in the meantime.
        Invalidate();
    }
}

// ---------------------------------------------------------------- image lists

void MektoMainListCtrl::AttachImageLists()
{
    Mediator* mediator = Mediator::GetInstance();
    ModeManager* modes = mediator ? mediator->GetModeManager() : nullptr;
    if (HIMAGELIST small = modes ? modes->GetSmallSystemImageList() : nullptr)
        SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
    RecreateLargeImageList();
}

void MektoMainListCtrl::RecreateLargeImageList()
{
    // The control lets go of the old list before it is deleted, so it does not hold a dead handle.
    // The new list stays empty; its image size is what gives the icon cells their size.
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    m_largeImages.DeleteImageList();
    m_largeImages.Create(m_thumbnailSize, m_thumbnailSize, ILC_COLOR32, 0, 0);
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_largeImages.GetSafeHandle()));
}

BOOL MektoMainListCtrl::OnMouseWheel(UINT flags, short delta, CPoint)
{
    // The comparison is exact, so Ctrl together with Shift or a mouse button does not zoom.
    if (flags == MK_CONTROL && m_thumbnailsEnabled && GetViewMode() == kViewLargeIcons) {
        int size = m_thumbnailSize;
        if (delta < 0 && size > kMinThumbnailSize)
            size -= kThumbnailStep;
        else if (delta > 0 && size < kMaxThumbnailSize)
            size += kThumbnailStep;
        // At either limit the size is unchanged and the image list is not rebuilt.
        if (size != m_thumbnailSize) {
            m_thumbnailSize = size;
            RecreateLargeImageList();
        }
    }
    Default();
    return TRUE;
}

// ---------------------------------------------------------------- rows

BOOL MektoMainListCtrl::IsImageRow(int row)
{
    GUI::Manager* manager = GUI::GetController();
    if (!manager)
        return FALSE;
    // Flags are kept by entry, so the row is translated first. With no manager the row counts as
    // no image.
    return (manager->GetEntryFlags(manager->GetRowEntryIndex(row)) & GUI::Manager::kEntryImage) != 0;
}

std::shared_ptr<Gdiplus::Image> MektoMainListCtrl::GetRowThumbnail(int row)
{
    GUI::Manager* manager = GUI::GetController();
    return manager ? manager->GetThumbnail(row) : nullptr;
}

// The list asks for display data for rows it needs to show, which makes this the place to request
// their thumbnails.
void MektoMainListCtrl::OnGetDispInfo(LVITEMW* item)
{
    if (IsImageRow(item->iItem)) {
        if (GUI::Manager* manager = GUI::GetController())
            manager->RequestThumbnail(item->iItem);
    }
    MektoVirtualListCtrl::OnGetDispInfo(item);
}

HWND MektoMainListCtrl::MainWindow() const
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd)
        return main->m_hWnd;
    // Without a main window the topmost ancestor of the list receives the messages.
    return ::GetAncestor(m_hWnd, GA_ROOT);
}

void MektoMainListCtrl::OnMainItemChanged(NMHDR* header, LRESULT* result)
{
    const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    ::PostMessageW(MainWindow(), WM_MAIN_LIST_CHANGED, 0, 0);
    // An item of -1 means the change applies to the whole list and is passed on as such. A row
    // that merely loses its selection leads to WM_MAIN_LIST_CHANGED alone. The messages are
    // posted, so they are handled after the list has finished its change.
    if ((change->uNewState & LVIS_SELECTED) || change->iItem == -1) {
        m_lastSelectedRow = change->iItem;
        ::PostMessageW(MainWindow(), WM_MAIN_LIST_SHOW_ROW, static_cast<WPARAM>(change->iItem), 0);
    }
    VirtualListCtrl::OnItemChanged(header, result);
}

LRESULT MektoMainListCtrl::OnThumbnailReady(WPARAM wParam, LPARAM)
{
    // The message carries an entry index and not a row, since rows may have been reordered since
    // the request.
    const int entry = static_cast<int>(wParam);
    GUI::Manager* manager = GUI::GetController();
    // ShowImageTip leaves m_tipRow set when the picture is not there yet, so the tip can be tried
    // again now.
    if (manager && m_tipRow >= 0 && !IsTipVisible() && manager->GetRowEntryIndex(m_tipRow) == entry)
        ShowImageTip(m_tipRow);
    if (manager && m_lastSelectedRow >= 0 && manager->GetRowEntryIndex(m_lastSelectedRow) == entry)
        ::PostMessageW(MainWindow(), WM_MAIN_LIST_SHOW_ROW, static_cast<WPARAM>(m_lastSelectedRow), 0);
    // Recorded before the redraw, because DrawThumbnail uses an entry's picture only when it is in
    // this set. Other views record it too, so a later switch to large icons finds it.
    m_readyEntries.insert(entry);
    if (manager && m_thumbnailsEnabled && GetViewMode() == kViewLargeIcons) {
        // A negative row means the entry is not in the list at present.
        const int row = manager->FindListIndexByEntryId(entry);
        if (row >= 0)
            RedrawItems(row, row);
    }
    return 0;
}

// ---------------------------------------------------------------- thumbnails

std::wstring MektoMainListCtrl::PlaceholderFolder()
{
    return Expanded(L"%AppData%\\Quorbel\\Mekto");
}

// Gives the shell something on disk from which to derive a type image: an empty directory for
// folder rows, an empty file with the row's extension for others. The result is empty when the
// folder variable cannot be expanded. Directories are made one level at a time because
// CreateDirectoryW does not create missing parents.
std::wstring MektoMainListCtrl::MakePlaceholderPath(const std::wstring& rowText, BOOL folderRow)
{
    const std::wstring folder = PlaceholderFolder();
    if (folder.empty())
        return std::wstring();
    ::CreateDirectoryW(Expanded(L"%AppData%\\Quorbel").c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    if (folderRow) {
        const std::wstring empty = folder + L"\\empty";
        ::CreateDirectoryW(empty.c_str(), nullptr);
        return empty;
    }
    // An entry name from an archive never steers where the placeholder goes:
    // only a plain extension is kept, and it is added after the expansion.
    std::wstring name = rowText;
    // A trailing asterisk is not part of the name: "photo.png*" gives the extension ".png" and, if
    // that passes as plain, the file "temp.png". A name without a dot gives "temp".
    if (!name.empty() && name.back() == L'*')
        name.pop_back();
    const size_t dot = name.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    if (!IsPlainFileExtension(extension))
        extension.clear();
    const std::wstring path = folder + L"\\temp" + extension;
    // CREATE_NEW leaves an existing placeholder untouched. The path is returned even if creation
    // fails, since the usual reason is that the file is already there.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return path;
}

Gdiplus::Bitmap* MektoMainListCtrl::GetShellThumbnail(int size, HDC dc, const std::wstring& path)
{
    return GetShellItemImage(dc, path, size, ShellImageFailure::Retry);
}

void MektoMainListCtrl::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    *result = DrawDropHighlight(draw);
    // The value from DrawDropHighlight stands in the other views and for draw stages not handled
    // below.
    if (!m_thumbnailsEnabled || GetViewMode() != kViewLargeIcons)
        return;
    // Without this answer the list would send no per-item stages and DrawThumbnail would not run.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        DrawThumbnail(draw);
    }
}

// Tries three sources in turn: the entry's own picture once it is ready and its file exists, then
// the shell's image for a placeholder of the same type, then the plain icon. Whatever is found is
// centred and stands on a common bottom line.
void MektoMainListCtrl::DrawThumbnail(NMLVCUSTOMDRAW* draw)
{
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    const RECT item = draw->nmcd.rc;
    if (::IsRectEmpty(&item))
        return;
    GUI::Manager* manager = GUI::GetController();
    // Holds a share of the entry's picture until drawing is done. The shell image has no owner
    // here and must not be deleted.
    std::shared_ptr<Gdiplus::Image> own;
    Gdiplus::Image* image = nullptr;
    if (manager && IsImageRow(row)) {
        const int entry = manager->GetRowEntryIndex(row);
        const std::wstring path = manager->GetThumbnailPath(entry);
        if (m_readyEntries.count(entry) && !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            own = GetRowThumbnail(row);
            image = own.get();
        }
    }
    int iconIndex = -1;
    if (!image) {
        LVITEMW info {};
        info.mask = LVIF_IMAGE;
        info.iItem = row;
        GetItem(&info);
        iconIndex = info.iImage;
        // Folders are recognised by their icon index, which the list itself supplies.
        const BOOL folderRow = info.iImage == GetFolderIconIndex();
        const std::wstring path = MakePlaceholderPath(std::wstring(GetItemText(row, 0).GetString()), folderRow);
        if (!path.empty())
            image = GetShellThumbnail(m_thumbnailSize, draw->nmcd.hdc, path);
    }
    if (!image) {
        // The normal image list is an empty one of thumbnail size, so the
        // list's own drawing would leave the cell blank.
        DrawRowIcon(draw->nmcd.hdc, item, iconIndex);
        return;
    }
    const double width = image->GetWidth();
    const double height = image->GetHeight();
    // An image that failed to load reports a size of 0 and would break the scaling.
    if (width <= 0 || height <= 0)
        return;
    const double size = m_thumbnailSize;
    // The smaller factor keeps the proportions, and 1.0 keeps small pictures from being enlarged.
    // With a size of 128, a 512 by 256 picture gets min(0.25, 0.5) and is drawn 128 by 64.
    const double scale = std::min(width > size ? size / width : 1.0, height > size ? size / height : 1.0);
    const int drawnWidth = static_cast<int>(width * scale);
    const int drawnHeight = static_cast<int>(height * scale);
    const int x = item.left + (item.right - item.left - drawnWidth) / 2;
    // Bottom-aligned: with an item top of 10, a size of 128 and a drawn height of 64, y is 76 and
    // the picture ends at 140 whatever its height.
    const int y = item.top + m_thumbnailSize - drawnHeight + 2;
    Gdiplus::Graphics graphics(draw->nmcd.hdc);
    graphics.DrawImage(image, x, y, drawnWidth, drawnHeight);
}

HIMAGELIST MektoMainListCtrl::RowIconList(int* edge) const
{
    // The system lists share their indices across sizes: take the largest
    // whose icons fit the thumbnail cell.
    struct Candidate {
        int list;
        int edge;
    };
    // Ordered from large to small, since the first one that fits is taken.
    static const Candidate candidates[] = {{SHIL_JUMBO, 256}, {SHIL_EXTRALARGE, 48}, {SHIL_LARGE, 32}};
    for (const Candidate& candidate : candidates) {
        // For a thumbnail size of 96 the jumbo list is passed over and the 48 pixel one is tried.
        // The smallest list is exempt, so there is a candidate for cells below 32 as well.
        if (candidate.edge > m_thumbnailSize && candidate.list != SHIL_LARGE)
            continue;
        void* list = nullptr;
        if (FAILED(::SHGetImageList(candidate.list, kImageListInterface, &list)) || !list)
            continue;
        // The interface pointer is the image list handle.
        const HIMAGELIST handle = static_cast<HIMAGELIST>(list);
        int width = 0;
        int height = 0;
        // The edges in the table are nominal; the size reported by the list decides, and it is
        // also what the caller gets in edge.
        if (!ImageList_GetIconSize(handle, &width, &height) || width <= 0 || width > std::max(m_thumbnailSize, 32))
            continue;
        *edge = width;
        return handle;
    }
    return nullptr;
}

void MektoMainListCtrl::DrawRowIcon(HDC dc, const RECT& item, int iconIndex)
{
    if (iconIndex < 0)
        return;
    int edge = 0;
    const HIMAGELIST icons = RowIconList(&edge);
    // An index beyond the list draws nothing. When no list is found, edge keeps its 0.
    if (!icons || iconIndex >= ImageList_GetImageCount(icons))
        return;
    const int x = item.left + (item.right - item.left - edge) / 2;
    // The same bottom line as in DrawThumbnail: a size of 96 and an edge of 48 start the icon 50
    // pixels below the item's top.
    const int y = item.top + m_thumbnailSize - edge + 2;
    ImageList_Draw(icons, iconIndex, dc, x, y, ILD_TRANSPARENT);
}

// ---------------------------------------------------------------- picture tip

BOOL MektoMainListCtrl::IsTipVisible() const
{
    return m_previewTip && m_previewTip->m_hWnd && ::IsWindowVisible(m_previewTip->m_hWnd);
}

// Ends the preview completely: leave tracking is cancelled, the keys count as up and the row is
// forgotten. Places that just hide the window keep m_tipRow, so that pressing the keys again can
// bring the tip back.
void MektoMainListCtrl::HideImageTip()
{
    if (m_tracking) {
        TRACKMOUSEEVENT track {sizeof(track), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&track);
        m_tracking = FALSE;
    }
    m_previewKeysDown = FALSE;
    if (m_previewTip && m_previewTip->m_hWnd)
        m_previewTip->ShowWindow(SW_HIDE);
    m_tipRow = -1;
}

BOOL MektoMainListCtrl::CheckPreviewKeys()
{
    // One Alt and one Ctrl key must be down together, on either side of the keyboard.
    const BOOL down = (KeyDown(VK_LMENU) || KeyDown(VK_RMENU)) && (KeyDown(VK_LCONTROL) || KeyDown(VK_RCONTROL));
    // The result tells whether the state differs from the last call: holding the keys over two
    // calls gives TRUE and then FALSE.
    const BOOL changed = down != m_previewKeysDown;
    m_previewKeysDown = down;
    // The first time the keys go down after a fill, thumbnails for the rows on screen are
    // requested.
    if (down && !m_visibleRequested)
        RequestVisibleThumbnails();
    return changed;
}

void MektoMainListCtrl::ShowImageTip(int row)
{
    GUI::Manager* manager = GUI::GetController();
    CWnd* top = GetTopLevelParent();
    // The tip belongs to an active window with previews enabled. Otherwise it is hidden and
    // m_tipRow keeps its old value.
    if (!manager || !manager->IsImagePreviewEnabled() || !top || ::GetActiveWindow() != top->m_hWnd) {
        if (m_previewTip && m_previewTip->m_hWnd)
            m_previewTip->ShowWindow(SW_HIDE);
        return;
    }
    // Set before the tests below, so that OnModifierKeysChanged and OnThumbnailReady know which
    // row to retry when keys or picture arrive later.
    m_tipRow = row;
    // The keys are read again here: the pointer may have been over the list
    // since before they went down, and then nothing else has noticed them.
    CheckPreviewKeys();
    if (!m_previewKeysDown || row == -1 || !IsImageRow(row)) {
        if (m_previewTip && m_previewTip->m_hWnd)
            m_previewTip->ShowWindow(SW_HIDE);
        return;
    }
    std::shared_ptr<Gdiplus::Image> picture = GetRowThumbnail(row);
    if (!picture) {
        if (m_previewTip && m_previewTip->m_hWnd)
            m_previewTip->ShowWindow(SW_HIDE);
        return;
    }
    // Made at first need and then reused for further rows.
    if (!m_previewTip) {
        m_previewTip = new MektoToolTipCtrl;
        m_previewTip->m_wheelTarget = m_hWnd;
    }
    m_previewTip->m_picture = picture;
    CRect bounds;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    // GetItemRect answers in client coordinates, while the tip is a window placed on the screen.
    ClientToScreen(&bounds);
    m_previewTip->ShowAt(bounds);
    // Recorded once until OnDeleteAllItems clears the flag, not for each tip shown.
    if (!m_previewEventSent) {
        m_previewEventSent = TRUE;
        if (Mediator* mediator = Mediator::GetInstance())
            mediator->GetVySTS().RecordEvent(1, "95");
    }
}

LRESULT MektoMainListCtrl::OnShowImageTipMessage(WPARAM wParam, LPARAM)
{
    // The sender widened the row to WPARAM; narrowing it again restores -1 for no row.
    ShowImageTip(static_cast<int>(wParam));
    return 0;
}

// Finds the rows on screen by probing points with hit tests and requests a thumbnail for each row
// hit. The first row's rectangle sets the step, so cells are taken to be of equal size.
void MektoMainListCtrl::RequestVisibleThumbnails()
{
    GUI::Manager* manager = GUI::GetController();
    if (!manager || GetItemCount() == 0)
        return;
    // Set even if no row is hit below; from then on OnCacheHint adds the rows that scroll into
    // view.
    m_visibleRequested = TRUE;
    LOGFONTW font {};
    if (HFONT handle = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
        ::GetObjectW(handle, sizeof(font), &font);
    // Half the font height puts the first probe inside a row: a height of -12 gives 6. The visible
    // header lies within the client area, so one 24 pixels high moves the start down to 30.
    const int margin = std::max(1, static_cast<int>(std::abs(font.lfHeight) / 2));
    int top = margin;
    const HWND header = GetHeaderCtrl();
    if (header && ::IsWindowVisible(header)) {
        RECT headerRect {};
        ::GetWindowRect(header, &headerRect);
        top += headerRect.bottom - headerRect.top;
    }
    CRect client;
    GetClientRect(&client);
    auto hit = [this](int x, int y) {
        LVHITTESTINFO info {};
        info.pt = {x, y};
        SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
        // A point that meets no item gives -1, which ends the loops below.
        return info.iItem;
    };
    int row = hit(margin, top);
    if (row < 0)
        return;
    CRect first;
    GetItemRect(row, &first, LVIR_BOUNDS);
    // At least 1, so that the loops advance even with an empty rectangle.
    const int rowHeight = std::max(1, first.Height());
    const int cellWidth = std::max(1, first.Width());
    if (GetViewMode() == kViewDetails) {
        // Details has one row per line, so a single column of probes is enough, and the first miss
        // is the end of the rows.
        for (int y = first.CenterPoint().y; (row = hit(first.CenterPoint().x, y)) >= 0; y += rowHeight)
            manager->RequestThumbnail(row);
        return;
    }
    // The other views are scanned as a grid. A miss ends its line, and a line without a single hit
    // ends the scan.
    for (int y = first.CenterPoint().y; y < client.bottom; y += rowHeight) {
        int hits = 0;
        for (int x = first.CenterPoint().x; x < client.right; x += cellWidth) {
            row = hit(x, y);
            if (row < 0)
                break;
            manager->RequestThumbnail(row);
            ++hits;
        }
        if (hits == 0)
            break;
    }
}

LRESULT MektoMainListCtrl::OnModifierKeysChanged(WPARAM, LPARAM)
{
    GUI::Manager* manager = GUI::GetController();
    // CheckPreviewKeys comes last because it updates the stored state; the message is ignored when
    // that state has not changed.
    if (!manager || !manager->IsImagePreviewEnabled() || !CheckPreviewKeys())
        return 0;
    // Releasing the keys hides the tip but keeps m_tipRow, so that pressing them again over the
    // same row shows it.
    if (!m_previewKeysDown) {
        if (IsTipVisible())
            m_previewTip->ShowWindow(SW_HIDE);
    } else if (m_tipRow >= 0 && !IsTipVisible()) {
        ShowImageTip(m_tipRow);
    }
    return 0;
}

void MektoMainListCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // The first move after entering asks for WM_MOUSELEAVE, without which HideImageTip would not
    // run on leaving. If the request fails, the next move tries again.
    if (!m_tracking) {
        TRACKMOUSEEVENT track {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_tracking = ::TrackMouseEvent(&track);
        CheckPreviewKeys();
    }
    MektoVirtualListCtrl::OnMouseMove(flags, point);
}

void MektoMainListCtrl::OnMouseLeave()
{
    HideImageTip();
    MektoVirtualListCtrl::OnMouseLeave();
}

INT_PTR MektoMainListCtrl::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    // The base method is const, but sending messages and changing the tip need a mutable list.
    auto* self = const_cast<MektoMainListCtrl*>(this);
    if (m_tracking) {
        LVHITTESTINFO hit {};
        hit.pt = point;
        self->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // The picture tip belongs to the first column. The message goes out when the row differs
        // from m_tipRow, so resting on one row does not repeat it.
        if (hit.iSubItem == 0) {
            if (hit.iItem != m_tipRow)
                self->SendMessage(WM_SHOW_IMAGE_TIP, static_cast<WPARAM>(hit.iItem));
        } else if (IsTipVisible()) {
            self->HideImageTip();
        }
    }
    // Ordinary text tips are still decided by the base class.
    return MektoVirtualListCtrl::OnToolHitTest(point, info);
}

void MektoMainListCtrl::OnEndScroll(NMHDR*, LRESULT* result)
{
    *result = 0;
    GUI::Manager* manager = GUI::GetController();
    if (!manager || !manager->IsImagePreviewEnabled() || m_tipRow < 0 || !IsTipVisible())
        return;
    // Scrolling moves the row away under a still pointer. The cursor is converted to client
    // coordinates to match the item's rectangle, and the tip goes once the pointer is outside it.
    CRect bounds;
    GetItemRect(m_tipRow, &bounds, LVIR_BOUNDS);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    if (!bounds.PtInRect(cursor))
        m_previewTip->ShowWindow(SW_HIDE);
}

void MektoMainListCtrl::OnCacheHint(NMHDR* header, LRESULT* result)
{
    *result = 0;
    GUI::Manager* manager = GUI::GetController();
    // Until the preview keys have been used on this fill, scrolling requests nothing here.
    if (!manager || !manager->IsImagePreviewEnabled() || !m_visibleRequested)
        return;
    const auto* hint = reinterpret_cast<NMLVCACHEHINT*>(header);
    // Both ends of the hint are included, from the bottom up: a hint of 10 to 14 requests 14 first
    // and 10 last.
    for (int row = hint->iTo; row >= hint->iFrom; --row)
        manager->RequestThumbnail(row);
}

void MektoMainListCtrl::OnDeleteAllItems(NMHDR*, LRESULT* result)
{
    // The remembered row means nothing once the rows are gone, and the two flags start over for
    // the next fill.
    HideImageTip();
    m_visibleRequested = FALSE;
    m_previewEventSent = FALSE;
    *result = 0;
}

// ---------------------------------------------------------------- drag out

LRESULT MektoMainListCtrl::OnBeginDrag(NMLISTVIEW*)
{
    const DWORD effect = DoDragDrop();
    // An effect of 0 means that the drag was cancelled or refused, so there is nothing to finish.
    if (effect)
        OnDragFinished(effect);
    return 0;
}

BOOL MektoMainListCtrl::FillData(DataSource* data)
{
    // Only a name that makes File Explorer take the drag; the owner puts the
    // extracted entries in its place while the drop completes.
    data->CacheFileDrop({L"Revolution.mekto"});
    return TRUE;
}

BOOL MektoMainListCtrl::InitDragImage(IDragSourceHelper* helper, DataSource* data)
{
    POINT cursor {};
    ::GetCursorPos(&cursor);
    // If the helper cannot build an image from the window, the result is FALSE.
    return SUCCEEDED(helper->InitializeFromWindow(m_hWnd, &cursor, data->GetDataObject()));
}

// The mouse capture is given up first. The message is sent and not posted, so the parent is done
// with the data before this returns.
void MektoMainListCtrl::OnDropping(DataSource* data)
{
    ::ReleaseCapture();
    ::SendMessageW(::GetParent(m_hWnd), WM_DRAG_DROPPING, 0, reinterpret_cast<LPARAM>(data));
}

// ---------------------------------------------------------------- drop target

BOOL MektoMainListCtrl::IsFolderTargetRow(int row)
{
    if (!GUI::GetController())
        return FALSE;
    // A provider of another type has no rows of the expected kind, and no row is then a target.
    auto* rows = dynamic_cast<MektoListItemProvider*>(m_provider);
    MektoListItem* item = rows ? rows->GetItem(row) : nullptr;
    if (!item)
        return FALSE;
    // The row for the parent folder accepts drops as well, without a node being looked at.
    if (item->GetKind() == MektoListItem::kParent)
        return TRUE;
    auto* folderRow = dynamic_cast<NameSpaceListItem*>(item);
    return folderRow && folderRow->GetNode() && folderRow->GetNode()->IsFolder();
}

// The list refuses what it is dragging itself and offers a copy for the rest.
void MektoMainListCtrl::OnDragEnter(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result)
{
    *effect = DropSource::IsDragInProgress() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    *result = S_OK;
}

void MektoMainListCtrl::OnDragOver(DWORD, int x, int y, DWORD* effect, HRESULT* result)
{
    *result = S_OK;
    if (DropSource::IsDragInProgress()) {
        *effect = DROPEFFECT_NONE;
        return;
    }
    *effect = DROPEFFECT_COPY;
    POINT point {x, y};
    // OLE passes screen coordinates, whereas the hit test wants client ones.
    ScreenToClient(&point);
    LVHITTESTINFO hit {};
    hit.pt = point;
    const int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // Drag-over calls repeat while the mouse rests, so an unchanged row ends here without another
    // folder check.
    if (row == m_dropHighlight)
        return;
    // Only the icon, label or state icon counts as being on a row. Elsewhere the highlight is
    // removed, yet the copy effect stays, so dropping beside a folder is still accepted.
    if (row < 0 || !(hit.flags & (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON))) {
        SetDropHighlight(-1);
        return;
    }
    SetDropHighlight(IsFolderTargetRow(row) ? row : -1);
}

void MektoMainListCtrl::OnDragLeave(HRESULT* result)
{
    SetDropHighlight(-1);
    *result = S_OK;
}

// The message is posted, so the drag source's call returns before the parent starts on the files.
void MektoMainListCtrl::OnDrop(IDataObject*, DWORD, int, int, DWORD*, HRESULT* result)
{
    ::PostMessageW(::GetParent(m_hWnd), WM_FILES_DROPPED, 2, 0);
    *result = S_OK;
}
