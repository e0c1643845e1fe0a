/*
 * Fills two property pages, one for the open archive and one for a single entry, and lets the user
 * enter a password or a comment from each. Both pages read ArchiveFacts::Current() once, when
 * constructed. InitControls turns those facts and the info passed in into display strings held in
 * members, and its closing UpdateData(FALSE) moves them to the controls through DoDataExchange.
 * The solid, spanned and no-change flags also decide which buttons work. The buttons go through
 * AskPassword and EditComment, which leave confirmed input in the dialog's members and write
 * nothing to the archive themselves.
 */
#include "ui/dialogs/PropertyDialogs.h"

#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"
#include "platform/TextFunctions.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/CommentDlg.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/PasswordDialogs.h"

#include <shlwapi.h>

#include <cerrno>
#include <iterator>

using Common::Helper::ArchiveInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;
using DialogSupport::LoadText;

namespace {

constexpr UINT kProgramIconId = 10;
constexpr int kHeadingLength = 40;
constexpr int kUtf8 = 65001;

// The characters a property page shows of a name or folder.
int PathLength()
{
    // The limit comes from a string resource, so it can be changed without touching code. The text
    // has to start with digits, because _wtoi gives 0 for anything else.
    return _wtoi(LoadText(IDS_PROPERTY_PATH_LENGTH).c_str());
}

CString Compacted(std::wstring text, int count)
{
    return CompactPath(text, count).c_str();
}

CString Percent(int value)
{
    CString text;
    text.Format(L"%d%%", value);
    return text;
}

void SetProgramIcon(CDialog& dialog)
{
    // LoadIconW returns a shared icon, so it must not be destroyed here. If the resource is not
    // found, the dialog keeps the icon it had.
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        dialog.SetIcon(icon, TRUE);
}

// The password and method the mode controller remembers for the open archive.
void RememberedPassword(CString& password, int& method)
{
    // When there is no mediator or mode controller, both arguments stay as they were, so the
    // caller has to initialise them first.
    Mediator* mediator = Mediator::GetInstance();
    ModeManager* mode = mediator ? mediator->GetModeManager() : nullptr;
    if (!mode)
        return;
    password = mode->GetArchivePassword().c_str();
    method = mode->GetArchiveCryptMethod();
}

// Runs the set-password dialog; TRUE when it was confirmed.
BOOL AskPassword(CWnd* owner, int selectedCount, int mode, const FormatInfo& format, CString& password,
    int& encryptionIndex, int& passwordScope)
{
    SetPasswordDlg dialog(selectedCount, mode, owner);
    // The remembered values must be in place before DoModal, so that the dialog opens with them.
    // Copying the password into the confirmation as well lets the user accept it without typing it
    // again.
    RememberedPassword(dialog.password, dialog.cryptIndex);
    dialog.confirm = dialog.password;
    dialog.SetFormatInfo(format);
    // On cancel the output arguments are untouched, so an earlier confirmed password, method and
    // scope survive a second, cancelled visit.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    password = dialog.password;
    encryptionIndex = dialog.cryptIndex;
    passwordScope = dialog.scope;
    return TRUE;
}

// Runs the comment dialog; a confirmed, different text replaces `comment`.
void EditComment(CString& comment, BOOL archiveComment, const ArchiveFacts& facts, const wchar_t* name,
    int codePage)
{
    // The format's own comment limit is handed to the dialog, so the permitted length follows the
    // archive type. The heading is shortened for display only, and a null name gives an empty one.
    CommentDlg dialog(comment, archiveComment, static_cast<int>(facts.format.GetMaxCommentLength()));
    dialog.heading = Compacted(name ? name : L"", kHeadingLength);
    dialog.codePage = codePage;
    // Nothing tells the caller whether the text changed, which is why both callers refresh their
    // controls after every call.
    if (dialog.DoModal() == IDOK && dialog.comment != comment)
        comment = dialog.comment;
}

// The anchors both pages share: titles and values stretch, labels stay,
// Set Password follows the right edge, the comment box grows both ways.
void AnchorPage(BaseDialog& dialog, const UINT* stretched, size_t count, UINT setPassword, UINT commentBox,
    UINT bevel, UINT commentButton)
{
    using A = LayoutAnchor;
    // Keeping both left and right makes a control's width follow the dialog, while keeping just
    // one side moves it without resizing. The lower controls keep the bottom edge but not the top,
    // so they move down as the comment box grows.
    for (size_t i = 0; i < count; ++i)
        dialog.AddAnchor(stretched[i], A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    dialog.AddAnchor(setPassword, A::kKeepTop | A::kKeepRight);
    dialog.AddAnchor(commentBox, A::kKeepLeft | A::kKeepTop | A::kKeepRight | A::kKeepBottom);
    dialog.AddAnchor(bevel, A::kKeepLeft | A::kKeepRight | A::kKeepBottom);
    dialog.AddAnchor(commentButton, A::kKeepRight | A::kKeepBottom);
    dialog.AddAnchor(IDOK, A::kKeepRight | A::kKeepBottom);
}

} // namespace

// A strftime pattern with the AM/PM mark ahead of a 12-hour clock: 14:07:09 on 5 March 2024
// becomes "2024-03-05 PM 02:07:09" in an English locale.
const wchar_t ArchivePropertyDateFormat[] = L"%Y-%m-%d %p %I:%M:%S";

// --- the open archive's facts ------------------------------------------------

ArchiveFacts ArchiveFacts::FromWorkSpace(const srnd::WorkSpace& space, const std::wstring& archivePath)
{
    ArchiveFacts facts;
    facts.path = archivePath;
    facts.format = space.GetFormatInfo();
    facts.archive = space.GetArchiveInfo();
    facts.codePage = space.GetCodePage();
    return facts;
}

// Gives one of three results: default facts when there is no mediator or archive manager, facts
// with just the path when no workspace is current, and otherwise the full set. Callers get an
// object in each case and need no null check, but the format and archive info may still be in
// their default state.
ArchiveFacts ArchiveFacts::Current()
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* manager = mediator ? mediator->GetArchiveManager() : nullptr;
    if (!manager)
        return ArchiveFacts();
    srnd::WorkSpace* space = manager->GetCurrentWorkSpace();
    if (!space) {
        ArchiveFacts facts;
        facts.path = manager->GetCurrentArchivePath();
        return facts;
    }
    return FromWorkSpace(*space, manager->GetCurrentArchivePath());
}

