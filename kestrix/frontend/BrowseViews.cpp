/*
 * Shows the document's tree in a list and a tree control and lets the user walk through it. Rows
 * and nodes carry raw pointers to the document's items, good only as long as that tree lives, so
 * folder pointers arriving by message are checked against the document first. A choice in the tree
 * goes through the frame to the list; entering a folder or going up in the list goes through the
 * frame to the tree. Columns are numeric ids kept in the registry and looked up for header, width
 * and text. In preview mode the icons are painted here, from sample files made per extension.
 */
#include "kestrix/frontend/BrowseViews.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <uxtheme.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/ArchiveDoc.h"
#include "kestrix/frontend/FileTypeIconCache.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "resources/kestrix/BrowseIds.h"

using NKestrix::CZipItem;
using NKestrix::CZipItemFolder;

namespace {

constexpr wchar_t kListSection[] = L"FileListView";
constexpr wchar_t kColumnListValue[] = L"ColumnList";
// Column ids in display order: name, type, packed size, encrypted, size, rate, modified.
constexpr std::uint16_t kDefaultColumns[] = {0, 7, 11, 8, 2, 16, 6};

struct ColumnLayout {
    int alignment;
    int width;
};

// Indexed by column id, so the order must match the header table in ColumnHeader and the cases in
// ColumnText. Id 2, the size, is right-aligned and 100 wide.
constexpr ColumnLayout kLayouts[kColumnIdCount] = {
    {LVCFMT_LEFT, 200},   {LVCFMT_LEFT, 300},  {LVCFMT_RIGHT, 100}, {LVCFMT_CENTER, 50}, {LVCFMT_LEFT, 150},
    {LVCFMT_LEFT, 150},   {LVCFMT_LEFT, 150},  {LVCFMT_LEFT, 80},   {LVCFMT_CENTER, 80}, {LVCFMT_LEFT, 150},
    {LVCFMT_CENTER, 80},  {LVCFMT_RIGHT, 100}, {LVCFMT_LEFT, 50},   {LVCFMT_RIGHT, 100}, {LVCFMT_CENTER, 50},
    {LVCFMT_CENTER, 40},  {LVCFMT_LEFT, 80},
};

std::wstring ListSectionKey()
{
    return GetProductKeyPath() + L"\\Kestrix\\" + kListSection;
}

bool IsFolder(const CZipItem* item)
{
    // The node's kind, not its attributes: an archive may give a file the
    // folder attribute.
    return dynamic_cast<const CZipItemFolder*>(item) != nullptr;
}

// "a.zip\docs\x.txt" gives "x.txt"; a path without a backslash, such as the root's name, is
// returned whole.
std::wstring LastComponent(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The result must fit 63 characters. The longest format used here, two eight-digit numbers with a
// space, needs 17.
std::wstring Printf(const wchar_t* format, ...)
{
    wchar_t buffer[64] {};
    va_list arguments;
    va_start(arguments, format);
    std::vswprintf(buffer, 64, format, arguments);
    va_end(arguments);
    return buffer;
}

std::wstring ByteSizeText(std::uint64_t size)
{
    wchar_t buffer[64] {};
    ::StrFormatByteSizeW(static_cast<LONGLONG>(size), buffer, 64);
    return buffer;
}

std::wstring TimeText(const FILETIME& time)
{
    // A zero time means that none was recorded and gives an empty cell, as does a time that cannot
    // be converted.
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0)
        return std::wstring();
    FILETIME local {};
    SYSTEMTIME parts {};
    std::wstring text;
    if (!::FileTimeToLocalFileTime(&time, &local) || !::FileTimeToSystemTime(&local, &parts) ||
        !FormatDateTime(parts, text))
        return std::wstring();
    return text;
}

// The shell's type name of an extension, asked once per extension.
std::wstring TypeName(const std::wstring& extension)
{
    // A failed lookup is remembered too, as an empty name. There is no lock, so calls must stay on
    // one thread.
    static std::map<std::wstring, std::wstring> names;
    auto found = names.find(extension);
    if (found != names.end())
        return found->second;
    SHFILEINFOW info {};
    const std::wstring pseudo = L"temp" + extension;
    std::wstring name;
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name alone, so "temp.txt" need not exist.
    if (::SHGetFileInfoW(pseudo.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                         SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        name = info.szTypeName;
    names.emplace(extension, name);
    return name;
}

// A picture with no visible pixel, as a shell without thumbnails hands out;
// looked at once per picture, on a grid of points.
bool IsBlankPicture(Gdiplus::Bitmap* image)
{
    // Keyed by address: an answer holds only while the same bitmap lives there.
    static std::map<Gdiplus::Bitmap*, bool> blank;
    const auto found = blank.find(image);
    if (found != blank.end())
        return found->second;
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    bool empty = true;
    // Looks at the centres of an 8 by 8 grid and stops at the first point that is not fully
    // transparent. For a width of 128 the columns are 8, 24 and so on to 120. A point that cannot
    // be read counts as transparent.
    for (UINT y = 0; empty && y < 8; ++y) {
        for (UINT x = 0; empty && x < 8; ++x) {
            Gdiplus::Color color;
            if (image->GetPixel(static_cast<INT>(x * width / 8 + width / 16), static_cast<INT>(y * height / 8 + height / 16),
                                &color) == Gdiplus::Ok &&
                color.GetA() != 0)
                empty = false;
        }
    }
    blank.emplace(image, empty);
    return empty;
}

HWND FrameOf(const CWnd* view)
{
    CFrameWnd* frame = view->GetParentFrame();
    return frame ? frame->GetSafeHwnd() : nullptr;
}

} // namespace

// ------------------------------------------------------------ column list

std::vector<std::uint16_t> DefaultColumnList()
{
    return std::vector<std::uint16_t>(std::begin(kDefaultColumns), std::end(kDefaultColumns));
}

// Reads a 16-bit count and then that many 16-bit column ids, low byte first. The bytes 02 00 00 00
// 07 00 give the columns 0 and 7. On failure the output is left empty.
bool ParseColumnList(const std::vector<std::uint8_t>& data, std::vector<std::uint16_t>& columns)
{
    columns.clear();
    if (data.size() < 2)
        return false;
    const std::size_t count = data[0] | (data[1] << 8);
    // Seven columns need at least 16 bytes. Bytes beyond the counted ids are ignored.
    if (count == 0 || data.size() < 2 + 2 * count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t id = static_cast<std::uint16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
        // One unknown id rejects the whole list, since ids index the fixed tables. Repeated ids
        // are accepted.
        if (id >= kColumnIdCount) {
            columns.clear();
            return false;
        }
        columns.push_back(id);
    }
    return true;
}

// Writes the form ParseColumnList reads. The seven default columns take 16 bytes, beginning 07 00
// 00 00 07 00. The count has 16 bits, so the list must stay below 65536 entries.
std::vector<std::uint8_t> SerializeColumnList(const std::vector<std::uint16_t>& columns)
{
    std::vector<std::uint8_t> data;
    const std::uint16_t count = static_cast<std::uint16_t>(columns.size());
    data.push_back(static_cast<std::uint8_t>(count & 0xFF));
    data.push_back(static_cast<std::uint8_t>(count >> 8));
    for (std::uint16_t id : columns) {
        data.push_back(static_cast<std::uint8_t>(id & 0xFF));
        data.push_back(static_cast<std::uint8_t>(id >> 8));
    }
    return data;
}

std::vector<std::uint16_t> LoadColumnList()
{
    std::vector<std::uint8_t> data;
    {
        CRegInfo key;
        DWORD type = 0;
        DWORD size = 0;
        // The first query asks for type and size only. The limit keeps a damaged value from
        // causing a huge allocation; the longest list a 16-bit count can describe takes 0x20000
        // bytes.
        if (key.OpenKey(ListSectionKey()) &&
            ::RegQueryValueExW(key.Handle(), kColumnListValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_BINARY && size <= 0x20002) {
            data.resize(size);
            if (size && ::RegQueryValueExW(key.Handle(), kColumnListValue, nullptr, &type, data.data(), &size) !=
                            ERROR_SUCCESS)
                data.clear();
            // The second query may have changed the size. After a failed read the vector was
            // cleared, so this fills it with zeros at most, and the parser refuses a count of
            // zero.
            data.resize(size);
        }
    }
    std::vector<std::uint16_t> columns;
    if (ParseColumnList(data, columns))
        return columns;

    // A missing or invalid value is replaced by the default list in the registry as well, so the
    // next start finds a valid one. A failure to write is ignored and the defaults are still
    // returned.
    columns = DefaultColumnList();
    const std::vector<std::uint8_t> stored = SerializeColumnList(columns);
    CRegInfo key;
    if (key.CreateKey(ListSectionKey()))
        ::RegSetValueExW(key.Handle(), kColumnListValue, 0, REG_BINARY, stored.data(),
                         static_cast<DWORD>(stored.size()));
    return columns;
}

std::wstring ColumnHeader(std::uint16_t id)
{
    // In column id order, like kLayouts.
    static constexpr UINT kHeaders[kColumnIdCount] = {
        IDS_KX_NAME,           IDS_KX_COLUMN_PATH,     IDS_KX_COLUMN_SIZE,   IDS_KX_COLUMN_ATTRIBUTES,
        IDS_KX_COLUMN_CREATED, IDS_KX_COLUMN_ACCESSED, IDS_KX_COLUMN_MODIFIED, IDS_KX_COLUMN_TYPE,
        IDS_KX_COLUMN_ENCRYPTED, IDS_KX_COLUMN_COMMENT, IDS_KX_COLUMN_FLAGS,  IDS_KX_COLUMN_PACKED,
        IDS_KX_COLUMN_CRC,     IDS_KX_COLUMN_OFFSET,   IDS_KX_COLUMN_HOST_OS, IDS_KX_COLUMN_INDEX,
        IDS_KX_COLUMN_RATE,
    };
    return id < kColumnIdCount ? LoadKestrixString(kHeaders[id]) : std::wstring();
}

int ColumnAlignment(std::uint16_t id)
{
    return id < kColumnIdCount ? kLayouts[id].alignment : LVCFMT_LEFT;
}

int ColumnWidth(std::uint16_t id)
{
    return id < kColumnIdCount ? kLayouts[id].width : 100;
}

unsigned CompressionRate(std::uint64_t packed, std::uint64_t unpacked)
{
    // Whole percent, rounded down: 25 of 200 bytes gives 12. An item that grew when packed gives
    // more than 100, and an empty one gives 0 without dividing.
    return unpacked == 0 ? 0u : static_cast<unsigned>(packed * 100 / unpacked);
}

std::wstring ColumnText(const CZipItem& item, std::uint16_t id, int column)
{
    const std::wstring name = LastComponent(item.name);
    // This tests the position, not the id: the first column shows the name whatever id is stored
    // for it. Id 0 at a later position matches no case below and stays empty.
    if (column == 0)
        return name;
    const bool folder = IsFolder(&item);
    // These columns are filled for folders too. The ones in the second switch are left blank for a
    // folder.
    switch (id) {
    case 1:
        return item.name;
    case 3:
        return Printf(L"%08X", item.attributes);
    case 7:
        return folder ? LoadKestrixString(IDS_KX_FOLDER_TYPE) : TypeName(NameExtension(name));
    default:
        break;
    }
    if (folder)
        return std::wstring();
    switch (id) {
    case 2:
        return ByteSizeText(item.size);
    case 4:
        return TimeText(item.creationTime);
    case 5:
        return TimeText(item.lastAccessTime);
    case 6:
        return TimeText(item.modificationTime);
    case 8:
        return (item.flags & NKestrix::CZipItemInfo::kEncrypted) ? L"O" : L"X";
    case 9:
        return item.comment;
    case 10:
        return Printf(L"%04X", item.flags);
    case 11:
        return ByteSizeText(item.packedSize);
    case 12:
        return Printf(L"%08X", item.crc);
    case 13:
        // The 64-bit offset is shown as two halves: 0x100000010 becomes "00000001 00000010".
        return Printf(L"%08X %08X", static_cast<unsigned>(item.offset >> 32), static_cast<unsigned>(item.offset));
    case 14:
        return item.hostSystem;
    case 15:
        return Printf(L"%d", static_cast<int>(item.itemIndex));
    case 16:
        return Printf(L"%u%%", CompressionRate(item.packedSize, item.size));
    default:
        return std::wstring();
    }
}

// ------------------------------------------------------------ preview files

std::wstring NameExtension(const std::wstring& name)
{
    // The dot is kept: "a.tar.gz" gives ".gz" and "name." gives ".". Pass the last path component,
    // or a dot in a folder name may be taken for the extension's.
    const std::size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

const std::wstring& GetPreviewFolder()
{
    // Runs once per process. The folder is created at that moment, and a creation failure,
    // including that it already exists, is not reported; if it is missing, MakePreviewFile fails
    // later.
    static const std::wstring folder = [] {
        std::wstring path = L"%AppData%\\Kestrix";
        ExpandEnvironmentPath(path);
        ::CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }();
    return folder;
}

// Provides an empty file "temp" plus the extension for the shell to make a picture of; the item
// itself is not unpacked. The extension comes from a name inside the archive, so it is checked
// first, and path is filled only on success.
bool MakePreviewFile(const std::wstring& extension, std::wstring& path)
{
    path.clear();
    if (!IsPlainFileExtension(extension))
        return false;
    const std::wstring& folder = GetPreviewFolder();
    const std::wstring candidate = folder + L"\\temp" + extension;
    // The file must land in the preview folder itself, whatever the system
    // makes of the name.
    wchar_t full[MAX_PATH] {};
    wchar_t* namePart = nullptr;
    const DWORD length = ::GetFullPathNameW(candidate.c_str(), MAX_PATH, full, &namePart);
    // A length of MAX_PATH or more means the buffer was too small and holds no usable path.
    if (length == 0 || length >= MAX_PATH || !namePart)
        return false;
    // With the folder "C:\K" the file name must start at index 5, right after the backslash at
    // index 4. The prefix is compared first, which ensures that the later index lies inside the
    // text.
    if (_wcsnicmp(full, folder.c_str(), folder.size()) != 0 || full + folder.size() + 1 != namePart ||
        full[folder.size()] != L'\\')
        return false;
    // CREATE_NEW does not touch a file that is already there. An existing one is accepted below,
    // so one sample per extension serves all items with it.
    HANDLE file = ::CreateFileW(full, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    else if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    path = full;
    return true;
}

// ------------------------------------------------------------ dummy view

IMPLEMENT_DYNCREATE(CDummyView, CView)

// ------------------------------------------------------------ file list

IMPLEMENT_DYNCREATE(CFileListView, CListView)

BEGIN_MESSAGE_MAP(CFileListView, CListView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_MOUSEWHEEL()
    ON_NOTIFY_REFLECT(LVN_ITEMACTIVATE, &CFileListView::OnItemActivate)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CFileListView::OnCustomDraw)
    ON_COMMAND(ID_KX_GO_BACK, &CFileListView::OnNothing)
    ON_COMMAND(ID_KX_GO_FORWARD, &CFileListView::OnNothing)
    ON_COMMAND(ID_KX_GO_UP, &CFileListView::OnGoUp)
    ON_COMMAND(ID_KX_SWITCH_PANE, &CFileListView::OnSwitchPane)
    ON_MESSAGE(WM_KX_LIST_SHOW_FOLDER, &CFileListView::OnShowFolderMessage)
    ON_MESSAGE(WM_KX_LIST_SET_PREVIEW, &CFileListView::OnSetPreview)
    ON_MESSAGE(WM_KX_LIST_GET_PREVIEW, &CFileListView::OnGetPreview)
END_MESSAGE_MAP()

CArchiveDoc* CFileListView::GetArchiveDocument() const
{
    return dynamic_cast<CArchiveDoc*>(GetDocument());
}

BOOL CFileListView::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CListView::PreCreateWindow(cs))
        return FALSE;
    const DWORD viewType = GetProfileNumber(kListSection, L"ViewType", LVS_ICON) & LVS_TYPEMASK;
    // The list must not destroy its image lists when it goes: they belong to the icon cache and to
    // previewImages_. LVS_SHAREIMAGELISTS leaves them to their owners.
    cs.style = (cs.style & ~LVS_TYPEMASK) | viewType | LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE;
    return TRUE;
}

int CFileListView::OnCreate(LPCREATESTRUCTW cs)
{
    if (CListView::OnCreate(cs) == -1)
        return -1;
    ::SetWindowTheme(m_hWnd, L"Explorer", nullptr);
    CListCtrl& list = GetListCtrl();
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_SNAPTOGRID);
    // The list sets the size of the icon cells; the visible pictures are painted by DrawPreview.
    previewImages_.Create(previewSize_, previewSize_, ILC_COLOR32, 0, 1);
    FileTypeIconCache& icons = FileTypeIconCache::Instance();
    SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons.GetSmallImageList()));
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(icons.GetLargeImageList()));
    preview_ = 0;
    // Must come before InsertColumns, which builds the header from columns_.
    columns_ = LoadColumnList();
    InsertColumns();
    return 0;
}

