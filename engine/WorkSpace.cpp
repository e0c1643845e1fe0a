/*
 * Holds the state of one archive session: the archive and format records, the plug-in instances,
 * the device tables and the event sinks. Opening takes two steps: OpenFromDevice,
 * PrepareNewArchive or PrepareRestore records the mode, and RunPendingOpen does the work for that
 * mode. Plug-in events come in through RelayFromPlugin and go on to the caller's sink from
 * RelayEvent, which also remembers item errors. The name helpers build comparison keys and measure
 * names in the archive's code page.
 */
#include "engine/WorkSpace.h"

#include "engine/EntryDevice.h"

#include <windows.h>

#include <cwchar>

namespace srnd {

using Common::Helper::ArchiveInfo;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;

namespace {

// The system ANSI code page, marked with bit 31 as the system's choice.
std::uint32_t SystemCodePage()
{
    wchar_t text[16] = {};
    std::uint32_t value = 0;
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, 16) > 0) {
        // Reads leading digits, so "949" builds up as 9, 94, 949.
        for (const wchar_t* p = text; *p >= L'0' && *p <= L'9'; ++p)
            value = value * 10 + static_cast<std::uint32_t>(*p - L'0');
    }
    // A locale without an ANSI code page of its own answers 0; the process's active page stands
    // in.
    if (value == 0)
        value = GetACP();
    return value | 0x80000000u;
}

// The context is the WorkSpace that DetectFormat passed along with this function.
ResultWord __cdecl NameVolumeWhileDetecting(void* context, void* deviceUser, const wchar_t* nameTemplate,
                                            std::uint32_t detecting)
{
    return static_cast<WorkSpace*>(context)->RaiseVolumeNaming(deviceUser, nameTemplate, detecting);
}

}  // namespace

WorkSpace::WorkSpace(Dezodora* owner) : engine(owner)
{
    codePage = SystemCodePage();
    Reset();
}

WorkSpace::~WorkSpace()
{
    Reset();
}

void WorkSpace::GetEventSink(EventIntfOrigin** owner, EventCallback* callback, void** user)
{
    if (owner)
        *owner = this;
    if (callback)
        *callback = eventCallback;
    if (user)
        *user = eventUser;
}

void WorkSpace::GetFormatSink(FormatEventCallback* callback, void** context)
{
    ReadFormatSink(callback, context);
}

// The context is cast back unchecked, so it must be a WorkSpace pointer; MakeOpenBlock hands out
// this function together with its owner.
ResultWord WorkSpace::RelayFromPlugin(std::uint32_t code, void* record, void* context)
{
    if (!context)
        return Result::MissingArgument;
    return static_cast<WorkSpace*>(context)->RelayEvent(code, record);
}

// --- attaching an archive ----------------------------------------------------------

void WorkSpace::Reset()
{
    // Returns the object to "nothing open". The code page, event callback, engine, method
    // settings, archive options and the watched extension list survive, so a session can be
    // started again without setting them anew.
    opened = 0;
    openMode = kOpenNone;
    writeMode = kWriteNone;
    scanned = 0;
    changeFlags = 0;
    jobKind = kJobNone;
    markedCount = 0;
    formatReady = 0;
    lastPluginError = EventStatus{};
    pluginItemError_ = PluginItemError{};
    // The plug-in's callback goes before its instance, under the lock that
    // SetStopCode holds while it calls the plug-in.
    StoreFormatSink(nullptr, nullptr);
    archiveTable = {};
    outputTable = {};
    restoreFormatName.clear();
    primaryFormat.ReleaseInstance();
    targetFormat.ReleaseInstance();
    primaryArchive.Reset();
    targetArchive.Reset();
    nameSet.clear();
    namesPending = false;
    formatInfo.Reset();
    watchFlags = 0;
    watchKind = 0;
    lastWatchedName.clear();
}

// Reset leaves the records empty, so fresh ones are created here. The item and handle words, which
// Reset does not touch, are zeroed as well.
ResultWord WorkSpace::BeginSession()
{
    Reset();
    primaryArchive.Create();
    formatInfo.Create();
    inputItem = outputItem = inputHandle = outputHandle = 0;
    return Result::Success;
}