bool ArchiveFacts::IsSolid() const
{
    return archive.GetInt(ArchiveInfo::kSolid, 0) != 0;
}

bool ArchiveFacts::IsSpanned() const
{
    return archive.GetInt(ArchiveInfo::kSplit, 0) != 0;
}

// Either flag is enough to count as locked. PropertyDlg::InitControls reads the two flags
// separately instead, because there they have different effects on the comment.
bool ArchiveFacts::IsLocked() const
{
    return archive.GetInt(ArchiveInfo::kNoChangeInPlace, 0) != 0 ||
        archive.GetInt(ArchiveInfo::kNoChangeInPlace2, 0) != 0;
}

int ArchiveFacts::CommentCodePage() const
{
    // Formats with Unicode names use UTF-8 whatever code page the workspace reports. Otherwise the
    // top bit is masked off, which also keeps the result non-negative as an int: 0x800003B5
    // becomes 0x3B5, which is 949.
    if (Capabilities() & FormatInfo::kUnicodeNames)
        return kUtf8;
    return static_cast<int>(codePage & 0x7FFFFFFFu);
}

// --- shared texts --------------------------------------------------------------

std::wstring PropertyCryptTypeName(std::int32_t cryptType)
{
    // Values without a case, such as 3 and 6, give an empty string, so the password field is then
    // blank rather than saying that there is no encryption.
    switch (cryptType) {
    case 0: return LoadText(IDS_CRYPT_NONE);
    case 1: return LoadText(IDS_CRYPT_ZIP);
    case 2: return LoadText(IDS_CRYPT_AES128);
    case 4: return LoadText(IDS_CRYPT_AES256);
    case 5: return LoadText(IDS_CRYPT_LEA128);
    case 7: return LoadText(IDS_CRYPT_LEA256);
    default: return std::wstring();
    }
}