void CFileListView::InsertColumns()
{
    CListCtrl& list = GetListCtrl();
    HWND header = list.GetHeaderCtrl();
    int existing = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    // The remaining columns move down after each deletion, so index 0 is removed until none is
    // left.
    while (existing-- > 0)
        list.DeleteColumn(0);
    for (std::size_t index = 0; index < columns_.size(); ++index) {
        const std::uint16_t id = columns_[index];
        const std::wstring text = ColumnHeader(id);
        // The subitem number equals the position in columns_, which ShowFolder relies on when it
        // fills the cells.
        list.InsertColumn(static_cast<int>(index), text.c_str(), ColumnAlignment(id), ColumnWidth(id),
                          static_cast<int>(index));
    }
}

void CFileListView::OnDestroy()
{
    columns_.clear();
    // Saved while the window still has its style; PreCreateWindow reads the value back.
    SetProfileNumber(kListSection, L"ViewType", GetStyle() & LVS_TYPEMASK);
    CListView::OnDestroy();
}

void CFileListView::OnInitialUpdate()
{
    CArchiveDoc* document = GetArchiveDocument();
    ShowFolder(document ? document->GetRootFolder().get() : nullptr);
}

// Rebuilds the list for one folder, or empties it for null. A row whose name equals `select`,
// compared case-sensitively, is selected, focused and scrolled into view. The folder is kept as a
// raw pointer, so callers must pass one from the current tree.
void CFileListView::ShowFolder(CZipItemFolder* folder, const std::wstring& select)
{
    folder_ = folder;
    CListCtrl& list = GetListCtrl();
    // Drawing stays off while rows are added and has to be switched on again on every way out.
    list.SetRedraw(FALSE);
    list.DeleteAllItems();
    if (folder) {
        FileTypeIconCache& icons = FileTypeIconCache::Instance();
        int row = 0;
        int selected = -1;
        auto insert = [&](CZipItem* item, bool isFolder) {
            const std::wstring name = LastComponent(item->name);
            LVITEMW entry {};
            entry.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
            entry.iItem = row;
            entry.pszText = const_cast<wchar_t*>(name.c_str());
            // Files and folders alike are stored as CZipItem pointers. Readers must cast back to
            // exactly that type and only then use dynamic_cast to tell a folder.
            entry.lParam = reinterpret_cast<LPARAM>(item);
            entry.iImage = isFolder ? 0 : icons.GetIconIndex(NameExtension(name));
            entry.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            entry.state = !select.empty() && name == select ? LVIS_SELECTED | LVIS_FOCUSED : 0;
            const int index = list.InsertItem(&entry);
            if (index < 0)
                return;
            if (entry.state)
                selected = index;
            // Column 0 got its text with the insertion.
            for (std::size_t column = 1; column < columns_.size(); ++column) {
                const std::wstring text = ColumnText(*item, columns_[column], static_cast<int>(column));
                if (!text.empty())
                    list.SetItemText(index, static_cast<int>(column), text.c_str());
            }
            // Reached only after a successful insertion, so a row that failed leaves no gap.
            ++row;
        };
        // Folders go in before files, so they stand first in the list.
        for (const auto& [name, child] : folder->Folders())
            insert(child.get(), true);
        for (const auto& [name, child] : folder->Files())
            insert(child.get(), false);
        if (selected >= 0)
            list.EnsureVisible(selected, FALSE);
    }
    list.SetRedraw(TRUE);
    Invalidate();
}

