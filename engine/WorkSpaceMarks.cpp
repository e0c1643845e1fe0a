// Entry marks and queries of the work space: what the command layer records
// in the entry records between opening an archive and running a job.

#include "engine/EntryDevice.h"
#include "engine/JobHelpers.h"
#include "engine/WorkSpace.h"

#include "common/Device.h"

#include <cwchar>

namespace srnd {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;
using Common::Helper::FormatPreset;

namespace {

// For entries with nothing a coder could shrink. It leaves the other coder parameters alone, so a
// caller that has applied settings before resets those itself, as AddEntry does for one-byte
// items.
void SetStore(FileInfo& entry)
{
    entry.SetMethodName(L"Store");
    entry.SetBufferMode(0);
}

// A single block of `size` original bytes at position 0 as the entry's whole plan.
ResultWord ReplaceBlocks(FileInfo& entry, std::uint64_t size)
{
    // The code relies on this list being a handle on the entry's own blocks: clearing it and
    // adding to it changes the entry, with no step to write it back.
    Common::Helper::BlockInfoList blocks = entry.GetBlockList();
    blocks.Clear();
    // An entry without data has an empty plan, and that counts as success.
    if (size == 0)
        return Result::Success;
    BlockInfo block;
    block.SetOriginalSize(static_cast<std::int64_t>(size));
    block.SetDataPosition(0);
    return blocks.Add(block);
}

}  // namespace

// The unit depends on the archive, not on the entry: original bytes when the archive knows its
// total original size, packed bytes otherwise. An entry of 1000 original and 300 packed bytes adds
// 1000 in the first case and 300 in the second. Deciding by the archive keeps one total from
// mixing both units.
void WorkSpace::AddToMarkedTotal(const FileInfo& entry)
{
    const std::int64_t grow =
        primaryArchive.GetTotalOriginalSize() != 0 ? entry.GetOriginalSize() : entry.GetPackedSize();
    primaryArchive.SetProgressTotal(primaryArchive.GetProgressTotal() + grow);
    ++markedCount;
}

// Call BeginTest first: it zeroes the count and the progress total that each successful mark adds
// to. Mark an index once per run, because a second call would count the entry again.
ResultWord WorkSpace::MarkEntryForTest(std::uint32_t index)
{
    if (!opened)
        return Result::NotPrepared;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;
    // An entry of an external format is tested by extracting it, so it gets the extract mark. In
    // both cases its data goes to the discard device.
    const bool external = primaryFormat.GetKind() == FormatInfo::kRankExternal;
    entry.SetMarks(external ? FileInfo::kMarkExtract : FileInfo::kMarkTest);
    StoreEntryDevice(entry, discardDevice.GetCallbackTable());
    AddToMarkedTotal(entry);
    return Result::Success;
}

// Starts a test run: the counters go to zero here, then MarkEntryForTest adds one entry after the
// other. Calling it between marks would lose what was counted so far.
ResultWord WorkSpace::BeginTest()
{
    if (!opened)
        return Result::NotPrepared;
    changeFlags |= kTestBegun;
    markedCount = 0;
    inputItem = outputItem = inputHandle = outputHandle = 0;
    primaryArchive.SetProgressTotal(0);
    // With no entries there is no job to report anything, so the phase is begun and ended here and
    // the caller still sees a complete pair with ArchiveEmpty.
    if (primaryArchive.GetFileCount() == 0) {
        BeginPhase(kPhaseTest);
        EndPhase(kPhaseTest, Result::ArchiveEmpty);
        return Result::ArchiveEmpty;
    }
    return Result::Success;
}

// Call BeginExtraction first, since it clears the marks and totals set here. Each check comes
// before the entry is touched, so a refused call leaves the marks and the total as they were.
ResultWord WorkSpace::MarkEntryForExtract(const Common::DeviceCallbackTable* table, std::uint32_t index)
{
    if (!opened)
        return Result::NotPrepared;
    // With the gate on, a watched entry that has been found blocks extraction of the whole
    // archive, not just of that entry.
    if (watchGate && watchFound)
        return Result::WatchedEntryFound;
    if (!table)
        return Result::MissingArgument;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;
    // This replaces earlier marks, unlike the delete, rename and comment marks, which are added to
    // those present.
    entry.SetMarks(FileInfo::kMarkExtract);
    StoreEntryDevice(entry, table);
    entry.SetSourceItem(0);
    // The entry keeps its own device from the table, while the work space holds a single output
    // table: after several calls it is that of the last marked entry.
    outputTable = *table;
    AddToMarkedTotal(entry);
    return Result::Success;
}

// Besides zeroing the counters as BeginTest does, this wipes the marks of the entries, so that a
// selection from an earlier run is not extracted again.
ResultWord WorkSpace::BeginExtraction()
{
    if (!opened)
        return Result::NotPrepared;
    FileInfoList entries = primaryArchive.GetFileList();
    const std::uint32_t count = entries.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        if (!entry.IsEmpty())
            entry.SetMarks(0);
    }
    changeFlags |= kExtractMarked;
    markedCount = 0;
    inputItem = outputItem = inputHandle = outputHandle = 0;
    primaryArchive.SetProgressTotal(0);
    // No entry can be marked in an empty archive, so the phase is reported and closed at once.
    if (count == 0) {
        BeginPhase(kPhaseExtract);
        EndPhase(kPhaseExtract, Result::ArchiveEmpty);
        return Result::ArchiveEmpty;
    }
    return Result::Success;
}