namespace {

// Calendar time of a SYSTEMTIME read as a local date and time; 0 before 1900.
__time64_t LocalFieldsToTime64(const SYSTEMTIME& fields)
{
    // The tm structure counts years from 1900, so earlier years are turned away before the
    // subtraction below.
    if (fields.wYear < 1900)
        return 0;
    tm calendar {};
    // Years are stored from 1900 and months from zero, so March 2024 becomes 124 and 2.
    calendar.tm_year = fields.wYear - 1900;
    calendar.tm_mon = fields.wMonth - 1;
    calendar.tm_mday = fields.wDay;
    calendar.tm_hour = fields.wHour;
    calendar.tm_min = fields.wMinute;
    calendar.tm_sec = fields.wSecond;
    // A negative value makes the runtime work out whether daylight saving applied on that date.
    // The zero left by the initialiser would force standard time and move summer dates by an hour.
    calendar.tm_isdst = -1;
    // _mktime64 returns -1 for dates it cannot represent, such as those well before 1970. They
    // become 0, the same value as for years before 1900.
    const __time64_t value = _mktime64(&calendar);
    return value < 0 ? 0 : value;
}

// A file time as the archive dialog shows it.
CString FileDate(const FILETIME& time)
{
    FILETIME local {};
    SYSTEMTIME fields {};
    // The shift to local time has to come before the split into fields, because
    // LocalFieldsToTime64 reads them as local. In a zone nine hours ahead, 10:00 UTC becomes 19:00
    // here, and _mktime64 turns that back into the moment of 10:00 UTC. If either conversion
    // fails, the field stays blank.
    if (!::FileTimeToLocalFileTime(&time, &local) || !::FileTimeToSystemTime(&local, &fields))
        return CString();
    return FormatTimestamp(LocalFieldsToTime64(fields)).c_str();
}

} // namespace

// Unlike FileDate, this makes no shift to local time: the fields of fileTime are read as local
// time just as they stand. A null out gives EINVAL with nothing written, and a failed conversion
// gives EINVAL with 0 stored. A date before 1900 also stores 0 but returns success, so callers
// that care must test the value too.
errno_t FileTimeToTime64(const FILETIME& fileTime, __time64_t* out)
{
    SYSTEMTIME fields {};
    if (!out)
        return EINVAL;
    if (!::FileTimeToSystemTime(&fileTime, &fields)) {
        *out = 0;
        return EINVAL;
    }
    *out = LocalFieldsToTime64(fields);
    return 0;
}

// Joins the short form and the full byte count, so the exact size stays visible when the short
// form is rounded.
std::wstring FormatPropertySize(std::uint64_t size)
{
    std::wstring shortForm;
    FormatByteSize(shortForm, size);
    std::wstring count;
    FormatThousands(count, static_cast<int64_t>(size));
    return shortForm + L" (" + count + L" Bytes)";
}

// --- the archive's properties ---------------------------------------------------

BEGIN_MESSAGE_MAP(PropertyArchiveDlg, BaseDialog)
    ON_BN_CLICKED(IDC_PRA_SET_PASSWORD, &PropertyArchiveDlg::OnSetPassword)
    ON_BN_CLICKED(IDC_PRA_EDIT_COMMENT, &PropertyArchiveDlg::OnEditComment)
    ON_STN_CLICKED(IDC_PRA_FILE_NAME, &PropertyArchiveDlg::OnNameClicked)
END_MESSAGE_MAP()

PropertyArchiveDlg::PropertyArchiveDlg(CWnd* owner, ArchiveInfo info)
    : BaseDialog(IDD_PROPERTY_ARCHIVE, owner), archiveInfo(std::move(info)), facts(ArchiveFacts::Current())
{
}