void CFileListView::OnItemActivate(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
    // An activation that hit no item has a negative index.
    if (activate->iItem < 0)
        return;
    auto* item = reinterpret_cast<CZipItem*>(GetListCtrl().GetItemData(activate->iItem));
    auto* folder = dynamic_cast<CZipItemFolder*>(item);
    // Activating a file does nothing; only folders are entered.
    if (!folder)
        return;
    // The list switches at once; the message to the frame then lets the tree follow.
    ShowFolder(folder);
    ::PostMessageW(FrameOf(this), WM_KX_FOLDER_SHOWN_IN_LIST, 0, reinterpret_cast<LPARAM>(folder));
}

void CFileListView::OnGoUp()
{
    CArchiveDoc* document = GetArchiveDocument();
    if (!folder_ || !document)
        return;
    const std::wstring path = folder_->name;
    const std::size_t slash = path.find_last_of(L'\\');
    // The root's path has no backslash, so there is nothing above it.
    if (slash == std::wstring::npos)
        return;
    // From "a.zip\a\b" this looks up "a.zip\a", and "b" is then selected there, so the user sees
    // the folder just left.
    CZipItemFolder* parent = document->FindFolderByPath(path.substr(0, slash));
    if (!parent)
        return;
    ShowFolder(parent, path.substr(slash + 1));
    ::PostMessageW(FrameOf(this), WM_KX_FOLDER_SHOWN_IN_LIST, 0, reinterpret_cast<LPARAM>(parent));
}