// Marks only: the entry stays in the list and the indexes of the others stay valid until SaveTo
// calls RemoveDeletedEntries. ClearEntryMarks can take the mark back before that.
ResultWord WorkSpace::MarkEntryForDelete(std::uint32_t index)
{
    // Deleting needs a listed archive. In one that is being created, AddEntry drops a replaced
    // entry from the list directly.
    if (!opened || !scanned)
        return Result::NoArchiveOpened;
    if (!(Capabilities() & FormatInfo::kCanDelete))
        return Result::FormatNotSupported;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;
    // Added to the marks already there, so a rename or comment mark is kept.
    entry.SetMarks(entry.GetMarks() | FileInfo::kMarkDelete);
    // SaveTo looks at this flag to decide whether the list has to be purged before writing.
    changeFlags |= kDeletedEntries;
    // The name is free again: a new item may take it.
    Names().erase(NameKey(entry.GetPath()));
    return Result::Success;
}

// Changes the path in the record and keeps the name set in step with it. The checks come first, so
// a refused name alters neither.
ResultWord WorkSpace::RenameEntry(const wchar_t* newName, std::uint32_t index)
{
    if (!opened || !scanned)
        return Result::NoArchiveOpened;
    if (!(Capabilities() & FormatInfo::kCanRename))
        return Result::FormatNotSupported;
    if (!newName || !*newName)
        return Result::MissingArgument;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;

    // Names are compared by key, not by spelling, so two spellings with the same key count as one
    // name.
    const std::wstring key = NameKey(newName);
    const std::wstring oldKey = NameKey(entry.GetPath());
    // A change of case only is the entry's own name, not a clash.
    if (key != oldKey && Names().count(key))
        return Result::NameExists;
    // The length is measured on the safe form of the path, which can differ from the text passed
    // in. Formats that store Unicode names skip this check.
    const std::wstring stored = Common::Helper::MakeSafeEntryPath(newName);
    if (!(Capabilities() & FormatInfo::kUnicodeNames) && NameTooLong(stored.c_str(), formatInfo))
        return Result::NameTooLongForFormat;

    // The path is set before the name set changes: if this fails, the old key is still registered
    // for the old path.
    const ResultWord set = entry.SetPath(newName);
    if (!IsSuccess(set))
        return set;
    // Erase before insert matters when both keys are equal. For "readme.txt" to "README.TXT" the
    // key is taken out and put back; the other way round the name would end up missing from the
    // set.
    Names().erase(oldKey);
    Names().insert(key);
    entry.SetMarks(entry.GetMarks() | FileInfo::kMarkRename);
    return Result::Success;
}

ResultWord WorkSpace::SetEntryComment(std::uint32_t index, const wchar_t* comment)
{
    if (!opened || !scanned)
        return Result::NoArchiveOpened;
    if (!(Capabilities() & FormatInfo::kHasEntryComments))
        return Result::FormatNotSupported;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;
    // The mark is set only after the text was stored, so a failed call does not leave an entry
    // marked for a comment it did not get.
    const ResultWord set = entry.SetComment(comment);
    if (!IsSuccess(set))
        return set;
    entry.SetMarks(entry.GetMarks() | FileInfo::kMarkComment);
    return Result::Success;
}

