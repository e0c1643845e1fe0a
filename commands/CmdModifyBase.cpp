/*
 * Carries a job that writes an archive from the checks before its start to the final save. A start
 * function checks its arguments, fixes the kind and the target and, for compress and add, the
 * compression settings, then calls Start. Prepare arranges the temporary output and readies the
 * work space, the entry functions add, rename or mark entries in it, and Execute saves it. The
 * kind steers the whole path: whether the work space begins as a copy, whether a new archive is
 * set up, and whether replacing a target is asked about. Both functions that add entries point
 * their records at the same settings block.
 */
#include "commands/CmdModifyBase.h"

#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/FolderHelpers.h"
#include "platform/PathParts.h"

#include <cwchar>

using Base::ResultWord;
namespace Result = Base::Result;
using Common::Helper::FormatInfo;

namespace {

// Longer entry names need the long-name handling of the archive's reader.
constexpr std::size_t kLongNameLimit = 258;
// FILETIME of 1 January 1970.
constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
constexpr std::uint32_t kAllItemFacts = 63;

// Counts whole seconds, negative before 1970: 116444736010000000 ticks give 1, and a zero FILETIME
// gives -11644473600. The division drops fractions toward zero.
std::int64_t SecondsSince1970(const FILETIME& time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Both operands are made signed first; an unsigned difference would turn a time before 1970
    // into a huge positive number.
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kUnixEpoch)) / 10000000;
}

// A name of exactly 258 characters is not long, one of 259 is. A null name counts as not long.
bool IsLongName(const wchar_t* name)
{
    return name && std::wcslen(name) > kLongNameLimit;
}

// The first extension of a format's list ("zip;jar;" gives "zip").
std::wstring FirstExtension(const wchar_t* list)
{
    std::wstring extension;
    for (const wchar_t* c = list; c && *c && *c != L';'; ++c) {
        // Pattern characters are dropped, so "*.zip;*.jar" gives "zip" just as "zip;jar;" does. A
        // null or empty list gives an empty string.
        if (*c != L'*' && *c != L'.')
            extension += *c;
    }
    return extension;
}

} // namespace

CmdModifyBase::CmdModifyBase() = default;

CmdModifyBase::~CmdModifyBase()
{
    // Has to happen here, while the devices, the settings and this class's overrides still exist;
    // by the time the base destructor runs they are gone.
    WaitAndFinish();
}

void CmdModifyBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    own = 1;
    // The answer depends on kind_, so the start functions set the kind before they call Start.
    copyCurrent = kind_ == kCompress ? 0 : 1;
}

void CmdModifyBase::OnCleanup()
{
    // The source is borrowed, not owned. Once it is dropped, GetWritePassword answers Skip until
    // another source is set.
    writePasswordSource_ = nullptr;
}

void CmdModifyBase::OnEntryAdded(const std::wstring&) {}

ResultWord CmdModifyBase::StartCompress(const CompressRequest& request)
{
    const std::wstring target = SplitTargetName(request.targetPath, request.splitSize);
    const FormatInfo format = FormatInfoAt(request.formatIndex);
    formatIndex_ = request.formatIndex;
    expectedCount_ = request.expectedCount;
    longNames_ = 0;
    kind_ = kCompress;

    // The default preset passes the same range check as a requested one. A format with three
    // presets accepts 0 to 2; one without presets accepts nothing.
    std::int32_t preset = request.presetIndex == -1 ? format.GetDefaultPreset() : request.presetIndex;
    if (preset < 0 || static_cast<std::uint32_t>(preset) >= format.GetPresetCount()) {
        SetResult(kPresetOutOfRange);
        return kPresetOutOfRange;
    }
    std::int32_t cryptType = 0;
    const ResultWord crypt = CryptTypeFor(format, request.password, request.cryptIndex, true, cryptType);
    if (!Base::IsSuccess(crypt)) {
        SetResult(crypt);
        return crypt;
    }

    FillFromPreset(format, preset, settings_);
    // Set after the preset has been filled in, so that the fill cannot replace the chosen index
    // and crypt type.
    settings_.presetIndex = preset;
    settings_.cryptType = cryptType;
    SetVolumeNaming(target, format.GetVolumeNameTemplate());

    const std::uint32_t capabilities = format.GetCapabilities();
    // Wishes the format cannot meet are dropped without an error: a solid flag for a format
    // without kCanSolid becomes 0, and the job goes on.
    options_.solid = (capabilities & FormatInfo::kCanSolid) ? request.solid : 0;
    options_.volumeSize = (capabilities & FormatInfo::kCanSplit) ? request.splitSize : 0;
    options_.option30 = request.option30;
    options_.formatName = format.GetName() ? format.GetName() : L"";
    options_.threadCount = request.lastWord;

    optionWord_ = request.optionWord;
    SetDefaultWritePassword(request.password);
    SetTargetPath(target);
    return Start();
}