// Copies settings and state, then the records, then the plug-in instances. A failed record or
// clone does not stop the rest, so on failure the target is partly filled and the last failure is
// returned.
ResultWord WorkSpace::CopyFrom(const WorkSpace& other)
{
    if (&other == this)
        return Result::Success;
    codePage = other.codePage;
    opened = other.opened;
    openMode = other.openMode;
    writeMode = other.writeMode;
    scanned = other.scanned;
    changeFlags = other.changeFlags;
    formatReady = other.formatReady;
    jobKind = other.jobKind;
    markedCount = other.markedCount;
    eventCallback = other.eventCallback;
    eventUser = other.eventUser;
    FormatEventCallback callback = nullptr;
    void* context = nullptr;
    // Callback and context are read and stored as a pair, because a callback must not be used with
    // another context.
    other.ReadFormatSink(&callback, &context);
    StoreFormatSink(callback, context);
    inputItem = other.inputItem;
    outputItem = other.outputItem;
    inputHandle = other.inputHandle;
    outputHandle = other.outputHandle;
    watchGate = other.watchGate;
    watchFound = other.watchFound;
    watchFlags = other.watchFlags;
    watchKind = other.watchKind;
    watchedExtensions = other.watchedExtensions;
    lastWatchedName = other.lastWatchedName;
    restoreFormatName = other.restoreFormatName;
    methodSettings = other.methodSettings;
    archiveOptions = other.archiveOptions;
    // An engine already set is kept; the other's is taken just to fill a gap.
    if (!engine)
        engine = other.engine;
    lastPluginError = EventStatus{};
    pluginItemError_ = PluginItemError{};

    archiveTable = other.archiveTable;
    outputTable = other.outputTable;
    // This object's devices must be bound to its own new tables, or they would go on using the
    // previous archive.
    inputDevice.SetTable(archiveTable);
    outputDevice.SetTable(outputTable);

    ResultWord result = Result::Success;
    // An empty source leaves the target record as it was and counts as no failure.
    auto copyRecord = [&result](Common::Variant::Property& target, const Common::Variant::Property& source) {
        if (source.IsEmpty())
            return;
        target.Reset();
        const ResultWord copied = target.CopyFrom(source.GetRaw());
        if (!IsSuccess(copied))
            result = copied;
    };
    copyRecord(formatInfo, other.formatInfo);
    copyRecord(primaryArchive, other.primaryArchive);
    copyRecord(targetArchive, other.targetArchive);
    // The plug-in instance is cloned and not shared, so each workspace can release its own.
    if (other.primaryFormat.GetInstance()) {
        const ResultWord cloned = primaryFormat.CloneFrom(other.primaryFormat);
        if (!IsSuccess(cloned))
            result = cloned;
    }
    if (other.targetFormat.GetInstance()) {
        const ResultWord cloned = targetFormat.CloneFrom(other.targetFormat);
        if (!IsSuccess(cloned))
            result = cloned;
    }
    // A copy of the same entries: names still to be made are made from them.
    nameSet = other.nameSet;
    namesPending = other.namesPending;
    return result;
}

// The index can be valid even when the answer is a failure: a format may recognise a file it finds
// damaged. Callers must check the answer before using the index to open.
ResultWord WorkSpace::DetectFormat(const Common::DeviceCallbackTable& table, std::int32_t* index)
{
    if (index)
        *index = -1;
    if (!engine)
        return Result::NotPrepared;
    const Common::Format::DetectionResult found =
        engine->GetFormats().DetectHeader(&table, &NameVolumeWhileDetecting, this);
    if (index)
        *index = found.index;
    return found.answer;
}

// Opens the first volume as a test, detects the format and creates its plug-in instance; entries
// are not read yet. Failures here raise the start and end of the open phase together, so a
// listener gets a matched pair.
ResultWord WorkSpace::OpenFromDevice(const Common::DeviceCallbackTable& table)
{
    if (!engine) {
        BeginPhase(kPhaseOpen);
        EndPhase(kPhaseOpen, Result::NotPrepared);
        return Result::NotPrepared;
    }
    archiveTable = table;
    inputDevice.SetTable(table);
    openMode = kOpenExisting;
    formatReady = 0;

    // Probe: the archive's first volume must open.
    std::uint32_t handle = 0;
    const ResultWord probed = inputDevice.Open(0, Common::DeviceOpenRead, &handle);
    if (!IsSuccess(probed)) {
        BeginPhase(kPhaseOpen);
        EndPhase(kPhaseOpen, probed);
        return probed;
    }
    // The probe's handle is closed before detection, which works through the device table on its
    // own.
    inputDevice.Close(handle);

    std::int32_t index = -1;
    const ResultWord detected = DetectFormat(archiveTable, &index);
    if (!IsSuccess(detected)) {
        // A format that claims a damaged file is attached no more than one
        // that claims none, but it names itself as the format a repair of
        // the file would restore it with.
        if (index >= 0) {
            const wchar_t* claimed = engine->GetFormats().GetFormatInfo(index).GetName();
            restoreFormatName = claimed ? claimed : L"";
        }
        BeginPhase(kPhaseOpen);
        EndPhase(kPhaseOpen, detected);
        return detected;
    }

    const ResultWord created = engine->GetFormats().GetFormat(index, primaryFormat, true);
    formatInfo = primaryFormat.GetFormatInfo();
    // A damaged header still leaves a usable instance, so it counts as ready. RunPendingOpen
    // relies on formatReady to keep such an archive open.
    if (IsSuccess(created) || created == Result::HeaderDamaged) {
        RaiseVolumeNaming(archiveTable.user, primaryFormat.GetFormatInfo().GetVolumeNameTemplate(), 0);
        formatReady = 1;
    }
    // These two answers passed the success test above, yet carry a notice the caller has to see,
    // so they are returned in place of the creation result.
    if (detected == Result::NewerVersion || detected == Result::NewerVersionToo)
        return detected;
    if (!IsSuccess(created)) {
        BeginPhase(kPhaseOpen);
        EndPhase(kPhaseOpen, created);
    }
    return created;
}

