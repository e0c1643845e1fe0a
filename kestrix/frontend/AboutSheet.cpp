/*
 * Fills a two-page property sheet with install facts and file versions. The general page collects
 * its texts from the registry and the string table while it is constructed, and data exchange
 * moves them to the controls when the page opens. The file page works on opening instead: it
 * gathers the paths, reads icons and versions from disk and adds a row per file. A row owns a heap
 * record through its lParam, so the insertion, the delete notification and OnDestroy have to stay
 * in step.
 */
#include "kestrix/frontend/AboutSheet.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "kestrix/frontend/DialogSupport.h"
#include "resources/kestrix/DialogIds.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <mutex>

namespace {

// The uninstall record's values are read once per process.
struct InstallFacts {
    std::wstring location;
    std::wstring version;
    std::wstring publisher;
};

// A value that cannot be read leaves its string empty, because GetUninstallValue writes its output
// on success alone. Registry changes made after the first call do not show until the program
// restarts.
const InstallFacts& GetInstallFacts()
{
    static InstallFacts facts;
    static std::once_flag read;
    std::call_once(read, [] {
        GetUninstallValue(L"InstallLocation", facts.location);
        GetUninstallValue(L"DisplayVersion", facts.version);
        GetUninstallValue(L"Publisher", facts.publisher);
    });
    return facts;
}

CString StringOf(UINT id)
{
    return CString(LoadKestrixString(id).c_str());
}

} // namespace

// Neither text nor info is touched unless the whole fixed version block was found, so a caller can
// pass in defaults and keep them on false.
bool GetFileVersionText(const std::wstring& path, CString& text, VS_FIXEDFILEINFO* info)
{
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    // The pointer received here points into block, so whatever the caller wants is copied out
    // before block goes away at the end of the function.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed
        || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    wchar_t version[64];
    // Each 32-bit half packs two 16-bit numbers, high word first: 0x00010002 and 0x00030004 give
    // 1.2.3.4. Four times 65535 with dots is 23 characters, which fits the buffer.
    std::swprintf(version, 64, L"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    text = version;
    if (info)
        *info = *fixed;
    return true;
}

// ---------------------------------------------------------------- sheet

BOOL IInfoSheet::OnInitDialog()
{
    const BOOL result = CPropertySheet::OnInitDialog();
    // Hiding a button leaves it enabled, so it is disabled as well.
    if (const HWND ok = ::GetDlgItem(m_hWnd, IDOK)) {
        ::EnableWindow(ok, FALSE);
        ::ShowWindow(ok, SW_HIDE);
    }
    if (const HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL))
        ::SetWindowTextW(cancel, LoadKestrixString(IDS_KX_CLOSE).c_str());
    return result;
}

CAboutSheet::CAboutSheet(CWnd* parent) : IInfoSheet(LoadKestrixString(IDS_KX_ABOUT).c_str(), parent)
{
    // PSH_USEICONID makes the sheet read pszIcon as a resource id within hInstance. The flag and
    // both fields belong together and must be set before the sheet window is created.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_USEICONID;
    m_psh.hInstance = ::GetModuleHandleW(nullptr);
    m_psh.pszIcon = MAKEINTRESOURCEW(IDI_KX_PROGRAM);
    // The sheet keeps pointers to its pages, which as members live as long as it does. The order
    // of these calls is the order of the tabs.
    AddPage(&m_general);
    AddPage(&m_file);
}

// ---------------------------------------------------------------- general page

BEGIN_MESSAGE_MAP(CAboutGeneralPage, CPropertyPage)
    ON_NOTIFY(NM_CLICK, IDC_KX_HOMEPAGE, &CAboutGeneralPage::OnHomePage)
    ON_NOTIFY(NM_RETURN, IDC_KX_HOMEPAGE, &CAboutGeneralPage::OnHomePage)
END_MESSAGE_MAP()

CAboutGeneralPage::CAboutGeneralPage() : CPropertyPage(IDD_KX_ABOUT_GENERAL)
{
    const InstallFacts& facts = GetInstallFacts();
    // The texts have to be in place before OnInitDialog, whose base call copies them into the
    // controls through DoDataExchange.
    m_productName = StringOf(IDS_KX_APP_TITLE);
    m_installLocation = facts.location.c_str();
    m_version = facts.version.c_str();
    m_publisher = facts.publisher.c_str();
    m_updateDate = GetInstallDateText().c_str();
}

void CAboutGeneralPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_KX_PRODUCT, m_productName);
    DDX_Text(dx, IDC_KX_NAME, m_installLocation);
    DDX_Text(dx, IDC_KX_VERSION, m_version);
    DDX_Text(dx, IDC_KX_COMPANY, m_publisher);
    DDX_Text(dx, IDC_KX_UPDATED, m_updateDate);
}

BOOL CAboutGeneralPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    ApplyDialogFontExceptLinks(m_hWnd);
    // The link control turns only the part inside an anchor tag into a link; the bare address
    // would be plain text.
    const std::wstring address = GetKestrixWebAddress(KestrixWebPage::HomePage);
    ::SetDlgItemTextW(m_hWnd, IDC_KX_HOMEPAGE, (L"<a>" + address + L"</a>").c_str());
    return TRUE;
}