// Serves both directions of UpdateData. The file name and the comment are bound twice, once as a
// control object and once as text. UpdateData(TRUE) would load the displayed strings, shortened
// ones included, back into the members, so the members are not a source for real paths.
void PropertyArchiveDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRA_FILE_NAME, m_nameLink);
    DDX_Control(dx, IDC_PRA_COMMENT, m_commentEdit);
    DDX_Control(dx, IDC_PRA_FILE_TITLE, m_titles[0]);
    DDX_Control(dx, IDC_PRA_COMPRESSED_TITLE, m_titles[1]);
    DDX_Control(dx, IDC_PRA_COMMENT_TITLE, m_titles[2]);
    DDX_Control(dx, IDC_PRA_OK_BEVEL, m_bevel);
    DDX_Text(dx, IDC_PRA_FILE_NAME, m_fileName);
    DDX_Text(dx, IDC_PRA_LOCATION, m_location);
    DDX_Text(dx, IDC_PRA_FILE_SIZE, m_fileSize);
    DDX_Text(dx, IDC_PRA_CREATED, m_created);
    DDX_Text(dx, IDC_PRA_MODIFIED, m_modified);
    DDX_Text(dx, IDC_PRA_FORMAT, m_format);
    DDX_Text(dx, IDC_PRA_FILE_COUNT, m_fileCount);
    DDX_Text(dx, IDC_PRA_ORIGINAL_SIZE, m_originalSize);
    DDX_Text(dx, IDC_PRA_ARCHIVE_SIZE, m_archiveSize);
    DDX_Text(dx, IDC_PRA_RATIO, m_ratio);
    DDX_Text(dx, IDC_PRA_PASSWORD, m_password);
    DDX_Text(dx, IDC_PRA_OTHERS, m_others);
    DDX_Text(dx, IDC_PRA_COMMENT, comment);
}

void PropertyArchiveDlg::SetupAnchors()
{
    static const UINT stretched[] = {IDC_PRA_COMPRESSED_TITLE, IDC_PRA_COMMENT_TITLE, IDC_PRA_LOCATION,
        IDC_PRA_FILE_SIZE, IDC_PRA_CREATED, IDC_PRA_MODIFIED, IDC_PRA_FORMAT, IDC_PRA_FILE_COUNT,
        IDC_PRA_ORIGINAL_SIZE, IDC_PRA_ARCHIVE_SIZE, IDC_PRA_RATIO, IDC_PRA_PASSWORD, IDC_PRA_OTHERS};
    AnchorPage(*this, stretched, std::size(stretched), IDC_PRA_SET_PASSWORD, IDC_PRA_COMMENT, IDC_PRA_OK_BEVEL,
        IDC_PRA_EDIT_COMMENT);
    AddAnchor(IDC_PRA_FILE_TITLE, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight);
    // The name link is left without a right anchor, so widening the dialog does not stretch it
    // past the width set by FitToText in InitControls.
    AddAnchor(IDC_PRA_FILE_NAME, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop);
}