// The text goes into the archive record at once. BeginOutput holds on to it while it reads the
// source again, so the new comment is the one written.
ResultWord WorkSpace::SetArchiveComment(const wchar_t* comment)
{
    if (!opened || !scanned)
        return Result::NoArchiveOpened;
    if (!(Capabilities() & FormatInfo::kHasArchiveComment))
        return Result::FormatNotSupported;
    return primaryArchive.SetComment(comment);
}

ResultWord WorkSpace::MarkEntryForEncryption(std::uint32_t index, std::int32_t cryptType)
{
    if (!opened || !scanned)
        return Result::NoArchiveOpened;
    if (!(Capabilities() & FormatInfo::kCanEncrypt))
        return Result::FormatNotSupported;
    // Asks for this exact type: a format may be able to encrypt and still not offer the type
    // wanted.
    if (!formatInfo.SupportsCryptType(cryptType))
        return Result::CryptTypeUnsupported;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;
    entry.SetMarks(entry.GetMarks() | FileInfo::kMarkEncrypt);
    // The new type is stored beside the current one, which still describes the data as it lies in
    // the archive. The new check value starts out as the current one.
    entry.SetNewCryptType(cryptType);
    entry.SetNewCheckValue(entry.GetCheckValue());
    return Result::Success;
}

// Takes the coder settings from one of two places, a per-extension preset or the fields of the
// settings. The crypt type comes from the settings in both cases.
void WorkSpace::ApplyEntrySettings(FileInfo& entry, const MethodSettings& settings, const wchar_t* name)
{
    FormatPreset preset;
    // A negative index means no preset, and the empty preset then leads to the second branch
    // below.
    if (settings.presetIndex >= 0)
        preset = formatInfo.GetPreset(static_cast<std::uint32_t>(settings.presetIndex));
    // A preset that does not choose per extension is ignored here: the method and parameters are
    // then read from the settings themselves.
    if (!preset.IsEmpty() && preset.GetPerExtension()) {
        const std::wstring extension = ExtensionOf(name);
        const FormatPreset chosen = preset.SelectForName(extension.c_str());
        entry.SetMethodName(chosen.GetMethodName());
        entry.SetCoderParam1(chosen.GetCoderParam1());
        entry.SetCoderParam0(chosen.GetCoderParam0());
        entry.SetBufferMode(chosen.GetBufferMode());
        entry.SetCoderParam2(chosen.GetCoderParam2());
    } else {
        entry.SetMethodName(settings.method.c_str());
        // The fields do not line up by number: p4 goes to parameter 1, p3 to parameter 0, p5 to
        // the buffer mode and level to parameter 2. The same mapping is used in the writing code
        // and must stay equal there.
        entry.SetCoderParam1(settings.p4);
        entry.SetCoderParam0(settings.p3);
        entry.SetBufferMode(settings.p5);
        entry.SetCoderParam2(settings.level);
    }
    entry.SetCryptType(settings.cryptType);
}