// Needs PrepareNewArchive first, which sets the mode and supplies the format name. The format's
// description is copied into formatInfo, as a record of the workspace's own.
ResultWord WorkSpace::SelectFormat()
{
    if (openMode != kOpenNewArchive)
        return Result::NotAllowedInMode;
    if (archiveOptions.formatName.empty())
        return Result::MissingArgument;
    if (!engine)
        return Result::NotPrepared;
    Common::Format::Collection& formats = engine->GetFormats();
    const std::int32_t index = formats.FindByName(archiveOptions.formatName.c_str());
    if (index < 0)
        return Result::NoFormat;
    const ResultWord created = formats.GetFormat(index, primaryFormat, true);
    if (!IsSuccess(created))
        return created;
    formatInfo.Reset();
    const FormatInfo& info = primaryFormat.GetFormatInfo();
    if (!info.IsEmpty()) {
        const ResultWord copied = formatInfo.CopyFrom(info.GetRaw());
        if (!IsSuccess(copied))
            return copied;
    }
    return Result::Success;
}

// Records the options and the solid settings; the format instance is created later, when
// RunPendingOpen calls SelectFormat. With null settings, methodSettings keeps its earlier value
// and no solid method is written to the archive record.
ResultWord WorkSpace::PrepareNewArchive(const ArchiveOptions& options, const MethodSettings* settings,
                                        std::uint32_t)
{
    if (!engine) {
        BeginPhase(kPhaseWriteNew);
        EndPhase(kPhaseWriteNew, Result::NotPrepared);
        return Result::NotPrepared;
    }
    openMode = kOpenNewArchive;
    archiveOptions = options;
    // The entry list exists from now on, empty; the property array grows as
    // entries are added.
    primaryArchive.GetFileList();
    if (settings) {
        methodSettings = *settings;
        primaryArchive.SetSolidMethod(settings->method.c_str());
        primaryArchive.SetSolidParam0(settings->p3);
        primaryArchive.SetSolidParam1(settings->p4);
        primaryArchive.SetSolidBufferMode(settings->p5);
        primaryArchive.SetSolidParam2(settings->level);
    }
    return Result::Success;
}

// Nothing is read here: the table, format name and mode are stored for RunPendingOpen. A null name
// becomes an empty one.
ResultWord WorkSpace::PrepareRestore(const Common::DeviceCallbackTable& table, const wchar_t* formatName)
{
    if (!engine) {
        BeginPhase(kPhaseRestore);
        EndPhase(kPhaseRestore, Result::NotPrepared);
        return Result::NotPrepared;
    }
    archiveTable = table;
    inputDevice.SetTable(table);
    restoreFormatName = formatName ? formatName : L"";
    openMode = kOpenRestore;
    return Result::Success;
}

// Carries out what the stored mode asks for; with no mode set the answer is NoArchiveOpened. The
// result and opened can disagree: a scan that fails after the format was ready returns its error
// but leaves opened at 1.
ResultWord WorkSpace::RunPendingOpen()
{
    ResultWord result = Result::NoArchiveOpened;
    switch (openMode) {
    case kOpenNewArchive:
        result = SelectFormat();
        break;
    case kOpenExisting:
        result = OpenAndScan();
        break;
    case kOpenRestore:
        result = Restore();
        break;
    default:
        break;
    }
    opened = IsSuccess(result) ? 1 : 0;
    // A stop by the user drops the whole session, mode included, so the rule for partly read
    // archives does not apply to it.
    if (result == Result::Stopped)
        Reset();
    else if (!IsSuccess(result) && openMode == kOpenExisting && formatReady)
        opened = 1;  // the archive stays usable with what was read
    // The check's answer is not mixed into the result; it stays available through GetWatchVerdict.
    CheckWatchedEntries();
    return result;
}