// Serves both the mouse click and the Enter key on the link. The page is chosen by its enum value,
// so the address shown is not parsed back.
void CAboutGeneralPage::OnHomePage(NMHDR*, LRESULT* result)
{
    OpenKestrixWebPage(KestrixWebPage::HomePage, m_hWnd);
    *result = 0;
}

// ---------------------------------------------------------------- file page

BEGIN_MESSAGE_MAP(CAboutFilePage, CPropertyPage)
    ON_NOTIFY(LVN_DELETEITEM, IDC_KX_FILE_LIST, &CAboutFilePage::OnDeleteItem)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CAboutFilePage::CAboutFilePage() : CPropertyPage(IDD_KX_ABOUT_FILE) {}

void CAboutFilePage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    // This attaches m_list to the control. Before the first exchange m_list has no window and can
    // take no columns or rows.
    DDX_Control(dx, IDC_KX_FILE_LIST, m_list);
    DDX_Text(dx, IDC_KX_FILE_COUNT, m_fileCount);
}

BOOL CAboutFilePage::OnInitDialog()
{
    // ListProgramFiles appends, so it runs on an empty vector alone; otherwise a second opening of
    // the page would list the files twice.
    if (m_files.empty())
        ListProgramFiles(m_files);
    // The count must be set before the base call, which writes it to the dialog and attaches
    // m_list for the code below.
    m_fileCount = static_cast<int>(m_files.size());
    CPropertyPage::OnInitDialog();
    ApplyDialogFontExceptLinks(m_hWnd);

    m_list.InsertColumn(0, LoadKestrixString(IDS_KX_NAME).c_str(), LVCFMT_LEFT, 250);
    m_list.InsertColumn(1, LoadKestrixString(IDS_KX_VERSION).c_str(), LVCFMT_LEFT, 90);
    m_largeImages.Create(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), ILC_COLOR32 | ILC_MASK, 4, 4);
    m_smallImages.Create(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), ILC_COLOR32 | ILC_MASK, 4,
                         4);
    m_list.SetImageList(&m_largeImages, LVSIL_NORMAL);
    m_list.SetImageList(&m_smallImages, LVSIL_SMALL);

    int row = 0;
    for (const std::wstring& path : m_files) {
        // A missing file has no icon and its row shows none; both lists keep
        // the same indexes.
        SHFILEINFOW large {};
        SHFILEINFOW small {};
        ::SHGetFileInfoW(path.c_str(), 0, &large, sizeof(large), SHGFI_ICON);
        ::SHGetFileInfoW(path.c_str(), 0, &small, sizeof(small), SHGFI_ICON | SHGFI_SMALLICON);
        // The image index is separate from the row number: if the second of three files has no
        // icon, the third file sits in row 2 but uses image 1.
        int image = I_IMAGENONE;
        if (large.hIcon && small.hIcon) {
            image = m_largeImages.Add(large.hIcon);
            if (m_smallImages.Add(small.hIcon) != image)
                image = I_IMAGENONE;
        }
        // The image lists hold their own copies of the icons, and SHGetFileInfoW leaves the
        // handles to the caller to destroy.
        if (large.hIcon)
            ::DestroyIcon(large.hIcon);
        if (small.hIcon)
            ::DestroyIcon(small.hIcon);

        // The unique_ptr owns the record until the row exists, so a failed insertion frees it on
        // the way to the next file.
        auto record = std::make_unique<FileRecord>();
        const size_t slash = path.find_last_of(L'\\');
        record->name = (slash == std::wstring::npos ? path : path.substr(slash + 1)).c_str();
        CString version;
        // Without a version resource the record keeps its zeroed version and the second column
        // stays blank.
        const bool hasVersion = GetFileVersionText(path, version, &record->version);

        LVITEMW item {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(static_cast<const wchar_t*>(record->name));
        item.iImage = image;
        item.lParam = reinterpret_cast<LPARAM>(record.get());
        const int inserted = static_cast<int>(m_list.SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (inserted < 0)
            continue;
        // From here the row owns the record, and OnDeleteItem frees it.
        record.release();
        if (hasVersion)
            m_list.SetItemText(inserted, 1, version);
        // The row advances after a successful insertion only, so a rejected file leaves no gap in
        // the numbering.
        ++row;
    }
    return TRUE;
}

// Counterpart of the release in OnInitDialog: lParam still holds the FileRecord pointer given at
// insertion, and deleting the row is what ends the record's life.
void CAboutFilePage::OnDeleteItem(NMHDR* header, LRESULT* result)
{
    const auto* view = reinterpret_cast<NMLISTVIEW*>(header);
    delete reinterpret_cast<FileRecord*>(view->lParam);
    *result = 0;
}

void CAboutFilePage::OnDestroy()
{
    // The list goes with the page; its rows free their records first.
    m_list.DeleteAllItems();
    CPropertyPage::OnDestroy();
    m_largeImages.DeleteImageList();
    m_smallImages.DeleteImageList();
}
