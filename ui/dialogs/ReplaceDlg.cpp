/*
 * Asks what to do when a file to be written already exists, and turns the choice into a skip,
 * overwrite, rename or cancel answer. The caller's prompt record carries data both ways:
 * InitControls reads names, sizes, times and earlier choices from it, and OnApply or OnDiscard
 * writes the answer back. Without a prompt those handlers do nothing. Names are shortened to the
 * measured width of their controls for display only; the record keeps them whole.
 */
#include "ui/dialogs/ReplaceDlg.h"

#include "app/OptionTable.h"
#include "platform/DisplayText.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>

using DialogSupport::LoadText;

namespace {

// What the rename radio's text needs besides the name: the radio's box, the
// words around the name and the quotes.
constexpr int kRenameTextOverhead = 9;
constexpr int kByteSizeBuffer = 50;

std::wstring ByteSizeText(std::uint64_t size)
{
    // The buffer starts zeroed, so a failed conversion gives empty text.
    wchar_t buffer[kByteSizeBuffer] {};
    ::StrFormatByteSizeW(static_cast<LONGLONG>(size), buffer, kByteSizeBuffer);
    return buffer;
}

// "docs\a.txt" gives "a.txt"; a name without a backslash comes back whole.
std::wstring FileNamePart(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

BEGIN_MESSAGE_MAP(ReplaceDlg, BaseDialog)
    ON_STN_CLICKED(IDC_RPL_FILE_LINK, &ReplaceDlg::OnFileLinkClicked)
END_MESSAGE_MAP()

ReplaceDlg::ReplaceDlg(CWnd* owner) : BaseDialog(IDD_REPLACE, owner) {}

ReplaceDlg::~ReplaceDlg()
{
    // SHGetFileInfoW hands over ownership of the icon, and the static control that shows it does
    // not free it.
    if (m_icon)
        ::DestroyIcon(m_icon);
}

// Actions follow the radio order and overwrite types the order of the list filled in InitControls.
// With type 1, an existing time of 200 against an incoming 100 gives Skip; type 2 skips the
// reverse case. Equal times overwrite under both, and an action outside 0 to 2 skips.
std::uint32_t ReplaceDlg::AnswerFor(int action, int overwriteType, std::int64_t existingTime,
                                    std::int64_t incomingTime)
{
    switch (action) {
    case 0:
        return OverwriteAnswer::Skip;
    case 1:
        if (overwriteType == 1 && existingTime > incomingTime)
            return OverwriteAnswer::Skip;
        if (overwriteType == 2 && existingTime < incomingTime)
            return OverwriteAnswer::Skip;
        return OverwriteAnswer::Overwrite;
    case 2:
        return OverwriteAnswer::Rename;
    default:
        return OverwriteAnswer::Skip;
    }
}

// Cuts the title and keeps the extension readable. "annual-report.txt" with ".txt" and 10 visible
// characters becomes "annual.txt". A count of 0 means the width is unknown and nothing is cut; an
// extension that fills the space alone gives way to a plain cut.
std::wstring ReplaceDlg::FitFileName(const std::wstring& name, const std::wstring& extension, int visible)
{
    if (visible <= 0 || name.size() <= static_cast<size_t>(visible))
        return name;
    if (extension.size() >= static_cast<size_t>(visible))
        return name.substr(0, static_cast<size_t>(visible));
    return name.substr(0, static_cast<size_t>(visible) - extension.size()) + extension;
}

// Builds the rename radio's text, where allowed 0 keeps the name whole. A long name loses its
// middle, so the part after the last space survives: "Holiday pictures (2).jpg" with 14 allowed
// becomes "Holida (2).jpg". The extension put back is the existing file's.
std::wstring ReplaceDlg::RenameText(const std::wstring& newName, const std::wstring& existingExtension, int allowed)
{
    const std::wstring format = LoadText(IDS_RENAME_TO);
    std::wstring name = newName.empty() || newName.back() == L'\\' ? std::wstring() : FileNamePart(newName);
    if (allowed > 0 && name.size() > static_cast<size_t>(allowed)) {
        const std::wstring title = RemoveExtension(name.c_str());
        const size_t space = title.rfind(L' ');
        const std::wstring titleEnd = space == std::wstring::npos ? std::wstring() : title.substr(space);
        const size_t tail = titleEnd.size() + existingExtension.size();
        if (tail < static_cast<size_t>(allowed))
            name = name.substr(0, static_cast<size_t>(allowed) - tail) + titleEnd + existingExtension;
        else
            name = name.substr(0, static_cast<size_t>(allowed));
    }
    return FormatMessageArgs(format.c_str(), name.c_str());
}

// Estimates how many average characters of text fit the control, such as 42 for a width of 300 and
// an average of 7. It answers 0 when the control or its metrics are missing, which callers treat
// as no limit.
int ReplaceDlg::VisibleCharacters(int controlId, const std::wstring& text)
{
    CWnd* control = GetDlgItem(controlId);
    if (!control)
        return 0;
    CRect client;
    control->GetClientRect(&client);
    CClientDC dc(control);
    // A fresh device context has the system font, so the control's own is selected for measuring
    // and the old one put back before the context is released.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, control->GetFontHandle());
    TEXTMETRICW metrics {};
    const BOOL measured = ::GetTextMetricsW(dc.m_hDC, &metrics);
    ::SelectObject(dc.m_hDC, old);
    if (!measured)
        return 0;
    const int average = AverageCharWidth(metrics, text.c_str());
    return average > 0 ? client.Width() / average : 0;
}

void ReplaceDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RPL_TITLE, m_title);
    DDX_Control(dx, IDC_RPL_FILE_LINK, m_fileLink);
    DDX_Control(dx, IDC_RPL_BEVEL, m_bevel);
    DDX_Control(dx, IDC_RPL_LEFT_GROUP, m_groups[0]);
    DDX_Control(dx, IDC_RPL_RIGHT_GROUP, m_groups[1]);
    // DDX_Radio counts from the group's first button, so the order of the radios in the dialog
    // must match the actions in AnswerFor.
    DDX_Radio(dx, IDC_RPL_SKIP, m_action);
    DDX_CBIndex(dx, IDC_RPL_OVERWRITE_TYPE, m_overwriteType);
    DDX_Check(dx, IDC_RPL_APPLY_TO_ALL, m_applyToAll);
}