FormatInfo WorkSpace::GetFormatInfo() const
{
    return primaryFormat.GetFormatInfo();
}

// While writing, the target archive is the one of interest in a restore, or in a conversion once
// its record exists. In other cases the primary archive is returned.
ArchiveInfo WorkSpace::GetArchiveInfo() const
{
    const bool target = writeMode != kWriteNone &&
                        (openMode == kOpenRestore || (writeMode == kWriteConvert && !targetArchive.IsEmpty()));
    return target ? targetArchive : primaryArchive;
}

FileInfoList WorkSpace::GetFileList()
{
    return primaryArchive.GetFileList();
}

// --- slots of the jobs -------------------------------------------------------------

// Compress lives with the writing jobs; Convert, Repair and RepairConvert
// with the conversion jobs (WorkSpaceConverting.cpp).

// --- plug-in events ---------------------------------------------------------------------

ResultWord WorkSpace::RelayEvent(std::uint32_t code, void* record)
{
    if (!record)
        return Result::MissingArgument;
    switch (code) {
    case kEventItemBegin: {
        const auto* words = static_cast<const ItemBeginRecord*>(record);
        // An error kept for another item is dropped when a new one begins, so it cannot spill
        // over. An error reported ahead of its own item's begin event is kept.
        if (pluginItemError_.pending && pluginItemError_.item != words->item)
            pluginItemError_ = PluginItemError{};
        // Remembered so that a later error that names no entry can be charged to the item in
        // progress.
        relayedItem_ = words->item;
        return RaiseItemBegin(words->item, words->kind);
    }
    case kEventItemEnd: {
        const auto* words = static_cast<const ItemEndRecord*>(record);
        ResultWord result = words->result;
        // An item the plug-in reported an error for ends with that error,
        // even when the plug-in ends it with success.
        if (pluginItemError_.pending && pluginItemError_.item == words->item)
            result = pluginItemError_.status;
        // Cleared at the end of any item, so one error changes one result at most.
        pluginItemError_ = PluginItemError{};
        return RaiseItemEnd(words->item, words->kind, result);
    }
    case kEventTextRequest: {
        auto* words = static_cast<TextRequestRecord*>(record);
        // The answer is written into the plug-in's own record, which is why this record is not
        // const.
        return RequestText(words->kind, words->attempt, words->item, &words->text);
    }
    case kEventError: {
        const auto* words = static_cast<const ErrorRecord*>(record);
        // A plain success is no error and is refused; a success that is also a warning passes.
        if (IsSuccess(words->result) && !IsWarning(words->result))
            return Result::MissingArgument;
        const ResultWord answer = RaiseError(words->item, words->level, words->result, words->extra1, words->extra2);
        // Taken after RaiseError, so it holds the status of this very error.
        lastPluginError = GetLastStatus();
        // Warnings that count as success are raised but do not mark the item. Example: item 4 has
        // begun and a failure arrives at another level than the entry one; it is charged to item
        // 4, which then ends with that status even if the plug-in reports success.
        if (!IsSuccess(words->result)) {
            pluginItemError_.pending = true;
            pluginItemError_.item = words->level == kErrorEntry ? words->item : relayedItem_;
            pluginItemError_.status = words->result;
        }
        return answer;
    }
    case kEventProgress: {
        const auto* words = static_cast<const ProgressRecord*>(record);
        return RaiseProgress(words->kind, words->Done(), words->Total());
    }
    case kEventVolumeChanged: {
        const auto* words = static_cast<const VolumeChangedRecord*>(record);
        return RaiseVolumeChanged(words->volume, words->words[0], words->words[1], words->words[2]);
    }
    default:
        return Result::MissingArgument;
    }
}

// --- helpers -----------------------------------------------------------------------------

Common::Format::OpenBlock WorkSpace::MakeOpenBlock(bool reading, bool restoring)
{
    // The block holds pointers into this object, so the workspace must stay alive and in place
    // while a plug-in uses them. The sink fields start as null; KeepFormatSink takes whatever they
    // hold after the block has been used.
    Common::Format::OpenBlock block{};
    block.owner = this;
    block.sinkContext = nullptr;
    block.relay = &WorkSpace::RelayFromPlugin;
    block.sink = nullptr;
    // Reading and writing have separate tables, items and handles, so the two directions do not
    // overwrite each other's position.
    block.device = reading ? &archiveTable : &outputTable;
    block.volumeItem = reading ? &inputItem : &outputItem;
    block.volumeHandle = reading ? &inputHandle : &outputHandle;
    block.forReading = reading ? 1 : 0;
    block.repairOrTest = restoring ? 1 : 0;
    block.codePage = codePage;
    return block;
}