// Despite its name this starts nothing: it checks that the archive file is still there and makes
// it the target, and the caller then calls Start. The kind is set last, so a missing file leaves
// the previous kind in place.
ResultWord CmdModifyBase::StartOnCurrent(std::int32_t kind)
{
    ArchiveManager* manager = GetManager();
    // Without a manager the path stays empty and is reported like an archive file that has gone.
    const std::wstring current = manager ? manager->GetCurrentArchivePath() : std::wstring();
    if (current.empty() || !Base::FileExists(current.c_str()))
        return ReportSourceGone(srnd::kPhaseModify);
    longNames_ = 0;
    SetTargetPath(current);
    srnd::WorkSpace* open = OpenWorkSpace();
    const FormatInfo format = open ? open->GetFormatInfo() : FormatInfo();
    SetVolumeNaming(current, format.GetVolumeNameTemplate());
    kind_ = kind;
    return Result::Success;
}

ResultWord CmdModifyBase::StartAdd(std::int32_t presetIndex, const std::wstring& password, std::int32_t cryptIndex,
                                   std::int32_t optionWord)
{
    const ResultWord ready = StartOnCurrent(kAdd);
    if (!Base::IsSuccess(ready))
        return ready;
    // The format is that of the open archive, not one the caller picks, so the preset and
    // encryption indexes count within that format.
    srnd::WorkSpace* open = OpenWorkSpace();
    const FormatInfo format = open ? open->GetFormatInfo() : FormatInfo();
    const std::int32_t preset = presetIndex == -1 ? format.GetDefaultPreset() : presetIndex;
    if (preset < 0 || static_cast<std::uint32_t>(preset) >= format.GetPresetCount()) {
        SetResult(kPresetOutOfRange);
        return kPresetOutOfRange;
    }
    std::int32_t cryptType = 0;
    const ResultWord crypt = CryptTypeFor(format, password, cryptIndex, false, cryptType);
    if (!Base::IsSuccess(crypt)) {
        SetResult(crypt);
        return crypt;
    }
    FillFromPreset(format, preset, settings_);
    settings_.presetIndex = preset;
    settings_.cryptType = cryptType;
    optionWord_ = optionWord;
    SetDefaultWritePassword(password);
    return Start();
}

ResultWord CmdModifyBase::StartKind(std::int32_t kind)
{
    const ResultWord ready = StartOnCurrent(kind);
    return Base::IsSuccess(ready) ? Start() : ready;
}

ResultWord CmdModifyBase::StartUpdate()
{
    return StartKind(kUpdate);
}

ResultWord CmdModifyBase::StartDelete()
{
    return StartKind(kDelete);
}

ResultWord CmdModifyBase::StartRename()
{
    return StartKind(kRename);
}

ResultWord CmdModifyBase::StartModifyEntries()
{
    return StartKind(kModifyEntries);
}

ResultWord CmdModifyBase::StartSetPassword(const std::wstring& password)
{
    const ResultWord ready = StartOnCurrent(kSetPassword);
    if (!Base::IsSuccess(ready))
        return ready;
    // Set between the check and Start, so the password is in place before the job begins.
    SetDefaultWritePassword(password);
    return Start();
}