void ReplaceDlg::InitControls()
{
    if (!prompt)
        return;
    const OverwritePrompt& request = *prompt;
    // The order of these strings gives the indexes 0, 1 and 2 that AnswerFor tests.
    for (const UINT id : {IDS_OVERWRITE_ALWAYS, IDS_OVERWRITE_WHEN_NEWER, IDS_OVERWRITE_WHEN_OLDER})
        SendDlgItemMessage(IDC_RPL_OVERWRITE_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(id).c_str()));

    if (!request.forExtraction)
        SetDlgItemText(IDC_RPL_INCOMING_TITLE, LoadText(IDS_FILE_TO_BE_COMPRESSED).c_str());

    LOGFONTW bold {};
    if (::GetObjectW(m_dialogFont.Handle(), sizeof(bold), &bold)) {
        bold.lfWeight = FW_BOLD;
        // Controls keep only the font handle they are given, so the bold font is a member and
        // outlives this method.
        m_boldFont.CreateFontIndirect(&bold);
        for (const int id : {IDC_RPL_ORIGINAL_TITLE, IDC_RPL_INCOMING_TITLE, IDC_RPL_ACTION_TITLE})
            GetDlgItem(id)->SetFont(&m_boldFont);
    }

    SHFILEINFOW info {};
    if (::SHGetFileInfoW(request.existingPath.c_str(), 0, &info, sizeof(info), SHGFI_ICON) && info.hIcon)
        m_icon = info.hIcon;
    // The incoming item is an entry name, not a file on disk: its icon is the
    // one of its kind.
    else if (::SHGetFileInfoW(request.incomingName.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                 SHGFI_ICON | SHGFI_USEFILEATTRIBUTES) && info.hIcon)
        m_icon = info.hIcon;
    if (m_icon)
        SendDlgItemMessage(IDC_RPL_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_icon), 0);

    const std::wstring name = FileNamePart(request.existingPath);
    const std::wstring folder = GetDirectoryPart(request.existingPath.c_str());
    const std::wstring extension = GetExtension(request.existingPath.c_str());

    m_fileLink.SetWindowText(FitFileName(name, extension, VisibleCharacters(IDC_RPL_FILE_LINK, name)).c_str());
    m_fileLink.m_tipText = request.existingPath.c_str();

    std::wstring shortFolder;
    // When the path cannot be fitted, the folder line stays blank.
    if (!FitPathToWindow(GetDlgItem(IDC_RPL_FOLDER)->m_hWnd, shortFolder, folder.c_str()))
        shortFolder.clear();
    SetDlgItemText(IDC_RPL_FOLDER, shortFolder.c_str());

    SetDlgItemText(IDC_RPL_EXISTING_SIZE, ByteSizeText(request.existingSize).c_str());
    SetDlgItemText(IDC_RPL_INCOMING_SIZE, ByteSizeText(request.incomingSize).c_str());
    SetDlgItemText(IDC_RPL_EXISTING_DATE, FormatTimestamp(request.existingTime).c_str());
    SetDlgItemText(IDC_RPL_INCOMING_DATE, FormatTimestamp(request.incomingTime).c_str());

    m_action = request.action;
    m_overwriteType = request.overwriteType;
    m_applyToAll = request.applyToAll;

    // The uncut text is built first as the sample from which the average character width is taken.
    const std::wstring full = RenameText(request.newName, extension, 0);
    // Without text metrics the name stays whole.
    const int visible = VisibleCharacters(IDC_RPL_RENAME, full);
    // The result is at least 1, because 0 would switch the cutting off: 40 visible characters
    // allow 31 for the name, and 6 allow 1.
    const int allowed = visible > 0 ? std::max(visible - kRenameTextOverhead, 1) : 0;
    SetDlgItemText(IDC_RPL_RENAME, RenameText(request.newName, extension, allowed).c_str());

    // Comes after the list is filled, since an index cannot be selected in an empty list.
    UpdateData(FALSE);
}