void CFileListView::OnSwitchPane()
{
    ::PostMessageW(FrameOf(this), WM_KX_ACTIVATE_TREE, 0, 0);
}

LRESULT CFileListView::OnShowFolderMessage(WPARAM, LPARAM lParam)
{
    auto* folder = reinterpret_cast<CZipItemFolder*>(lParam);
    CArchiveDoc* document = GetArchiveDocument();
    // The pointer may come from a tree that was replaced while the message waited, so it is not
    // dereferenced before this test.
    if (document && document->IsCurrentFolder(folder))
        ShowFolder(folder);
    return 0;
}

LRESULT CFileListView::OnSetPreview(WPARAM wParam, LPARAM)
{
    preview_ = wParam ? 1 : 0;
    // The two image lists differ in cell size, so the icon spacing is set anew after the switch.
    HIMAGELIST normal = preview_ ? previewImages_.GetSafeHandle() : FileTypeIconCache::Instance().GetLargeImageList();
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(normal));
    UpdateIconSpacing();
    Invalidate();
    return 0;
}

LRESULT CFileListView::OnGetPreview(WPARAM, LPARAM)
{
    return preview_;
}

void CFileListView::RecreatePreviewImages()
{
    // An image list has a fixed size, so a new one is needed. The control is detached first, or it
    // would hold a handle to a destroyed list.
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    previewImages_.DeleteImageList();
    previewImages_.Create(previewSize_, previewSize_, ILC_COLOR32, 0, 1);
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(previewImages_.GetSafeHandle()));
    UpdateIconSpacing();
    Invalidate();
}