ResultWord CmdModifyBase::Prepare(ArchiveManager*, TempHandler* temps, srnd::WorkSpace* space)
{
    ResetJobState();
    overwriteAll_ = 0;
    if (!temps || !space)
        return Result::BadArgument;
    const std::wstring target = GetText();
    // Only these kinds write over the archive they started from; a compress has no earlier state
    // of its target to hold to.
    if (kind_ != kCompress)
        ExpectTargetUnchanged(target);
    // From here on each step runs only if the one before it succeeded, so the first failure is the
    // result that gets reported.
    ResultWord result = CreateTargetFolder(*temps, target);
    if (Base::IsSuccess(result))
        result = UseTemporaryOutput(*temps, target, -1);
    if (!Base::IsSuccess(result))
        return FailUnreported(*temps, result);

    if (kind_ == kCompress) {
        // A new archive has no format in its work space yet, so the template comes from the format
        // index kept by the start; the other kinds ask the copied work space.
        targetDevice_.GetNameFormatter().SetTemplate(FormatInfoAt(formatIndex_).GetVolumeNameTemplate());
        result = space->BeginSession();
        if (Base::IsSuccess(result))
            result = space->PrepareNewArchive(options_, &settings_, expectedCount_);
        if (Base::IsSuccess(result))
            result = space->RunPendingOpen();
        if (Base::IsSuccess(result))
            result = space->ClearEntryMarks();
    } else {
        targetDevice_.GetNameFormatter().SetTemplate(space->GetFormatInfo().GetVolumeNameTemplate());
        result = space->ClearEntryMarks();
    }
    return Base::IsSuccess(result) ? result : FailUnreported(*temps, result);
}

ResultWord CmdModifyBase::Execute(ArchiveManager*, TempHandler* temps, srnd::WorkSpace* space)
{
    if (!temps || !space)
        return Result::BadArgument;
    // The engine gets this command's callback table and calls back into the command while it
    // saves.
    const ResultWord result = space->SaveTo(*GetCallbackTable());
    return Base::IsSuccess(result) ? result : FailUnreported(*temps, result);
}

ResultWord CmdModifyBase::GetWritePassword(const wchar_t** password)
{
    // Without a source the caller's pointer is left untouched.
    return writePasswordSource_ ? writePasswordSource_->GetPassword(this, password) : Result::Skip;
}

ResultWord CmdModifyBase::OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                           const std::uint32_t* volume)
{
    // The question about replacing is limited to new archives; for the other kinds the existing
    // target is the very archive being changed.
    return CreateVolume(name, folderFlag, handle, volume, kind_ == kCompress && !noOverwriteCheck_, kReplaceDeclined);
}

srnd::EntrySource CmdModifyBase::MakeEntrySource(const WIN32_FIND_DATAW& found)
{
    srnd::EntrySource source;
    // A placeholder: AddEntryRecord puts in the number that the disk source list gives the path.
    source.itemIndex = 0xFFFFFFFFu;
    source.lastWriteTime = SecondsSince1970(found.ftLastWriteTime);
    source.creationTime = SecondsSince1970(found.ftCreationTime);
    source.lastAccessTime = SecondsSince1970(found.ftLastAccessTime);
    source.attributes = ToFileAttributes(found.dwFileAttributes);
    // Joins the two halves: high 1 and low 0 make 4294967296 bytes.
    source.size = (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    return source;
}

ResultWord CmdModifyBase::AddEntryRecord(srnd::EntrySource& record, const std::wstring& sourcePath)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (!space)
        return Result::NotInitialised;
    // The path is listed before the entry is added, because the record needs its number. It stays
    // listed when the work space refuses the entry, so the list can be longer than the set of
    // entries added.
    const std::uint32_t item = diskSources_.AddName(Base::PathString(sourcePath));
    // Once set, the flag holds until the next start, and it is set even if the entry is then
    // refused.
    if (!longNames_ && IsLongName(record.name))
        longNames_ = 1;
    record.itemIndex = item;
    record.settings = &settings_;
    const ResultWord result = space->AddEntry(diskSources_.GetCallbackTable(), record);
    if (Base::IsSuccess(result))
        OnEntryAdded(sourcePath);
    else if (result == Result::NameClash)
        SetClashName(record.name ? record.name : L"");
    return result;
}

