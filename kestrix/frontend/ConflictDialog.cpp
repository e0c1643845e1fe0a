/*
 * Asks what to do with an item whose target file exists, and carries the answer as two indices.
 * The constructor reads both files' data into texts and splits the current policy into a radio
 * index and a combo index; GetPolicy joins them again. OnInitDialog fills the controls and
 * shortens the names to the space they have, while DoDataExchange moves the indices between
 * members and controls, so GetPolicy reflects the user's choice once the exchange has saved it. A
 * size or time that cannot be read does not stop the dialog: an error code stands in its place.
 */
#include "kestrix/frontend/ConflictDialog.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/SafeFolder.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "kestrix/frontend/DialogSupport.h"
#include "resources/kestrix/DialogIds.h"

#include <shlwapi.h>

#include <cwchar>
#include <vector>

namespace {

// The format must consume exactly one 32-bit value. The longest text made here stays far below 64
// characters: "File open error : " has 18 and the code at most 10 digits.
CString FormatCode(const wchar_t* format, unsigned long code)
{
    wchar_t text[64];
    std::swprintf(text, 64, format, code);
    return CString(text);
}

CString ByteSizeText(std::uint64_t size)
{
    // Zeroed, so that the text is empty if nothing is written.
    wchar_t text[20] {};
    ::StrFormatByteSizeW(static_cast<LONGLONG>(size), text, 20);
    return CString(text);
}

// Gives an empty text when either conversion fails, rather than a date made from zeroed fields.
CString LocalTimeText(const FILETIME& utc)
{
    FILETIME local {};
    SYSTEMTIME time {};
    std::wstring text;
    if (::FileTimeToLocalFileTime(&utc, &local) && ::FileTimeToSystemTime(&local, &time))
        FormatDateTime(time, text);
    return CString(text.c_str());
}

// PathCompactPathExW of the text to at most `count` characters.
std::wstring Compact(const std::wstring& text, int count)
{
    // Must come before the casts below, where a negative count would become a huge unsigned size.
    if (count <= 0)
        return std::wstring();
    if (static_cast<int>(text.size()) <= count)
        return text;
    // PathCompactPathExW counts the terminating null in its limit: 10 visible characters need a
    // buffer and a limit of 11.
    std::vector<wchar_t> buffer(static_cast<size_t>(count) + 1, L'\0');
    // If the shortening fails, the text is cut hard at the limit, without an ellipsis.
    if (!::PathCompactPathExW(buffer.data(), text.c_str(), static_cast<UINT>(count) + 1, 0))
        return text.substr(0, static_cast<size_t>(count));
    return buffer.data();
}

// Puts the number between base and extension without adding a dot, so the extension must bring its
// own: "report", 2 and ".txt" give "report (2).txt".
std::wstring RenameText(const std::wstring& base, int number, const std::wstring& extension)
{
    wchar_t proposed[32];
    std::swprintf(proposed, 32, L" (%d)", number);
    const std::wstring name = AsWrittenName(base + proposed + extension);
    return FillTextPlaceholder(LoadKestrixString(IDS_KX_RENAME_TO), name);
}

// The width of the text in the control's font, in pixels.
int TextWidth(HWND control, const std::wstring& text)
{
    HDC dc = ::GetDC(control);
    // A width of 0 makes the caller's shrinking loop stop at once.
    if (!dc)
        return 0;
    // A fresh device context has the system font, so the control's own must be selected for a true
    // width. The old one goes back before the context is released.
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size {};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size.cx;
}

} // namespace

std::wstring FitNameKeepingExtension(const std::wstring& name, const std::wstring& base, const std::wstring& extension,
                                     int count)
{
    if (static_cast<int>(name.size()) <= count)
        return name;
    const int extensionLength = static_cast<int>(extension.size());
    // Strictly less, so that at least one character is left for the base. With "annual-report.txt"
    // and a count of 10, the extension takes 4 and the base is shortened to at most 6.
    if (extensionLength < count)
        return Compact(base, count - extensionLength) + extension;
    return Compact(name, count);
}

// The radio buttons and the check box need no entry here, since the data exchange reads them.
BEGIN_MESSAGE_MAP(CConfictDlg, CDialog)
    ON_WM_DESTROY()
    ON_CBN_SELCHANGE(IDC_KX_OVERWRITE_KIND, &CConfictDlg::OnOverwriteKindChanged)