void WorkSpace::KeepFormatSink(const Common::Format::OpenBlock& block)
{
    StoreFormatSink(reinterpret_cast<FormatEventCallback>(block.sink), block.sinkContext);
}

FileInfo WorkSpace::EntryAt(std::uint32_t entry)
{
    if (primaryArchive.IsEmpty())
        return FileInfo();
    return primaryArchive.GetFileList().GetAt(entry);
}

// The set is built on first use, since making keys for a large archive costs time. After that the
// entries are not walked again until namesPending is set, so code that adds or renames entries has
// to keep the set in step.
std::set<std::wstring>& WorkSpace::Names()
{
    if (namesPending) {
        namesPending = false;
        const FileInfoList entries = primaryArchive.GetFileList();
        for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
            const FileInfo entry = entries.GetAt(i);
            if (!entry.IsEmpty() && entry.GetPath())
                nameSet.insert(NameKey(entry.GetPath()));
        }
    }
    return nameSet;
}

// Makes the key under which two paths count as the same. "Docs\Read\" and "docs\read" get one key,
// as trailing backslashes are cut and case is folded.
std::wstring WorkSpace::NameKey(const wchar_t* path)
{
    std::wstring key = Common::Helper::MakeSafeEntryPath(path);
    // A folder and a file of one name cannot both be extracted.
    while (!key.empty() && key.back() == L'\\')
        key.pop_back();
    if (key.empty())
        return key;
    // The first call only measures and the second fills the string. The length is passed
    // explicitly, so no terminator is counted. The invariant locale keeps the keys independent of
    // the user's language settings.
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, key.c_str(), int(key.size()), nullptr,
                                     0, nullptr, nullptr, 0);
    // If folding fails, the key keeps its case, so names differing in case alone then count as
    // different.
    if (length <= 0)
        return key;
    std::wstring folded(static_cast<std::size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, key.c_str(), int(key.size()), folded.data(), length,
                  nullptr, nullptr, 0);
    return folded;
}

// Counts the bytes a name takes in the given code page, without a terminator. Null or empty text
// is 0.
std::uint64_t WorkSpace::NameBytes(const wchar_t* text, std::uint32_t page)
{
    if (!text || !*text)
        return 0;
    // Bit 31 is only the mark set by SystemCodePage and must be removed before the call to
    // Windows: 0x800003B5 becomes 949.
    UINT codePageId = page & 0x7FFFFFFFu;
    const int characters = static_cast<int>(std::wcslen(text));
    int bytes = WideCharToMultiByte(codePageId, 0, text, characters, nullptr, 0, nullptr, nullptr);
    // A page Windows cannot convert to is replaced by the system's ANSI page. If that fails too,
    // two bytes per character are assumed, so 10 characters count as 20.
    if (bytes <= 0)
        bytes = WideCharToMultiByte(CP_ACP, 0, text, characters, nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(characters) * 2;
}

bool WorkSpace::NameTooLong(const wchar_t* path, const FormatInfo& limits) const
{
    const std::uint32_t limit = limits.GetMaxNameLength();
    // The limit is compared with bytes, not characters, and a name of exactly the limit is
    // accepted.
    return NameBytes(path, codePage) > limit;
}

void WorkSpace::ReleaseEntryDevices()
{
    if (primaryArchive.IsEmpty())
        return;
    FileInfoList entries = primaryArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        if (!entry.IsEmpty())
            ReleaseEntryDevice(entry);
    }
}

// Sums the sizes over the entries that have a record and stores both totals in the archive. The
// sums start from zero, so calling it again after a change gives fresh totals and does not add to
// the old ones. Without an archive record nothing is written.
void WorkSpace::ComputeTotals()
{
    if (primaryArchive.IsEmpty())
        return;
    FileInfoList entries = primaryArchive.GetFileList();
    std::int64_t original = 0;
    std::int64_t packed = 0;
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const FileInfo entry = entries.GetAt(i);
        if (entry.IsEmpty())
            continue;
        original += entry.GetOriginalSize();
        packed += entry.GetPackedSize();
    }
    primaryArchive.SetTotalOriginalSize(original);
    primaryArchive.SetTotalPackedSize(packed);
}

}  // namespace srnd