ResultWord CmdModifyBase::AddVirtualItem(const std::wstring&, std::uint32_t item)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (!space)
        return Result::NotInitialised;
    std::uint32_t handle = 0;
    ResultWord result = virtualSources_.Open(item, Common::DeviceOpenRead, &handle);
    if (!Base::IsSuccess(result))
        return result;
    Common::DeviceItemInfo facts;
    facts.mask = kAllItemFacts;
    result = virtualSources_.GetItemInfo(handle, &facts);
    // Closed before the result is looked at, so that a failed query does not leave the item open.
    virtualSources_.Close(handle);
    if (!Base::IsSuccess(result))
        return result;

    srnd::EntrySource record;
    record.itemIndex = item;
    record.settings = &settings_;
    // Points into facts, which therefore has to live until AddEntry has returned.
    record.name = facts.name.c_str();
    record.creationTime = facts.creationTime;
    record.lastWriteTime = facts.lastWriteTime;
    record.lastAccessTime = facts.lastAccessTime;
    record.attributes = facts.attributes;
    record.size = facts.size;
    // A virtual item does not ask to replace an existing entry; AddEntryRecord leaves that choice
    // to its caller.
    record.replaceExisting = 0;
    if (!longNames_ && IsLongName(record.name))
        longNames_ = 1;
    result = space->AddEntry(virtualSources_.GetCallbackTable(), record);
    if (result == Result::NameClash)
        SetClashName(facts.name.Get());
    return result;
}

ResultWord CmdModifyBase::RenameOneEntry(std::uint32_t entry, const wchar_t* newName)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (!space)
        return Result::NotInitialised;
    const ResultWord result = space->RenameEntry(newName, entry);
    if (result == Result::NameClash)
        SetClashName(newName ? newName : L"");
    return result;
}

ResultWord CmdModifyBase::SetEntryProperties(std::uint32_t entry, std::int32_t cryptIndex, const wchar_t* password,
                                             const wchar_t* comment)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (entry == 0xFFFFFFFFu || !space)
        return Result::NotHandled;
    if (cryptIndex != -1) {
        // This is the default password of the whole job, not of one entry: the last call with an
        // index other than -1 decides it, and a null password counts as empty.
        SetDefaultWritePassword(password ? password : L"");
        const FormatInfo format = space->GetFormatInfo();
        if (cryptIndex >= 0 && static_cast<std::uint32_t>(cryptIndex) < format.GetCryptInfoCount())
            space->MarkEntryForEncryption(entry, format.GetCryptInfo(static_cast<std::uint32_t>(cryptIndex)).GetType());
    }
    // An empty comment is passed on, unlike a null one.
    if (comment)
        space->SetEntryComment(entry, comment);
    return Result::NotHandled;
}

ResultWord CmdModifyBase::SwitchTargetFormat(std::int32_t formatIndex)
{
    srnd::WorkSpace* space = GetWorkSpace();
    const FormatInfo format = FormatInfoAt(formatIndex);
    // Only a new archive can still take another format: a change to an
    // existing one would rename the user's archive and write it anew.
    if (!space || format.IsEmpty() || kind_ != kCompress)
        return Result::BadArgument;
    const std::uint32_t capabilities = format.GetCapabilities();
    // Options are only taken away here. Switching on to a format that can be solid or split does
    // not bring back a value cleared earlier.
    if (!(capabilities & FormatInfo::kCanSolid))
        options_.solid = 0;
    if (!(capabilities & FormatInfo::kCanSplit))
        options_.volumeSize = 0;
    options_.formatName = format.GetName() ? format.GetName() : L"";
    const std::int32_t preset = format.GetDefaultPreset();
    FillFromPreset(format, preset, settings_);
    settings_.presetIndex = preset;
    // A crypt type the format does not offer would be written as something
    // else or refused mid-job: the new format's entries are not encrypted.
    if (settings_.cryptType != 0 && !format.SupportsCryptType(settings_.cryptType)) {
        settings_.cryptType = 0;
        SetDefaultWritePassword(L"");
    }

    // "zip;jar;" names the archive ".zip", never ".zipjar".
    std::wstring target = GetText();
    const std::size_t folderEnd = target.rfind(L'\\');
    const std::size_t dot = target.rfind(L'.');
    // The dot counts only after the last backslash: "C:\a.b\file" keeps its folder and becomes
    // "C:\a.b\file.zip". Just the last extension goes, so "x.tar.gz" becomes "x.tar.zip".
    if (dot != std::wstring::npos && (folderEnd == std::wstring::npos || dot > folderEnd))
        target.erase(dot);
    target += L"." + FirstExtension(format.GetExtensions());
    formatIndex_ = formatIndex;
    SetTargetPath(target);
    SetVolumeNaming(target, format.GetVolumeNameTemplate());
    // Prepare gave the formatter the former format's template, so it is replaced here too.
    targetDevice_.GetNameFormatter().SetTemplate(format.GetVolumeNameTemplate());
    // Comes last, when options, settings and target name all agree on the new format.
    return space->SetTargetFormat(options_, &settings_);
}