END_MESSAGE_MAP()

CConfictDlg::CConfictDlg(const std::wstring& existingPath, NKestrix::IFileItem* item, int renameNumber,
                         int currentPolicy, CWnd* parent)
    : CDialog(IDD_KX_CONFLICT, parent), m_renameNumber(renameNumber)
{
    // One string serves all four parts of the path; the checks keep a failed call from storing the
    // previous part in the wrong member.
    std::wstring text;
    if (GetFileNameOfPath(existingPath, text, true))
        m_fileName = text.c_str();
    if (GetParentFolderOfPath(existingPath, text, true))
        m_folder = text.c_str();
    if (GetFileExtension(existingPath, text, true))
        m_extension = text.c_str();
    if (GetFileBaseName(existingPath, text))
        m_baseName = text.c_str();

    // Opens without ever creating the file, and shares writing so that a program which is writing
    // to it need not block the query. The handle is closed before the dialog appears, so the file
    // is not held while the user decides.
    HANDLE file = ::CreateFileW(existingPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_existingSize = m_existingTime = FormatCode(L"File open error : %lu", ::GetLastError());
    } else {
        LARGE_INTEGER size {};
        m_existingSize = ::GetFileSizeEx(file, &size) ? ByteSizeText(static_cast<std::uint64_t>(size.QuadPart))
                                                       : FormatCode(L"Get size error : %lu", ::GetLastError());
        FILETIME written {};
        m_existingTime = ::GetFileTime(file, nullptr, nullptr, &written)
                             ? LocalTimeText(written)
                             : FormatCode(L"Get time error : %lu", ::GetLastError());
        ::CloseHandle(file);
    }

    std::uint64_t itemSize = 0;
    FILETIME itemTime {};
    // Without an item both texts show E_POINTER, as in "Size error : 80004003".
    HRESULT result = item ? item->GetSize(&itemSize) : E_POINTER;
    m_itemSize = SUCCEEDED(result) ? ByteSizeText(itemSize)
                                   : FormatCode(L"Size error : %08X", static_cast<unsigned long>(result));
    result = item ? item->GetMTime(&itemTime) : E_POINTER;
    m_itemTime = SUCCEEDED(result) ? LocalTimeText(itemTime)
                                   : FormatCode(L"Time error : %08X", static_cast<unsigned long>(result));

    // Anything not listed, including kConflictAsk, preselects a plain overwrite. Policy 4 becomes
    // action 1 with kind 2, which GetPolicy turns back into 4 if nothing is changed.
    switch (currentPolicy) {
    case kConflictSkip:
        m_action = 0;
        m_overwriteKind = 0;
        break;
    case kConflictOverwriteWhenNewer:
        m_action = 1;
        m_overwriteKind = 1;
        break;
    case kConflictOverwriteWhenOlder:
        m_action = 1;
        m_overwriteKind = 2;
        break;
    case kConflictRename:
        m_action = 2;
        m_overwriteKind = 0;
        break;
    default:
        m_action = 1;
        m_overwriteKind = 0;
        break;
    }
}

// The overwrite kind counts only when the action is to overwrite; a kind picked before switching
// to skip or rename is ignored. An index of -1, which the exchange stores when nothing is
// selected, ends in the default branches.
int CConfictDlg::GetPolicy() const
{
    switch (m_action) {
    case 0:
        return kConflictSkip;
    case 2:
        return kConflictRename;
    default:
        if (m_overwriteKind == 1)
            return kConflictOverwriteWhenNewer;
        if (m_overwriteKind == 2)
            return kConflictOverwriteWhenOlder;
        return kConflictOverwrite;
    }
}

void CConfictDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // Attaches m_icon to its control during the first exchange, so the member cannot be used
    // before CDialog::OnInitDialog has run.
    DDX_Control(dx, IDC_KX_ICON, m_icon);
    DDX_Text(dx, IDC_KX_EXISTING_SIZE, m_existingSize);
    DDX_Text(dx, IDC_KX_EXISTING_TIME, m_existingTime);
    DDX_Text(dx, IDC_KX_ITEM_SIZE, m_itemSize);
    DDX_Text(dx, IDC_KX_ITEM_TIME, m_itemTime);
    // Names the first button of the group; the index counts the buttons in template order, which
    // must therefore be skip, overwrite, rename.
    DDX_Radio(dx, IDC_KX_ACTION_SKIP, m_action);
    DDX_CBIndex(dx, IDC_KX_OVERWRITE_KIND, m_overwriteKind);
    DDX_Check(dx, IDC_KX_APPLY_TO_ALL, m_applyToAll);
}

