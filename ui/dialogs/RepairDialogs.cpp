/*
 * Runs the dialogs that restore one damaged archive and that tick which of several to restore. No
 * archive is rebuilt here: each OnApply leaves the answers in public members for the code that
 * opened the dialog. In RepairDlg the target name and the compress type follow each other, since
 * editing the name selects a type and choosing a type renames the target. m_settingTarget marks
 * the dialog's own writes to the name box, so they do not count as edits. In MultipleRepairDlg the
 * ticks live in m_rows and are copied into candidates when the user accepts.
 */
#include "ui/dialogs/RepairDialogs.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "common/FileNameFormatter.h"
#include "common/FormatCollection.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/OsVersion.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/ArchiveToolSupport.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/FilePickers.h"

#include <algorithm>
#include <commctrl.h>

using Base::EqualsNoCase;
using NameText::Lower;
using NameText::Trim;
using NameText::Upper;
using Common::Helper::FormatInfo;
using DialogSupport::LoadText;

namespace {

// The character limit for both path boxes, which OnApply tests again after trimming.
constexpr size_t kLongestPath = 260;


// The result serves both as the extension of a proposed target and as the name looked up in the
// compress type list, where case is ignored.
std::wstring LastCompressFormatLower()
{
    return Lower(ArchiveTools::LastCompressFormat());
}

// The hidden mark is one bit inside the format's order number, so it has to be masked out rather
// than compared. Formats that carry it are left out of the compress type list and of the source
// patterns.
bool IsHidden(const FormatInfo& format)
{
    return (format.GetOrder() & FormatInfo::kHiddenOrderBit) != 0;
}

// A format without a display name yields empty text instead of passing a null pointer to Upper.
std::wstring DisplayUpper(const FormatInfo& format)
{
    const wchar_t* display = format.GetDisplayName();
    return Upper(display ? display : L"");
}

// "zip;jar;" as "*.zip;*.jar;".
std::wstring Patterns(const wchar_t* extensions)
{
    // A null list yields no patterns. The closing semicolon stays on the result so that the
    // patterns of several formats can simply be joined; OnBrowseSource removes the last one.
    std::vector<std::wstring> items;
    SplitString(L";", extensions ? extensions : L"", items);
    std::wstring patterns;
    for (const std::wstring& item : items) {
        // A list ending in a semicolon can split into an empty last item, which would otherwise
        // become the pattern "*.;".
        if (!item.empty())
            patterns += L"*." + item + L";";
    }
    return patterns;
}

// The first item of a format's extension list, with its dot.
std::wstring FirstExtension(const FormatInfo& format)
{
    // An empty record or a null extension list ends as an empty string, which
    // OnCompressTypeSelected takes as a reason to leave the target name alone.
    std::wstring list = format.IsEmpty() || !format.GetExtensions() ? std::wstring() : format.GetExtensions();
    // With "zip;jar" this keeps "zip". Without a semicolon find gives npos and substr keeps the
    // whole list.
    list = list.substr(0, list.find(L';'));
    return list.empty() ? std::wstring() : L"." + list;
}


} // namespace

// ---------------------------------------------------------------------------
// Restoring one archive.

BEGIN_MESSAGE_MAP(RepairDlg, BaseDialog)
    ON_BN_CLICKED(IDC_RPR_BROWSE_SOURCE, &RepairDlg::OnBrowseSource)
    ON_BN_CLICKED(IDC_RPR_BROWSE_TARGET, &RepairDlg::OnBrowseTarget)
    ON_EN_CHANGE(IDC_RPR_TARGET, &RepairDlg::OnTargetEdited)
    ON_CBN_SELCHANGE(IDC_RPR_COMPRESS_TYPE, &RepairDlg::OnCompressTypeSelected)
END_MESSAGE_MAP()

RepairDlg::RepairDlg() : BaseDialog(IDD_REPAIR, nullptr) {}

void RepairDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RPR_BEVEL, m_bevel);
    DDX_Text(dx, IDC_RPR_SOURCE, sourcePath);
    // When data goes to the controls, DDX_Text sets the target box, and that sends EN_CHANGE at
    // once. The flag is up for just that write, so OnTargetEdited does not change the compress
    // type. When data is read back, nothing is written and the flag stays down.
    m_settingTarget = !dx->m_bSaveAndValidate;
    DDX_Text(dx, IDC_RPR_TARGET, targetPath);
    m_settingTarget = FALSE;
}

void RepairDlg::SetupAnchors()
{
    const UINT horizontal = LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop;
    AddAnchor(IDC_RPR_SOURCE, horizontal);
    AddAnchor(IDC_RPR_TARGET, horizontal);
    AddAnchor(IDC_RPR_BROWSE_SOURCE, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
    AddAnchor(IDC_RPR_BROWSE_TARGET, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
    AddAnchor(IDC_RPR_BEVEL, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDCANCEL, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

// Both lists are filled from members and saved settings, not from the edit boxes, so this can
// happen before UpdateData shows the paths.
void RepairDlg::InitControls()
{
    FillRestoreTypeList();
    FillCompressTypeList();
    UpdateData(FALSE);
    // Only the height grows, by two pixels; SWP_NOMOVE makes the zero position ignored.
    if (IsVistaOrLater()) {
        CRect window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendDlgItemMessage(IDC_RPR_SOURCE, EM_LIMITTEXT, kLongestPath, 0);
    SendDlgItemMessage(IDC_RPR_TARGET, EM_LIMITTEXT, kLongestPath, 0);
}

// Lists the engine formats that can be restored and preselects the one named like the source's
// extension. It reads sourcePath, so the member must be current before the call. For "D:\data.zip"
// the entry shown as "ZIP" is selected; without a match the first entry is.
void RepairDlg::FillRestoreTypeList()
{
    CWnd* list = GetDlgItem(IDC_RPR_RESTORE_TYPE);
    list->SendMessage(CB_RESETCONTENT, 0, 0);
    std::wstring source = sourcePath.GetString();
    const size_t dot = source.rfind(L'.');
    // A source without a dot is compared whole, which matches no format unless the path is itself
    // a format name.
    const std::wstring extension = Lower(dot == std::wstring::npos ? source : source.substr(dot + 1));
    Common::Format::Collection* formats = ArchiveTools::EngineFormats();
    const std::uint32_t count = formats ? formats->GetCount() : 0;
    int selected = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const FormatInfo format = formats->GetFormatInfo(static_cast<std::int32_t>(i));
        if (format.IsEmpty() || !format.HasCapability(FormatInfo::kCanRestore))
            continue;
        const std::wstring text = DisplayUpper(format);
        // The format's index is handed over with its text, because the position in the list
        // differs from that index as soon as a format is skipped.
        const int item = ArchiveTools::AddFormatEntry(list, text, static_cast<std::int32_t>(i));
        if (EqualsNoCase(text, extension))
            selected = item;
    }
    list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Lists the creatable formats that are not hidden and preselects the last one used. Calling it
// again drops the user's choice, as OnBrowseSource does on purpose after proposing a target with
// that same format.
void RepairDlg::FillCompressTypeList()
{
    CWnd* list = GetDlgItem(IDC_RPR_COMPRESS_TYPE);
    list->SendMessage(CB_RESETCONTENT, 0, 0);
    const std::wstring wanted = LastCompressFormatLower();
    std::vector<ArchiveManager::FormatEntry> formats;
    // Without an archive manager the list stays empty, and SelectedCompressFormat then answers -1.
    if (ArchiveManager* archives = ArchiveTools::Archives())
        archives->GetFormats(FormatInfo::kCanCreate, formats);
    int selected = 0;
    for (const ArchiveManager::FormatEntry& format : formats) {
        if (IsHidden(format.info))
            continue;
        const std::wstring text = DisplayUpper(format.info);
        const int item = ArchiveTools::AddFormatEntry(list, text, format.index);
        if (EqualsNoCase(text, wanted))
            selected = item;
    }
    list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}


// Answers the format index stored with the selected entry, not the entry's position, or -1 when
// nothing is selected.
std::int32_t RepairDlg::SelectedCompressFormat() const
{
    const LRESULT item = SendDlgItemMessage(IDC_RPR_COMPRESS_TYPE, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return -1;
    return static_cast<std::int32_t>(
        SendDlgItemMessage(IDC_RPR_COMPRESS_TYPE, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}

// Changes the member and the box together. SetDlgItemText sends EN_CHANGE before it returns, so
// the flag must be raised around it; otherwise OnTargetEdited would select a type while the type
// is what set the name.
void RepairDlg::ShowTarget(const std::wstring& name)
{
    targetPath = name.c_str();
    m_settingTarget = TRUE;
    SetDlgItemText(IDC_RPR_TARGET, name.c_str());
    m_settingTarget = FALSE;
}

// Lets the user pick the damaged archive, then proposes a target beside it and refreshes both
// lists. Cancelling leaves the target and the lists as they were.
void RepairDlg::OnBrowseSource()
{
    // Fetches what was typed so far, so that the picker starts from it and the later
    // UpdateData(FALSE) does not bring back old text.
    UpdateData(TRUE);
    Common::Format::Collection* formats = ArchiveTools::EngineFormats();
    std::wstring patterns;
    const std::uint32_t count = formats ? formats->GetCount() : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const FormatInfo format = formats->GetFormatInfo(static_cast<std::int32_t>(i));
        if (!format.IsEmpty() && format.HasCapability(FormatInfo::kCanRestore) && !IsHidden(format))
            patterns += Patterns(format.GetExtensions());
    }
    if (!patterns.empty())
        patterns.pop_back();
    // A filter is a run of label|pattern| pairs closed by a further bar. The first pair covers all
    // restorable formats at once, which is why nFilterIndex 1 is preselected below.
    std::wstring filter = LoadText(IDS_FILTER_RESTORABLE) + L" (" + patterns + L")|" + patterns + L"|";
    if (ArchiveManager* archives = ArchiveTools::Archives()) {
        std::wstring restorable = archives->GetSaveFileFilter(FormatInfo::kCanRestore);
        // Bars at the end are stripped before exactly one is added, because a double bar would end
        // the filter list and hide the entry for all files.
        while (!restorable.empty() && restorable.back() == L'|')
            restorable.pop_back();
        if (!restorable.empty())
            filter += restorable + L"|";
    }
    filter += LoadText(IDS_FILTER_ALL_FILES) + L"|*.*||";
    std::wstring name;
    std::wstring folder;
    SplitPath(sourcePath.GetString(), name, folder);
    FileWriteDialog dialog(TRUE, nullptr, name.c_str(), OFN_FILEMUSTEXIST, filter.c_str(), this);
    dialog.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.m_ofn.nFilterIndex = 1;
    if (dialog.DoModal() != IDOK)
        return;
    sourcePath = dialog.GetPathName();
    const std::wstring format = LastCompressFormatLower();
    std::wstring target = sourcePath.GetString();
    const size_t dot = target.rfind(L'.');
    const size_t slash = target.rfind(L'\\');
    // A dot counts as the start of an extension only after the last backslash. "C:\a.b\data" keeps
    // its whole name, while "C:\a\data.zip" loses ".zip" and, with 7z as the last format, becomes
    // "C:\a\data.repair.7z".
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        target.erase(dot);
    target += L".repair." + format;
    // The proposal and the unique name made from it are both kept, because OnCompressTypeSelected
    // passes them to RenameForFormat when the type changes later.
    baseName = target;
    lastGeneratedName = MakeUniqueNameWithExtension((L"." + format).c_str(), target.c_str(), UniqueNameLastResort);
    targetPath = lastGeneratedName.c_str();
    UpdateData(FALSE);
    // sourcePath already holds the new file, so the restore type follows its extension. The
    // compress list goes back to the last used format, whose name the proposed target carries.
    FillRestoreTypeList();
    FillCompressTypeList();
}

void RepairDlg::OnBrowseTarget()
{
    UpdateData(TRUE);
    const std::wstring type = Lower(ArchiveTools::SelectedEntryText(this, IDC_RPR_COMPRESS_TYPE));
    // The save filter lists the formats in the archive manager's order, so
    // the chosen type's position there is the entry to preselect.
    const std::int32_t chosen = SelectedCompressFormat();
    std::vector<ArchiveManager::FormatEntry> formats;
    ArchiveManager* archives = ArchiveTools::Archives();
    if (archives)
        archives->GetFormats(FormatInfo::kCanCreate, formats);
    // File dialogs count filters from 1. If hidden formats are skipped and the chosen one is the
    // third left, filterIndex becomes 3; if it is not found, the first filter stands.
    DWORD filterIndex = 1;
    DWORD position = 0;
    for (const ArchiveManager::FormatEntry& format : formats) {
        // Skipped formats must not advance position, or the index would point past the chosen
        // type's filter.
        if (!format.info.HasCapability(FormatInfo::kCanCreate) || IsHidden(format.info))
            continue;
        ++position;
        if (format.index == chosen) {
            filterIndex = position;
            break;
        }
    }
    const std::wstring filter = archives ? archives->GetSaveFileFilter(FormatInfo::kCanCreate) : std::wstring();
    std::wstring name;
    std::wstring folder;
    SplitPath(targetPath.GetString(), name, folder);
    const std::wstring extension = L"." + type;
    FileWriteDialog dialog(FALSE, extension.c_str(), name.c_str(), OFN_PATHMUSTEXIST, filter.c_str(), this);
    // The picker's own overwrite question is switched off because OnApply asks with
    // ConfirmOverwrite, which also covers typed names.
    dialog.m_ofn.Flags &= ~static_cast<DWORD>(OFN_OVERWRITEPROMPT);
    // The dialog structure holds just a pointer into folder, so that string has to live until
    // DoModal returns.
    dialog.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.m_ofn.nFilterIndex = filterIndex;
    if (dialog.DoModal() != IDOK)
        return;
    ShowTarget(dialog.GetPathName().GetString());
    // ShowTarget keeps OnTargetEdited quiet, so the type has to be matched to the picked name
    // explicitly.
    SelectCompressTypeByName();
}

void RepairDlg::OnTargetEdited()
{
    if (!m_settingTarget)
        SelectCompressTypeByName();
}

// Reads the boxes rather than the members, which are still old while the user types. An empty
// target falls back to the source name, and a name whose extension fits no entry leaves the
// selection unchanged.
void RepairDlg::SelectCompressTypeByName()
{
    CString text;
    GetDlgItemText(IDC_RPR_TARGET, text);
    if (text.IsEmpty())
        GetDlgItemText(IDC_RPR_SOURCE, text);
    CWnd* list = GetDlgItem(IDC_RPR_COMPRESS_TYPE);
    const int item = ArchiveTools::EntryHoldingExtension(list, text.GetString());
    // CB_SETCURSEL sends no CBN_SELCHANGE, so selecting a type here does not come back through
    // OnCompressTypeSelected and rewrite the name being typed.
    if (item >= 0)
        list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

void RepairDlg::OnCompressTypeSelected()
{
    CString text;
    GetDlgItemText(IDC_RPR_TARGET, text);
    const std::wstring name = text.GetString();
    // A half-typed or relative name is left alone; the new type then applies without a rename.
    if (!IsValidFullPath(name.c_str()))
        return;
    const std::wstring wanted = FirstExtension(ArchiveTools::FormatAt(SelectedCompressFormat()));
    // The name is kept when it already has the type's first extension in any case, so a name the
    // user typed is not replaced needlessly.
    if (wanted.empty() || EqualsNoCase(GetExtension(name.c_str()), wanted))
        return;
    ShowTarget(ArchiveTools::RenameForFormat(name, wanted, baseName, lastGeneratedName));
}

// Adds up the volumes on disk when the format names them by a template. Without a template, or
// when Parse rejects the name, the source counts as a single file.
std::uint64_t RepairDlg::SourceSize(const FormatInfo& input) const
{
    const std::wstring source = sourcePath.GetString();
    const wchar_t* volumeTemplate = input.IsEmpty() ? L"" : input.GetVolumeNameTemplate();
    Common::FileNameFormatter names;
    if (volumeTemplate && *volumeTemplate) {
        names.SetTemplate(volumeTemplate);
        names.SetSourceName(source.c_str());
    }
    if (!volumeTemplate || !*volumeTemplate || !names.Parse())
        return GetFileSizeOf(source.c_str());
    std::uint64_t total = 0;
    // Number 0 stands for the source file itself and higher numbers for the names the formatter
    // builds. The first missing name ends the sum, so volumes after a gap are not counted.
    for (std::uint32_t n = 0;; ++n) {
        const wchar_t* volume = n == 0 ? source.c_str() : names.FormatName(n);
        if (!volume || !PathExists(volume))
            break;
        const size_t length = wcslen(volume);
        // A volume name may be as long as the source's or one character longer, as when its number
        // gains a digit. With a 12-character source, names of 12 or 13 characters count and any
        // other length ends the sum.
        if (n > 0 && length != source.size() && length != source.size() + 1)
            break;
        total += GetFileSizeOf(volume);
    }
    return total;
}

// keepOpen starts as TRUE, so each early return leaves the dialog up for a correction; only the
// last line lets it close. Apart from sourcePath, the result members are written after the last
// question is answered.
void RepairDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    const std::wstring source = Trim(std::wstring(sourcePath.GetString()));
    std::wstring target = Trim(std::wstring(targetPath.GetString()));
    if (!IsValidFullPath(source.c_str()) || !IsValidFullPath(target.c_str()) ||
        IsInvalidFileName(FindFileName(target.c_str()))) {
        ShowErrorMessage(this, IDS_WRONG_FILENAME);
        return;
    }
    // EM_LIMITTEXT restricts typing but not text set by the program, so a path from a picker or a
    // generated name has to be measured here.
    if (source.size() >= kLongestPath || target.size() > kLongestPath) {
        ShowErrorMessage(this, IDS_FILENAME_TOO_LONG);
        return;
    }
    if (!PathExists(source.c_str()) || IsDirectoryPath(source.c_str())) {
        ShowErrorMessage(this, IDS_RESULT_INVALID_LOCATION);
        return;
    }
    if (PathExists(target.c_str()) && !IsDirectoryPath(target.c_str())) {
        // A device name is refused before the user is asked about overwriting.
        if (IsDeviceName(target.c_str())) {
            DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_RESULT_INVALID_FILE), MB_ICONWARNING);
            return;
        }
        if (!ArchiveTools::ConfirmOverwrite(m_hWnd, target))
            return;
    }
    // SourceSize reads this member, so the trimmed path is stored before the size is measured.
    sourcePath = source.c_str();
    std::int32_t output = SelectedCompressFormat();
    const CString restoredType = ArchiveTools::SelectedEntryText(this, IDC_RPR_RESTORE_TYPE).c_str();
    const CString compressType = Lower(ArchiveTools::SelectedEntryText(this, IDC_RPR_COMPRESS_TYPE)).c_str();

    Common::Format::Collection* formats = ArchiveTools::EngineFormats();
    // The size limit is read from the record found by the type's name as an extension, with the
    // list's own index as fallback. This record serves the size check alone; the index handed to
    // the caller stays in output.
    std::int32_t outputRecord = formats ? formats->FindByExtension(compressType.GetString()) : -1;
    if (outputRecord < 0)
        outputRecord = output;
    const FormatInfo outputFormat = ArchiveTools::FormatAt(outputRecord);
    const FormatInfo inputFormat = ArchiveTools::FindFormatByName(restoredType.GetString());
    const std::int64_t maximum = outputFormat.IsEmpty() ? -1 : outputFormat.GetMaxArchiveSize();
    // A negative maximum means there is no limit to test. With a maximum of 4,294,967,295 bytes, a
    // source whose volumes total 5,000,000,000 leads to the offer to use KOB instead; declining
    // keeps the dialog open.
    if (maximum >= 0 && SourceSize(inputFormat) > static_cast<std::uint64_t>(maximum)) {
        if (DialogSupport::ShowMessage(nullptr, LoadText(IDS_RESTORE_OFFER_KOB), MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        const std::int32_t kob = ArchiveTools::FindFormatIndexByName(L"KOB");
        // Accepting is not enough if the KOB format is not registered: the message names the
        // module expected under the program folder, and the dialog stays open.
        if (kob < 0) {
            Mediator* mediator = Mediator::GetInstance();
            std::wstring module = mediator ? mediator->GetProgramFolder() : std::wstring();
            AddBackslash(module);
            module += L"Format\\KOB.dll";
            DialogSupport::ShowMessage(m_hWnd,
                FormatMessageArgs(LoadText(IDS_CANNOT_FIND_FILE).c_str(), module.c_str()), MB_ICONWARNING);
            return;
        }
        output = kob;
        const FormatInfo kobFormat = ArchiveTools::FormatAt(kob);
        const wchar_t* kobName = kobFormat.GetName();
        const std::wstring extension = L"." + Lower(kobName ? kobName : L"kob");
        // The overwrite question above was about the old name, so the new extension comes with a
        // request for a unique one.
        target = MakeUniqueNameWithExtension(extension.c_str(), target.c_str(), UniqueNameLastResort);
    }
    targetPath = target.c_str();
    outputFormatIndex = output;
    restoredTypeName = restoredType;
    compressTypeName = compressType;
    *keepOpen = FALSE;
}

// ---------------------------------------------------------------------------
// Restoring several archives.

BEGIN_MESSAGE_MAP(MultipleRepairDlg, BaseDialog)
    ON_NOTIFY(LVN_KEYDOWN, IDC_MRP_LIST, &MultipleRepairDlg::OnListKeyDown)
    ON_NOTIFY(NM_CLICK, IDC_MRP_LIST, &MultipleRepairDlg::OnListClick)
END_MESSAGE_MAP()

MultipleRepairDlg::MultipleRepairDlg(CWnd* owner, std::vector<RepairCandidate> list)
    : BaseDialog(IDD_MULTIPLE_REPAIR, owner), m_rows(list)
{
    // m_rows was built from list in the initializer, so its contents may move only now. Rows and
    // candidates keep the same order, and OnApply pairs them by index.
    candidates = std::move(list);
    list.clear();
}

void MultipleRepairDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MRP_TITLE, m_title);
    DDX_Control(dx, IDC_MRP_BEVEL, m_bevel);
    DDX_Control(dx, IDC_MRP_LIST, m_list);
}

void MultipleRepairDlg::SetupAnchors()
{
    const UINT horizontal = LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop;
    AddAnchor(IDC_MRP_TITLE, horizontal);
    AddAnchor(IDC_MRP_BEVEL, horizontal);
    AddAnchor(IDC_MRP_LIST, horizontal);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDCANCEL, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void MultipleRepairDlg::InitControls()
{
    // The header control is subclassed once; a second SubclassWindow on the same object is avoided
    // by testing its handle.
    if (!m_list.m_header.m_hWnd)
        m_list.m_header.SubclassWindow(m_list.GetHeaderCtrl());
    m_list.m_header.m_list = &m_list;
    if (!m_list.m_header.HasCheckBox())
        m_list.m_header.CreateCheckBox();
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    m_list.SuspendColumnUpdates();
    m_list.AddColumn(-1, L"", LVCFMT_LEFT, ScaleXForDpi(240));
    m_list.AddColumn(-1, LoadText(IDS_COLUMN_FORMAT).c_str(), LVCFMT_RIGHT, ScaleXForDpi(40));
    m_list.ResumeColumnUpdates();
    m_list.m_header.m_caption = LoadText(IDS_REPAIR_COLUMN_FILENAME).c_str();
    // The format column holds a short name: it is as wide as its heading (or
    // a four-letter name) and the file names, which are whole paths, take
    // the rest of the list's width.
    const std::wstring heading = LoadText(IDS_COLUMN_FORMAT);
    const int padding = ScaleXForDpi(16);
    // Four wide letters set a minimum, so a short translated heading does not cut the format
    // names.
    const int formatWidth = std::max(ListView_GetStringWidth(m_list.m_hWnd, heading.c_str()), ListView_GetStringWidth(m_list.m_hWnd, L"WWWW")) + padding;
    CRect client;
    m_list.GetClientRect(&client);
    // Room for a vertical scroll bar is set aside so that it does not force a horizontal one. A
    // client width of 400, a format column of 56 and a bar of 17 leave 327 for the names.
    const int nameWidth = client.Width() - formatWidth - ::GetSystemMetrics(SM_CXVSCROLL);
    m_list.SetColumnWidth(1, formatWidth);
    // The name column is only ever widened here; in a narrow list it keeps the width it was
    // created with.
    if (nameWidth > m_list.GetColumnWidth(0))
        m_list.SetColumnWidth(0, nameWidth);
    m_list.m_header.Invalidate();
    m_list.SetProvider(&m_rows);
    // The header's box sums up the rows' ticks, so it is synchronised after the provider is
    // attached.
    m_list.SyncHeaderCheck();
    Mediator* mediator = Mediator::GetInstance();
    if (ModeManager* mode = mediator ? mediator->GetModeManager() : nullptr)
        ListView_SetImageList(m_list.m_hWnd, mode->GetSmallSystemImageList(), LVSIL_SMALL);
}

void MultipleRepairDlg::OnDialogDestroy()
{
    // The list was given a pointer to m_rows, so it is detached while the window goes away and
    // cannot ask for rows afterwards.
    m_list.SetProvider(nullptr);
}

// Flips the tick in m_rows, then redraws the row and the header's box, since the control is not
// told of the change otherwise. The range check also covers the -1 that GetSelectionMark gives
// when no row is marked.
void MultipleRepairDlg::Toggle(int row)
{
    if (row < 0 || row >= m_rows.GetCount())
        return;
    m_rows.SetChecked(row, !m_rows.IsChecked(row));
    m_list.RedrawItems(row, row);
    m_list.SyncHeaderCheck();
}

void MultipleRepairDlg::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
    if (key->wVKey == VK_SPACE)
        Toggle(m_list.GetSelectionMark());
    *result = 0;
}

void MultipleRepairDlg::OnListClick(NMHDR* header, LRESULT* result)
{
    const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
    LVHITTESTINFO hit {};
    hit.pt = click->ptAction;
    m_list.HitTest(&hit);
    // Only a click on the check box toggles; one on the name just selects. The row test matters
    // too, because LVHT_ABOVE shares its bit with LVHT_ONITEMSTATEICON.
    if (hit.iItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON))
        Toggle(hit.iItem);
    *result = 0;
}

// Writes each tick back as 1 or 0. Unticked candidates stay in the vector, so the caller must look
// at flag.
void MultipleRepairDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = FALSE;
    for (size_t i = 0; i < candidates.size(); ++i)
        candidates[i].flag = m_rows.IsChecked(static_cast<int>(i)) ? 1 : 0;
}