// Needs the window and its controls to exist already, since it works on the link control and
// enables buttons through GetDlgItem. The display strings can be set in any order, but all of them
// before the UpdateData(FALSE) at the end.
void PropertyArchiveDlg::InitControls()
{
    SetProgramIcon(*this);

    std::wstring fileName = facts.path;
    ExtractFileName(fileName, false);
    std::wstring location = facts.path;
    StripFileName(location);
    const std::wstring fullPath = location + fileName;

    WIN32_FIND_DATAW found {};
    // The search is used just to read the two dates, and its handle is closed as soon as it
    // succeeds. If the file cannot be found, both date fields say so and the rest of the page is
    // still filled from the facts in memory.
    HANDLE search = ::FindFirstFileW(fullPath.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        m_created = m_modified = LoadText(IDS_FILE_NOT_FOUND).c_str();
    } else {
        ::FindClose(search);
        m_created = FileDate(found.ftCreationTime);
        m_modified = FileDate(found.ftLastWriteTime);
    }

    m_nameLink.m_tipText = fullPath.c_str();
    m_nameLink.m_bold = TRUE;
    m_nameLink.UpdateFonts();
    m_nameLink.FitToText(TRUE);

    // The trailing backslash is cut only now because fullPath was built from the location with it.
    // "C:\Data\" is shown as "C:\Data".
    if (!location.empty() && location.back() == L'\\')
        location.pop_back();
    const int length = PathLength();
    // Shortening affects the visible texts alone; the link's tip keeps the full path.
    m_fileName = Compacted(fileName, length);
    m_location = Compacted(location, length);

    const bool solid = facts.IsSolid();
    const bool spanned = facts.IsSpanned();
    const bool locked = facts.IsLocked();
    Common::Helper::FileInfoList entries = archiveInfo.GetFileList();
    const uint32_t count = entries.GetCount();
    m_format = facts.format.GetName() ? facts.format.GetName() : L"";

    // The reference type is the first real file's; folders and empty files
    // say nothing about how the data are encrypted.
    int32_t reference = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FileInfo entry = entries.GetAt(i);
        if (!entry.IsFolder() && entry.GetOriginalSize() != 0) {
            reference = entry.GetCryptType();
            break;
        }
    }
    bool mixed = false;
    int files = 0;
    // Empty files count towards the total but not towards the encryption check, and folders count
    // for neither. With types 4 and 4 the archive is uniform, while 4 and 0 make it mixed, so a
    // partly encrypted archive is reported as various. If there is no file with data, the
    // reference stays 0 and the page shows the text for no encryption.
    for (uint32_t i = 0; i < count; ++i) {
        const FileInfo entry = entries.GetAt(i);
        if (entry.IsFolder())
            continue;
        ++files;
        if (entry.GetOriginalSize() != 0 && entry.GetCryptType() != reference)
            mixed = true;
    }
    m_fileCount.Format(L"%d", files);

    const uint64_t fileSize = GetFileSizeOf(fullPath.c_str());
    {
        // The short form comes from the shell here, not from FormatByteSize as in
        // FormatPropertySize. The last argument is the buffer's size in characters and must match
        // the array.
        wchar_t shortForm[50] {};
        ::StrFormatByteSizeW(static_cast<LONGLONG>(fileSize), shortForm, 50);
        std::wstring thousands;
        FormatThousands(thousands, static_cast<int64_t>(fileSize));
        m_fileSize = (std::wstring(shortForm) + L" (" + thousands + L" Bytes)").c_str();
    }
    const int64_t original = archiveInfo.GetTotalOriginalSize();
    int64_t packed = archiveInfo.GetTotalPackedSize();
    // In a solid archive packed bytes are held per block, so the block sizes are added to the
    // entries' total. An entry total of 0 with blocks of 300 and 200 bytes gives 500.
    if (solid) {
        Common::Helper::BlockInfoList blocks = archiveInfo.GetBlockList();
        for (uint32_t i = 0; i < blocks.GetCount(); ++i)
            packed += blocks.GetAt(i).GetPackedSize();
    }
    m_originalSize = FormatPropertySize(static_cast<uint64_t>(original)).c_str();
    // A packed total of 0 is believed only if the original total is 0 too. With 1000 original
    // bytes and 0 packed, the packed size was evidently not recorded, so both fields say unknown
    // instead of showing a false saving.
    if (original == 0 || packed != 0) {
        m_archiveSize = FormatPropertySize(static_cast<uint64_t>(packed)).c_str();
        m_ratio = Percent(Base::SavedPercent(static_cast<uint64_t>(packed), static_cast<uint64_t>(original)));
    } else {
        m_archiveSize = m_ratio = LoadText(IDS_SIZE_UNKNOWN).c_str();
    }

    // Solid and spanned can hold together, in which case the two texts are joined with a comma;
    // with neither, the field gets its own "none" text.
    if (solid) {
        m_others = LoadText(IDS_SOLID_COMPRESSION).c_str();
        if (spanned)
            m_others += (L", " + LoadText(IDS_SPAN_ARCHIVE)).c_str();
    } else if (spanned) {
        m_others = LoadText(IDS_SPAN_ARCHIVE).c_str();
    } else {
        m_others = LoadText(IDS_OTHERS_NONE).c_str();
    }
    m_password = mixed ? LoadText(IDS_CRYPT_VARIOUS).c_str() : PropertyCryptTypeName(reference).c_str();

    const uint32_t capabilities = facts.Capabilities();
    // The checks from here on only ever disable buttons, so their order does not matter and a
    // later one cannot undo an earlier one.
    if (!(capabilities & FormatInfo::kCanEncrypt))
        GetDlgItem(IDC_PRA_SET_PASSWORD)->EnableWindow(FALSE);
    if (capabilities & FormatInfo::kHasArchiveComment) {
        const wchar_t* stored = archiveInfo.GetComment();
        comment = stored ? stored : L"";
    } else {
        GetDlgItem(IDC_PRA_EDIT_COMMENT)->EnableWindow(FALSE);
    }
    // An archive in any of these states gets neither button, whatever its format can do. The
    // stored comment loaded above is still displayed.
    if (solid || spanned || locked || count == 0) {
        GetDlgItem(IDC_PRA_SET_PASSWORD)->EnableWindow(FALSE);
        GetDlgItem(IDC_PRA_EDIT_COMMENT)->EnableWindow(FALSE);
    }

    m_commentEdit.m_interactive = TRUE;
    UpdateData(FALSE);
}