BOOL CConfictDlg::OnInitDialog()
{
    // The overwrite kinds come first, so that the exchange can select one.
    for (UINT kind = 0; kind < 3; ++kind) {
        // The three string ids must be consecutive and ordered as m_overwriteKind counts, because
        // the position in the list is the kind.
        const std::wstring text = LoadKestrixString(IDS_KX_OVERWRITE_KIND_FIRST + kind);
        SendDlgItemMessage(IDC_KX_OVERWRITE_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    CDialog::OnInitDialog();
    // Set before any text is measured, since the fitting below depends on the controls' fonts.
    ApplyDialogFontExceptLinks(m_hWnd);

    // The icon is chosen by extension. The dialog owns it: STM_SETICON does not take it over, and
    // OnDestroy frees it.
    GetFileTypeIcons(static_cast<const wchar_t*>(m_extension), &m_hIcon, nullptr);
    m_icon.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);

    const std::wstring name = static_cast<const wchar_t*>(m_fileName);
    const HWND link = ::GetDlgItem(m_hWnd, IDC_KX_CONFLICT_NAME);
    // The count from the mean character width, then fewer while the text is
    // still wider than the link, so that the extension stays in view.
    int fitting = GetFittingCharCount(link, name.c_str());
    std::wstring shown = FitNameKeepingExtension(name, static_cast<const wchar_t*>(m_baseName),
                                                 static_cast<const wchar_t*>(m_extension), fitting);
    RECT linkRect {};
    ::GetClientRect(link, &linkRect);
    // Each pass gives up one character and measures again; at 4 it stops whatever the width. A
    // client rectangle starts at 0, so its right edge is the width.
    while (fitting > 4 && shown != name && TextWidth(link, shown) > linkRect.right) {
        --fitting;
        shown = FitNameKeepingExtension(name, static_cast<const wchar_t*>(m_baseName),
                                        static_cast<const wchar_t*>(m_extension), fitting);
    }
    ::SetWindowTextW(link, (L"<a>" + shown + L"</a>").c_str());

    SetCompactedWindowText(::GetDlgItem(m_hWnd, IDC_KX_CONFLICT_FOLDER), static_cast<const wchar_t*>(m_folder));

    const HWND rename = ::GetDlgItem(m_hWnd, IDC_KX_ACTION_RENAME);
    std::wstring base = static_cast<const wchar_t*>(m_baseName);
    const std::wstring extension = static_cast<const wchar_t*>(m_extension);
    std::wstring text = RenameText(base, m_renameNumber, extension);
    const int room = GetFittingCharCount(rename, text.c_str()) - 9;
    if (static_cast<int>(text.size()) > room) {
        // The subtraction leaves the part that must stay: the surrounding words, the number and
        // the extension. With room for 40, a text of 50 and a base of 30, those take 20 and the
        // base may keep 20. If they fill the room alone, the text is left whole.
        const int baseRoom = room - static_cast<int>(text.size() - base.size());
        if (baseRoom > 0) {
            base = Compact(base, baseRoom);
            text = RenameText(base, m_renameNumber, extension);
        }
    }
    ::SetWindowTextW(rename, text.c_str());
    return TRUE;
}

// Only the buttons change here; m_action follows at the next exchange. The ids from skip to rename
// must form one range with overwrite inside it, as CheckRadioButton clears the others by that
// range.
void CConfictDlg::OnOverwriteKindChanged()
{
    // Choosing an overwrite kind chooses to overwrite.
    CheckRadioButton(IDC_KX_ACTION_SKIP, IDC_KX_ACTION_RENAME, IDC_KX_ACTION_OVERWRITE);
}

void CConfictDlg::OnDestroy()
{
    if (m_hIcon) {
        ::DestroyIcon(m_hIcon);
        // Cleared so that the icon cannot be destroyed twice.
        m_hIcon = nullptr;
    }
    CDialog::OnDestroy();
}