void ReplaceDlg::OnFileLinkClicked()
{
    if (!prompt)
        return;
    // The existing file may have disappeared while the dialog was open; the incoming name is shown
    // instead.
    const std::wstring& shown = PathExists(prompt->existingPath.c_str()) ? prompt->existingPath : prompt->incomingName;
    DialogSupport::ShowItemInExplorer(shown);
}

void ReplaceDlg::OnApply(BOOL*)
{
    if (!prompt)
        return;
    prompt->action = m_action;
    prompt->overwriteType = m_overwriteType;
    prompt->applyToAll = m_applyToAll;
    // The times come from the prompt, so the newer and older rules are settled here and the caller
    // receives a plain answer.
    prompt->answer = AnswerFor(m_action, m_overwriteType, prompt->existingTime, prompt->incomingTime);
    DialogSupport::SetIntOptionInMemory(Option::ReplaceDialogDoType, m_action);
    DialogSupport::SetIntOptionInMemory(Option::ReplaceDialogOverwriteType, m_overwriteType);
}

// Dismissing the dialog is reported as Cancelled, distinct from Skip, and the choices and options
// stay as they were.
void ReplaceDlg::OnDiscard(BOOL*)
{
    if (prompt)
        prompt->answer = OverwriteAnswer::Cancelled;
}
