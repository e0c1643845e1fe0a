/*
 * Helpers shared by dialogs that create or convert archives: they look up formats in the engine,
 * fill combo boxes, suggest file names, and check volume sizes and passwords. Engine access runs
 * from the mediator through the archive manager, and each link may be absent, which yields an
 * empty or default result instead of an error. Combo entries carry the engine's format index as
 * item data, so a later lookup can get back from an entry to its format.
 */
#include "ui/dialogs/ArchiveToolSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/PasswordDialogs.h"

#include <vector>

using Common::Helper::FormatInfo;

namespace ArchiveTools {

ArchiveManager* Archives()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

// Falls back to ZIP both when there are no settings and when no format has been stored yet.
std::wstring LastCompressFormat()
{
    Mediator* mediator = Mediator::GetInstance();
    EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    const std::wstring format = settings ? settings->GetStorage().GetLastCompressFormat() : std::wstring();
    return format.empty() ? std::wstring(L"ZIP") : format;
}

// The pointer belongs to the engine and must not be deleted. It is null when no engine can be
// reached.
Common::Format::Collection* EngineFormats()
{
    ArchiveManager* manager = Archives();
    srnd::Dezodora* engine = manager ? manager->GetEngine() : nullptr;
    return engine ? &engine->GetFormats() : nullptr;
}

std::int32_t FindFormatIndexByName(const wchar_t* name)
{
    Common::Format::Collection* formats = EngineFormats();
    return formats ? formats->FindByName(name) : -1;
}

// An index below zero, such as the -1 of a failed name search, gives an empty FormatInfo, so
// lookups can be chained and tested once with IsEmpty.
FormatInfo FormatAt(std::int32_t index)
{
    Common::Format::Collection* formats = EngineFormats();
    if (!formats || index < 0)
        return FormatInfo();
    return formats->GetFormatInfo(index);
}

FormatInfo FindFormatByName(const wchar_t* name)
{
    return FormatAt(FindFormatIndexByName(name));
}

// The second path wins only if its flag is set and it is not empty; otherwise the current
// archive's path is used.
std::wstring OpenedArchivePath()
{
    ArchiveManager* manager = Archives();
    if (!manager)
        return std::wstring();
    if (manager->GetSecondPathFlag() && !manager->GetSecondPath().empty())
        return manager->GetSecondPath();
    return manager->GetCurrentArchivePath();
}

std::wstring TrimmedText(CWnd* dialog, int id)
{
    CString text;
    dialog->GetDlgItemText(id, text);
    std::wstring value(text.GetString());
    return NameText::Trim(value);
}

// Compares without regard to case and accepts entries written as "*.zip", ".zip" or "zip". For
// "*.zip;.jar" and "C:\in\B.JAR" the entry becomes "jar" and matches. A name with no extension, or
// ending in just a dot, never matches.
bool ExtensionListHolds(const wchar_t* list, const std::wstring& path)
{
    const std::wstring extension = GetExtension(path.c_str());
    if (!list || extension.empty() || extension == L".")
        return false;
    std::vector<std::wstring> items;
    SplitString(L";", list, items);
    const std::wstring bare = extension.substr(extension[0] == L'.' ? 1 : 0);
    for (std::wstring item : items) {
        if (item.rfind(L"*.", 0) == 0)
            item.erase(0, 2);
        else if (!item.empty() && item[0] == L'.')
            item.erase(0, 1);
        if (!item.empty() && Base::EqualsNoCase(item, bare))
            return true;
    }
    return false;
}

// The format index is stored with the entry because its position in the combo need not equal the
// engine's index. EntryHoldingExtension reads it back.
int AddFormatEntry(CWnd* list, const std::wstring& text, std::int32_t index)
{
    const int item = static_cast<int>(list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    list->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(index));
    return item;
}

// Without a selection the result is an empty string.
std::wstring SelectedEntryText(CWnd* dialog, int listId)
{
    CString text;
    const LRESULT item = dialog->SendDlgItemMessage(listId, CB_GETCURSEL, 0, 0);
    if (item != CB_ERR)
        static_cast<CComboBox*>(dialog->GetDlgItem(listId))->GetLBText(static_cast<int>(item), text);
    return text.GetString();
}

// The first matching entry in list order wins when several formats share an extension; -1 means
// none does.
int EntryHoldingExtension(CWnd* list, const std::wstring& path)
{
    const int count = static_cast<int>(list->SendMessage(CB_GETCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
        const auto index = static_cast<std::int32_t>(list->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
        const FormatInfo format = FormatAt(index);
        if (!format.IsEmpty() && ExtensionListHolds(format.GetExtensions(), path))
            return item;
    }
    return -1;
}

// Suggests a free name for a newly chosen format. If the name still equals the last suggestion,
// apart from extension and case, the user has not edited it and the stored base name is used
// again. Otherwise the edited name becomes the new base. Starting from the suggestion each time
// would pile up whatever was added to make earlier names unique.
std::wstring RenameForFormat(const std::wstring& name, const std::wstring& extension, std::wstring& baseName,
                             std::wstring& lastGeneratedName)
{
    std::wstring source = name;
    if (Base::EqualsNoCase(RemoveExtension(name.c_str()), RemoveExtension(lastGeneratedName.c_str())))
        source = baseName;
    else
        baseName = name;
    lastGeneratedName = MakeUniqueNameWithExtension(extension.c_str(), source.c_str(), UniqueNameLastResort);
    return lastGeneratedName;
}

bool ConfirmOverwrite(HWND owner, const std::wstring& path)
{
    const std::wstring text =
        FormatMessageArgs(DialogSupport::LoadText(IDS_ASK_OVERWRITE_EXISTING).c_str(), path.c_str());
    const std::wstring caption = DialogSupport::LoadText(IDS_SAVE_AS);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Returns 0 for an acceptable size, otherwise the string ID of the problem, with the finished text
// in message. A size of -1 counts as not given, and 0 passes without any limit check.
UINT CheckVolumeSize(std::int64_t size, const FormatInfo& format, std::uint32_t overhead, bool roundMinimumUp,
                     std::wstring& message)
{
    message.clear();
    if (size == -1) {
        message = DialogSupport::LoadText(IDS_SPLIT_SIZE_REQUIRED);
        return IDS_SPLIT_SIZE_REQUIRED;
    }
    if (size == 0)
        return 0;
    // A format that gives no maximum (0) takes volumes of any size.
    const std::int64_t maximum = format.IsEmpty() ? 0 : format.GetMaxVolumeSize();
    // The overhead is added to both limits, so the size is compared as a whole volume including
    // it.
    const std::uint64_t maximumWithOverhead = static_cast<std::uint64_t>(maximum) + overhead;
    if (maximum > 0 && static_cast<std::uint64_t>(size) > maximumWithOverhead) {
        // Shown in whole gigabytes, rounded down: a maximum of 2147483648 bytes plus 1024 gives 2.
        const std::uint64_t gigabytes = maximumWithOverhead >> 30;
        message = FormatMessageArgs(DialogSupport::LoadText(IDS_SPLIT_MAXIMUM).c_str(), static_cast<int>(gigabytes));
        return IDS_SPLIT_MAXIMUM;
    }
    const std::uint64_t minimum = static_cast<std::uint64_t>(format.IsEmpty() ? 0 : format.GetMinVolumeSize()) + overhead;
    // Sizes of 4 GiB and more skip the minimum test.
    if ((static_cast<std::uint64_t>(size) >> 32) == 0 && static_cast<std::uint64_t>(size) < minimum) {
        // With a minimum of 65636 bytes, rounding up names 65 KB and rounding down 64 KB. Only the
        // rounded-up figure is sure to be accepted when typed back in.
        const std::uint64_t kilobytes = roundMinimumUp ? (minimum + 1023) / 1024 : minimum / 1024;
        message = FormatMessageArgs(DialogSupport::LoadText(IDS_SPLIT_MINIMUM).c_str(), static_cast<int>(kilobytes));
        return IDS_SPLIT_MINIMUM;
    }
    return 0;
}

// Starts from the caller's password and, if asked, its encryption method; -1 leaves the dialog's
// own default. Both are written back only on OK, so cancelling changes nothing for the caller.
bool AskNewPassword(CWnd* owner, const FormatInfo& format, bool presetMethod, CString& password, int& encryptionIndex)
{
    CreatePasswordDlg dialog(owner);
    dialog.password = password;
    if (presetMethod && encryptionIndex != -1)
        dialog.cryptIndex = encryptionIndex;
    dialog.formatInfo = format;
    if (dialog.DoModal() != IDOK)
        return false;
    password = dialog.password;
    encryptionIndex = dialog.cryptIndex;
    return true;
}

// An index outside 0 to 4, such as -1 for no method, records nothing.
void RecordEncryptionEvent(int encryptionIndex)
{
    switch (encryptionIndex) {
    case 0: DialogSupport::RecordUsageEvent(43, "80"); break;
    case 1: DialogSupport::RecordUsageEvent(44, "80"); break;
    case 2: DialogSupport::RecordUsageEvent(45, "80"); break;
    case 3: DialogSupport::RecordUsageEvent(1, "105"); break;
    case 4: DialogSupport::RecordUsageEvent(2, "105"); break;
    default: break;
    }
}

} // namespace ArchiveTools

// The kind is an index into the table, so the order of the names must not change. Kinds outside 0
// to 9 give an empty text.
void GetPresetKindName(std::int32_t kind, CString& text)
{
    static const UINT names[] = {IDS_PRESET_STORE, IDS_PRESET_MAXIMUM, IDS_PRESET_NORMAL, IDS_PRESET_FAST,
        IDS_PRESET_FASTER, IDS_PRESET_OPTIMIZED, IDS_PRESET_RATIO_FIRST, IDS_PRESET_SPEED_FIRST, IDS_PRESET_LZMA,
        IDS_PRESET_NORMAL_COMPRESSION};
    text.Empty();
    if (kind < 0 || kind >= static_cast<std::int32_t>(sizeof(names) / sizeof(names[0])))
        return;
    text = DialogSupport::LoadText(names[kind]).c_str();
}

// Rebuilds the list with one entry per preset. A preset that is empty or has no known name still
// gets a blank entry, so that positions match preset indexes.
void FillPresetKindList(CWnd* list, const FormatInfo& format)
{
    list->SendMessage(CB_RESETCONTENT, 0, 0);
    if (format.IsEmpty())
        return;
    const std::uint32_t count = format.GetPresetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Common::Helper::FormatPreset preset = format.GetPreset(i);
        CString name;
        if (!preset.IsEmpty())
            GetPresetKindName(preset.GetNumber(), name);
        list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
    }
    // Selects by position, which is why no preset may be left out above: skipping preset 1 would
    // make a default of 2 select preset 3.
    list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(format.GetDefaultPreset()), 0);
}