void CFileListView::UpdateIconSpacing()
{
    // Room for the picture and its label; comctl32 versions differ in
    // whether a new image list changes the spacing by itself.
    const LPARAM spacing = preview_ ? MAKELPARAM(previewSize_ + 24, previewSize_ + 40) : MAKELPARAM(-1, -1);
    // In preview mode a picture of 96 gets a cell of 120 by 136. Otherwise -1 for both values
    // restores the control's default spacing.
    SendMessage(LVM_SETICONSPACING, 0, spacing);
    if (preview_ && (GetStyle() & LVS_TYPEMASK) == LVS_ICON)
        SendMessage(LVM_ARRANGE, LVA_DEFAULT);
}

BOOL CFileListView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // Compared for equality, so Ctrl together with Shift or a mouse button does not resize.
    if (flags == MK_CONTROL && preview_ && (GetStyle() & LVS_TYPEMASK) == LVS_ICON) {
        bool changed = false;
        // The limits are tested before the step, so the size stays within them only if both lie a
        // whole number of steps from the starting size.
        if (delta < 0 && previewSize_ > kMinimumPreviewSize) {
            previewSize_ -= kPreviewStep;
            changed = true;
        } else if (delta > 0 && previewSize_ < kMaximumPreviewSize) {
            previewSize_ += kPreviewStep;
            changed = true;
        }
        if (changed)
            RecreatePreviewImages();
    }
    // The base class gets the wheel message whether or not the size changed.
    return CListView::OnMouseWheel(flags, delta, point);
}