// Serves new archives and listed ones. It settles a name clash first, then builds the record
// completely, and appends it at the end, so that a failed block plan leaves no partial entry in
// the list.
ResultWord WorkSpace::AddEntry(const Common::DeviceCallbackTable* table, const EntrySource& source)
{
    if (!opened)
        return Result::NoArchiveOpened;
    if (!source.name || !*source.name)
        return Result::MissingArgument;

    FileInfoList entries = primaryArchive.GetFileList();
    const std::wstring key = NameKey(source.name);
    // The validity test has to come first, because the name set is consulted only when it holds.
    const bool clash = IsNameSetValid() && Names().count(key) != 0;
    if (clash && !source.replaceExisting)
        return Result::NameExists;
    const std::wstring stored = Common::Helper::MakeSafeEntryPath(source.name);
    if (!(Capabilities() & FormatInfo::kUnicodeNames) && NameTooLong(stored.c_str(), formatInfo))
        return Result::NameTooLongForFormat;

    if (clash) {
        // Entries already marked for deletion are passed over, since they no longer own their name
        // and marking them again would leave the live one in place.
        std::int32_t found = -1;
        for (std::uint32_t i = 0, count = entries.GetCount(); i < count && found < 0; ++i) {
            const FileInfo other = entries.GetAt(i);
            if (!other.IsEmpty() && !(other.GetMarks() & FileInfo::kMarkDelete) && NameKey(other.GetPath()) == key)
                found = static_cast<std::int32_t>(i);
        }
        // The set knows the name but no live entry carries it, so there is nothing to replace and
        // the addition is refused.
        if (found < 0)
            return Result::NameExists;
        if (scanned) {
            // The old entry stays in the list until the archive is saved. This call also checks
            // that the format can delete, and frees the key.
            const ResultWord deleted = MarkEntryForDelete(static_cast<std::uint32_t>(found));
            if (!IsSuccess(deleted))
                return deleted;
        } else {
            // An archive being created: the earlier addition is simply dropped.
            const FileInfo dropped = entries.GetAt(static_cast<std::uint32_t>(found));
            // Takes back what the earlier addition put in. With a total of 500, a dropped entry of
            // 200 and a new one of 350, the total goes to 300 here and to 650 below.
            primaryArchive.SetProgressTotal(primaryArchive.GetProgressTotal() - dropped.GetOriginalSize());
            entries.RemoveAt(static_cast<std::uint32_t>(found));
            // Removal moves the later entries down by one, and their stored index has to follow.
            // With four entries and found = 1, the former 2 and 3 become 1 and 2.
            for (std::uint32_t i = static_cast<std::uint32_t>(found), count = entries.GetCount(); i < count; ++i) {
                FileInfo later = entries.GetAt(i);
                if (!later.IsEmpty())
                    later.SetEntryIndex(i);
            }
            Names().erase(key);
        }
    }

    // Without a table the input device keeps the one it has.
    if (table)
        inputDevice.SetTable(*table);

    FileInfo entry;
    entry.Create();
    entry.SetPath(source.name);
    if (source.comment)
        entry.SetComment(source.comment);
    entry.SetSourceItem(source.itemIndex);
    StoreEntryDevice(entry, table);
    // The count before the append is the position the entry will get. It is read after any removal
    // above, so it fits the shortened list.
    entry.SetEntryIndex(entries.GetCount());
    entry.SetAttributes(source.attributes);
    entry.SetCreationTime(source.creationTime);
    entry.SetWriteTime(source.lastWriteTime);
    entry.SetAccessTime(source.lastAccessTime);

    const bool folder = (source.attributes & FileInfo::kFolderAttribute) != 0;
    // Folders and empty items carry no data: they get no block and add nothing to the progress
    // total.
    if (folder || source.size == 0) {
        SetStore(entry);
    } else {
        if (source.settings)
            ApplyEntrySettings(entry, *source.settings, source.name);
        primaryArchive.SetProgressTotal(primaryArchive.GetProgressTotal() + static_cast<std::int64_t>(source.size));
        const ResultWord planned = ReplaceBlocks(entry, source.size);
        if (!IsSuccess(planned))
            return planned;
        // One byte gains nothing from a coder.
        if (source.size == 1) {
            // This has to follow ApplyEntrySettings, whose method would otherwise win.
            SetStore(entry);
            entry.SetCoderParam2(0);
        }
    }

    entry.SetMarks(FileInfo::kMarkUpdate);
    const ResultWord appended = entries.Add(entry);
    if (!IsSuccess(appended))
        return appended;
    changeFlags |= kChangedEntries;
    Names().insert(key);
    return Result::Success;
}