void PropertyArchiveDlg::OnSetPassword()
{
    // The number of selected rows is passed on for the dialog to use, with 0 standing in when
    // there is no controller. The result of AskPassword can be ignored because a cancel leaves the
    // three members alone.
    GUI::Manager* controller = GUI::GetController();
    const int selected = controller ? controller->GetSelectedCountExceptParent() : 0;
    AskPassword(this, selected, 2, facts.format, password, encryptionIndex, passwordScope);
}

void PropertyArchiveDlg::OnEditComment()
{
    // The edit works directly on the member bound to the comment box, so the refresh that follows
    // is what makes the new text visible.
    EditComment(comment, TRUE, facts, FindFileName(facts.path.c_str()), facts.CommentCodePage());
    UpdateData(FALSE);
}

void PropertyArchiveDlg::OnNameClicked()
{
    // Uses the untouched path from the facts, since the displayed name may have been shortened.
    DialogSupport::ShowItemInExplorer(facts.path);
}

// --- one entry's properties -----------------------------------------------------

BEGIN_MESSAGE_MAP(PropertyDlg, BaseDialog)
    ON_BN_CLICKED(IDC_PRE_SET_PASSWORD, &PropertyDlg::OnSetPassword)
    ON_BN_CLICKED(IDC_PRE_CHANGE_COMMENT, &PropertyDlg::OnChangeComment)
END_MESSAGE_MAP()

PropertyDlg::PropertyDlg(FileInfo info)
    : BaseDialog(IDD_PROPERTY_ENTRY, nullptr), fileInfo(std::move(info)), facts(ArchiveFacts::Current())
{
}

void PropertyDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRE_COMMENT, m_commentEdit);
    DDX_Control(dx, IDC_PRE_FILE_TITLE, m_titles[0]);
    DDX_Control(dx, IDC_PRE_COMPRESSED_TITLE, m_titles[1]);
    DDX_Control(dx, IDC_PRE_COMMENT_TITLE, m_titles[2]);
    DDX_Control(dx, IDC_PRE_OK_BEVEL, m_bevel);
    DDX_Text(dx, IDC_PRE_FILE_NAME, m_fileName);
    DDX_Text(dx, IDC_PRE_FILE_TYPE, m_fileType);
    DDX_Text(dx, IDC_PRE_LOCATION, m_location);
    DDX_Text(dx, IDC_PRE_MODIFIED, m_modified);
    DDX_Text(dx, IDC_PRE_METHOD, m_method);
    DDX_Text(dx, IDC_PRE_CRC, m_crc);
    DDX_Text(dx, IDC_PRE_ORIGINAL_SIZE, m_originalSize);
    DDX_Text(dx, IDC_PRE_ARCHIVE_SIZE, m_archiveSize);
    DDX_Text(dx, IDC_PRE_RATIO, m_ratio);
    DDX_Text(dx, IDC_PRE_PASSWORD, m_password);
    DDX_Text(dx, IDC_PRE_COMMENT, comment);
}

void PropertyDlg::SetupAnchors()
{
    static const UINT stretched[] = {IDC_PRE_FILE_TITLE, IDC_PRE_COMPRESSED_TITLE, IDC_PRE_COMMENT_TITLE,
        IDC_PRE_FILE_NAME, IDC_PRE_FILE_TYPE, IDC_PRE_LOCATION, IDC_PRE_MODIFIED, IDC_PRE_METHOD, IDC_PRE_CRC,
        IDC_PRE_ORIGINAL_SIZE, IDC_PRE_ARCHIVE_SIZE, IDC_PRE_RATIO, IDC_PRE_PASSWORD};
    AnchorPage(*this, stretched, std::size(stretched), IDC_PRE_SET_PASSWORD, IDC_PRE_COMMENT, IDC_PRE_OK_BEVEL,
        IDC_PRE_CHANGE_COMMENT);
}