void CFileListView::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    if (!preview_ || (GetStyle() & LVS_TYPEMASK) != LVS_ICON)
        return;
    // The control sends the per-item stage only when this first stage asks for it. The item stage
    // keeps the default result, so the control still draws the icon cell and label after the
    // picture.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        *result = CDRF_NOTIFYITEMDRAW;
    else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        DrawPreview(draw);
}

void CFileListView::DrawPreview(NMLVCUSTOMDRAW* draw)
{
    const int index = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect rect;
    if (!GetListCtrl().GetItemRect(index, &rect, LVIR_BOUNDS) || rect.IsRectEmpty())
        return;
    // This is the CZipItem pointer that ShowFolder stored with the row.
    auto* item = reinterpret_cast<CZipItem*>(draw->nmcd.lItemlParam);
    if (!item)
        return;
    std::wstring path;
    const std::wstring extension = NameExtension(LastComponent(item->name));
    const bool folder = IsFolder(item);
    // The preview folder itself serves as the sample for every folder.
    if (folder)
        path = GetPreviewFolder();
    else if (!MakePreviewFile(extension, path))
        return; // drawn without a picture
    // Centres the picture and leaves 2 pixels above it: in a cell from 100 to 220, a size of 96
    // starts at 112.
    const int left = rect.left + (rect.Width() - previewSize_) / 2;
    const int bottom = rect.top + previewSize_ + 2;
    Gdiplus::Bitmap* image = GetShellItemImage(draw->nmcd.hdc, path, previewSize_);
    if (image && !IsBlankPicture(image)) {
        Gdiplus::Graphics graphics(draw->nmcd.hdc);
        graphics.DrawImage(image, left, bottom - previewSize_, previewSize_, previewSize_);
        return;
    }
    // A shell without pictures of files: the type's icon at the preview size.
    FileTypeIconCache& icons = FileTypeIconCache::Instance();
    const int iconIndex = folder ? 0 : icons.GetIconIndex(extension);
    // Each call creates a new icon, which has to be destroyed after drawing or the handles pile
    // up.
    if (HICON icon = ::ImageList_GetIcon(icons.GetLargeImageList(), iconIndex, ILD_NORMAL)) {
        ::DrawIconEx(draw->nmcd.hdc, left, bottom - previewSize_, icon, previewSize_, previewSize_, 0, nullptr,
                     DI_NORMAL);
        ::DestroyIcon(icon);
    }
}