// Does two jobs. With refresh 0 it only redirects the entry to another device and item; otherwise
// it also reads times, attributes and size from the new source and plans the entry as changed
// data.
ResultWord WorkSpace::ReplaceEntrySource(std::uint32_t refresh, const Common::DeviceCallbackTable* table,
                                         std::uint32_t index, std::uint32_t item)
{
    if (!opened)
        return Result::NoArchiveOpened;
    // Only a refresh is barred for split and solid archives; redirecting an entry is still allowed
    // there.
    if (refresh && (primaryArchive.IsSplit() || primaryArchive.IsSolid()))
        return Result::NotAllowedInMode;
    if (!table)
        return Result::MissingArgument;
    FileInfo entry = EntryAt(index);
    if (entry.IsEmpty())
        return Result::EntryMissing;
    StoreEntryDevice(entry, table);
    entry.SetSourceItem(item);
    if (!refresh) {
        // Without a refresh the table serves as the output side, and neither the marks nor the
        // progress total change.
        outputDevice.SetTable(*table);
        return Result::Success;
    }

    inputDevice.SetTable(*table);
    Common::DeviceItemInfo facts;
    // The callbacks are optional, so each is tested before the device is asked to use it. A handle
    // that was opened is closed again before the facts are used.
    if (table->open) {
        std::uint32_t handle = 0;
        if (IsSuccess(inputDevice.Open(item, Common::DeviceOpenRead, &handle))) {
            facts.mask = Common::DeviceInfoEverything;
            if (table->getItemInfo)
                inputDevice.GetItemInfo(handle, &facts);
            if (table->close)
                inputDevice.Close(handle);
        }
    }
    entry.SetCreationTime(facts.creationTime);
    entry.SetWriteTime(facts.lastWriteTime);
    entry.SetAccessTime(facts.lastAccessTime);
    entry.SetAttributes(facts.attributes);
    // The old size is read before the block plan is cleared, since the total below is corrected by
    // the difference.
    const std::int64_t before = entry.GetOriginalSize();
    entry.GetBlockList().Clear();

    if ((facts.attributes & FileInfo::kFolderAttribute) || facts.size == 0) {
        SetStore(entry);
    } else {
        const ResultWord planned = ReplaceBlocks(entry, facts.size);
        if (!IsSuccess(planned))
            return planned;
        // Swaps the old size for the new one: with a total of 1000, an old size of 300 and a new
        // one of 450, the result is 1150.
        primaryArchive.SetProgressTotal(primaryArchive.GetProgressTotal() + static_cast<std::int64_t>(facts.size) -
                                        before);
        if (facts.size == 1) {
            SetStore(entry);
            entry.SetCoderParam2(0);
        }
    }
    entry.SetMarks(FileInfo::kMarkUpdate);
    changeFlags |= kChangedEntries;
    return Result::Success;
}

// Drops the pending marks and change flags. Paths and comments already set in the records are not
// turned back.
ResultWord WorkSpace::ClearEntryMarks()
{
    if (!opened)
        return Result::NoArchiveOpened;
    if (scanned) {
        FileInfoList entries = primaryArchive.GetFileList();
        for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
            FileInfo entry = entries.GetAt(i);
            if (entry.IsEmpty())
                continue;
            entry.SetMarks(0);
            // Puts back the keys that MarkEntryForDelete took out, as those entries own their
            // names again.
            Names().insert(NameKey(entry.GetPath()));
        }
    }
    primaryArchive.SetProgressTotal(primaryArchive.GetTotalOriginalSize());
    changeFlags = 0;
    return Result::Success;
}

// Appends the indexes of the offending entries to the caller's list, without clearing it. The
// result tells whether this call added one.
bool WorkSpace::FindNamesTooLong(std::uint32_t page, std::uint32_t which, std::vector<std::uint32_t>& found)
{
    const FormatInfo& limits = which == kLimitOfTargetFormat ? targetFormat.GetFormatInfo() : formatInfo;
    const std::uint32_t limit = limits.GetMaxNameLength();
    // A format that stores names as Unicode counts its limit in UTF-8,
    // whatever code page the names were read in.
    if (limits.GetCapabilities() & FormatInfo::kUnicodeNames)
        page = CP_UTF8;
    // The list may already hold earlier finds: with two in it and none added, the size is still
    // two and the answer is false.
    const std::size_t before = found.size();
    if (primaryArchive.IsEmpty())
        return false;
    FileInfoList entries = primaryArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const FileInfo entry = entries.GetAt(i);
        // A name of exactly the limit still fits. Bytes count, not characters: in UTF-8 "né.x" has
        // four characters but five bytes, too long for a limit of 4.
        if (!entry.IsEmpty() && NameBytes(entry.GetPath(), page) > limit)
            found.push_back(i);
    }
    return found.size() != before;
}

}  // namespace srnd