void PropertyDlg::InitControls()
{
    SetProgramIcon(*this);

    const wchar_t* stored = fileInfo.GetPath();
    const std::wstring path = stored ? stored : L"";
    // The entry's path is split at its last backslash, which stays with the folder: "docs\a.txt"
    // gives "a.txt" and "docs\". A path without a backslash has an empty folder, shown below as a
    // lone "\" for the archive's root.
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const int length = PathLength();
    m_fileName = Compacted(name, length);
    m_location = Compacted(folder, length);
    if (m_location.IsEmpty())
        m_location = L"\\";

    m_fileType = GetFileTypeName(name.c_str(), fileInfo.IsFolder()).c_str();
    // A time of zero or less counts as not recorded and leaves the field blank.
    m_modified = fileInfo.GetWriteTime() > 0 ? FormatTimestamp(fileInfo.GetWriteTime()).c_str() : L"";
    const wchar_t* method = fileInfo.GetMethodName();
    m_method = method ? method : L"";
    // The checksum is printed in hexadecimal without leading zeros, so 0x0000ab12 is shown as
    // "AB12".
    m_crc.Format(L"%x", fileInfo.GetCrc());
    m_crc.MakeUpper();

    const int64_t original = fileInfo.GetOriginalSize();
    m_originalSize = FormatPropertySize(static_cast<uint64_t>(original)).c_str();
    const bool solid = facts.IsSolid();
    if (solid) {
        // A solid block's packed bytes belong to all its entries together.
        m_archiveSize = L"unknown";
        m_ratio.Empty();
    } else {
        const int64_t packed = fileInfo.GetPackedSize();
        m_archiveSize = FormatPropertySize(static_cast<uint64_t>(packed)).c_str();
        m_ratio = Percent(Base::SavedPercent(static_cast<uint64_t>(packed), static_cast<uint64_t>(original)));
    }
    m_password = PropertyCryptTypeName(fileInfo.GetCryptType()).c_str();

    const uint32_t capabilities = facts.Capabilities();
    const bool spanned = facts.IsSpanned();
    // The two no-change flags are kept apart because they differ for comments: the first disables
    // the change button but leaves the comment visible, while the second suppresses the comment as
    // well. For the password button either one is enough.
    const bool noChange = facts.archive.GetInt(ArchiveInfo::kNoChangeInPlace, 0) != 0;
    const bool locked = facts.archive.GetInt(ArchiveInfo::kNoChangeInPlace2, 0) != 0;
    GetDlgItem(IDC_PRE_SET_PASSWORD)->EnableWindow(
        (capabilities & FormatInfo::kCanEncrypt) && !solid && !spanned && !noChange && !locked);
    // Display and editing are decided separately. An entry in a spanned archive whose format has
    // entry comments shows its comment, but the button to change it is disabled. When the comment
    // is not shown, the member keeps the value it already had.
    const bool showsComment = (capabilities & FormatInfo::kHasEntryComments) && !solid && !locked;
    if (showsComment) {
        const wchar_t* text = fileInfo.GetComment();
        comment = text ? text : L"";
    }
    GetDlgItem(IDC_PRE_CHANGE_COMMENT)->EnableWindow(showsComment && !spanned && !noChange);

    m_commentEdit.m_interactive = TRUE;
    UpdateData(FALSE);
}

void PropertyDlg::OnApply(BOOL*)
{
    UpdateData(FALSE);
}

void PropertyDlg::OnSetPassword()
{
    // The count is fixed at 1 because this page describes a single entry, whereas the archive page
    // passes the current selection count.
    AskPassword(this, 1, 1, facts.format, password, encryptionIndex, passwordScope);
}

void PropertyDlg::OnChangeComment()
{
    // The first selected row, if there is one, takes the place of the entry the page was opened
    // with. It supplies just the heading and the code page; the text being edited is still this
    // dialog's own comment.
    FileInfo entry = fileInfo;
    if (GUI::Manager* controller = GUI::GetController()) {
        const int row = controller->GetFirstSelectedRow();
        if (row >= 0)
            entry = controller->GetRowFileInfo(row);
    }
    const wchar_t* stored = entry.GetPath();
    // Only name encoding 1 takes the archive's code page; any other value means UTF-8. Even with
    // encoding 1 the result is UTF-8 when the format has Unicode names, because CommentCodePage
    // checks that first.
    const int codePage = entry.GetNameEncoding() == 1 ? facts.CommentCodePage() : kUtf8;
    EditComment(comment, FALSE, facts, FindFileName(stored ? stored : L""), codePage);
    UpdateData(FALSE);
}