// ------------------------------------------------------------ folder tree

IMPLEMENT_DYNCREATE(CFolderTreeView, CTreeView)

BEGIN_MESSAGE_MAP(CFolderTreeView, CTreeView)
    ON_WM_CREATE()
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDINGW, &CFolderTreeView::OnItemExpanding)
    ON_NOTIFY_REFLECT(TVN_SELCHANGEDW, &CFolderTreeView::OnSelectionChanged)
    ON_COMMAND(ID_KX_SWITCH_PANE, &CFolderTreeView::OnSwitchPane)
    ON_MESSAGE(WM_KX_TREE_SELECT_FOLDER, &CFolderTreeView::OnSelectFolderMessage)
END_MESSAGE_MAP()

CArchiveDoc* CFolderTreeView::GetArchiveDocument() const
{
    return dynamic_cast<CArchiveDoc*>(GetDocument());
}

BOOL CFolderTreeView::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CTreeView::PreCreateWindow(cs))
        return FALSE;
    // TVS_SHOWSELALWAYS keeps the chosen folder marked while the list has the focus.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT;
    return TRUE;
}

int CFolderTreeView::OnCreate(LPCREATESTRUCTW cs)
{
    if (CTreeView::OnCreate(cs) == -1)
        return -1;
    SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL,
                reinterpret_cast<LPARAM>(FileTypeIconCache::Instance().GetSmallImageList()));
    return 0;
}

HTREEITEM CFolderTreeView::InsertFolder(CZipItemFolder* folder, HTREEITEM parent, HTREEITEM after, int image,
                                        UINT state)
{
    const std::wstring name = LastComponent(folder->name);
    TVINSERTSTRUCTW insert {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = const_cast<wchar_t*>(name.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    // Shows the expand button although the children are not inserted yet; OnItemExpanding adds
    // them when they are needed.
    insert.item.cChildren = folder->Folders().empty() ? 0 : 1;
    // Stored as a CZipItemFolder pointer, unlike the list's rows, and cast back to that type by
    // InsertSubfolders and the list.
    insert.item.lParam = reinterpret_cast<LPARAM>(folder);
    insert.item.state = state;
    insert.item.stateMask = state;
    HTREEITEM item = GetTreeCtrl().InsertItem(&insert);
    // Nodes are indexed by the folder's full path, which SelectFolder uses to find them again.
    if (item)
        (*items_)[folder->name] = item;
    return item;
}

// Inserts one level only, sorted by name. The node's folder must still belong to the current tree
// before its children are read.
void CFolderTreeView::InsertSubfolders(HTREEITEM item)
{
    auto* folder = reinterpret_cast<CZipItemFolder*>(GetTreeCtrl().GetItemData(item));
    CArchiveDoc* document = GetArchiveDocument();
    if (!folder || !document || !document->IsCurrentFolder(folder))
        return;
    for (const auto& [name, child] : folder->Folders())
        InsertFolder(child.get(), item, TVI_SORT, 0, 0);
}

void CFolderTreeView::OnInitialUpdate()
{
    // InsertFolder and FindItem use the map without a null test, so it must exist before either
    // runs. A fresh one also drops the handles of the nodes about to be deleted.
    items_ = std::make_shared<std::map<std::wstring, HTREEITEM>>();
    CTreeCtrl& tree = GetTreeCtrl();
    tree.DeleteAllItems();
    CArchiveDoc* document = GetArchiveDocument();
    CZipItemFolder* root = document ? document->GetRootFolder().get() : nullptr;
    if (!root)
        return;
    int image = 0;
    if (const NKestrix::CFormatInfo* format = document->GetArchiveFormat()) {
        // The format lists keep their extensions without the dot the icon cache expects.
        std::wstring extension = format->GetDefaultExtension();
        // The list of extensions is separated by blanks: "zip jar" gives "zip", and a single
        // extension is taken whole.
        if (extension.empty() && !format->extension.empty())
            extension = format->extension.substr(0, format->extension.find(L' '));
        if (!extension.empty() && extension[0] != L'.')
            extension.insert(extension.begin(), L'.');
        image = FileTypeIconCache::Instance().GetIconIndex(extension);
    }
    // The root is marked as already expanded because its children are inserted right here;
    // OnItemExpanding then leaves it alone.
    HTREEITEM item = InsertFolder(root, TVI_ROOT, TVI_FIRST, image, TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    if (item) {
        InsertSubfolders(item);
        // A selection made by code is reported as TVC_UNKNOWN, so it sends no message to the list,
        // which fills itself in its own OnInitialUpdate.
        tree.SelectItem(item);
    }
}

void CFolderTreeView::OnItemExpanding(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* notify = reinterpret_cast<NMTREEVIEWW*>(header);
    HTREEITEM item = notify->itemNew.hItem;
    // The control sets TVIS_EXPANDEDONCE at the first expansion, so a node's children are looked
    // for only that once.
    if (!item || (GetTreeCtrl().GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE))
        return;
    if (!GetTreeCtrl().GetChildItem(item))
        InsertSubfolders(item);
}

void CFolderTreeView::OnSelectionChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* notify = reinterpret_cast<NMTREEVIEWW*>(header);
    // Skipping selections made by code breaks a circle: the list reports a folder, the tree
    // selects it, and without this test the tree would send it back to the list.
    if (notify->action == TVC_UNKNOWN || !notify->itemNew.hItem)
        return;
    ::PostMessageW(FrameOf(this), WM_KX_FOLDER_CHOSEN_IN_TREE, 0, notify->itemNew.lParam);
}

void CFolderTreeView::OnSwitchPane()
{
    ::PostMessageW(FrameOf(this), WM_KX_ACTIVATE_LIST, 0, 0);
}

HTREEITEM CFolderTreeView::FindItem(const std::wstring& path) const
{
    auto found = items_->find(path);
    return found == items_->end() ? nullptr : found->second;
}

// Selects the folder's node or, when that branch has not been opened yet, its nearest ancestor
// with a node. If "a.zip\a\b" has none, "a.zip\a" is tried and then "a.zip".
void CFolderTreeView::SelectFolder(const CZipItemFolder* folder)
{
    CArchiveDoc* document = GetArchiveDocument();
    if (!document || !document->IsCurrentFolder(folder))
        return;
    std::wstring path = folder->name;
    HTREEITEM item = FindItem(path);
    while (!item) {
        const std::size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return;
        path.resize(slash);
        item = FindItem(path);
    }
    GetTreeCtrl().SelectItem(item);
    GetTreeCtrl().EnsureVisible(item);
}

LRESULT CFolderTreeView::OnSelectFolderMessage(WPARAM, LPARAM lParam)
{
    SelectFolder(reinterpret_cast<const CZipItemFolder*>(lParam));
    return 0;
}
