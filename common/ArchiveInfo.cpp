/*
 * Reads and fills an archive's property record through typed views of its entry, block and skip
 * lists. InitDefaults lays down the empty nested records and lists that the accessors later look
 * up by id. Results count as success when their lowest bit is set.
 */
#include "common/ArchiveInfo.h"

namespace Common::Helper {

// --- FileSkipList -------------------------------------------------------------

FileSkipList FileSkipList::FromArray(const PropertyArray& array)
{
    FileSkipList list;
    list.Attach(array.GetRaw());
    return list;
}

uint32_t FileSkipList::Contains(uint32_t entryIndex) const
{
    for (uint32_t i = 0, count = GetCount(); i < count; ++i) {
        const Property element = GetItem(i);
        // Elements that are empty or lack an unsigned value under id 0 are passed over, not taken
        // for entry 0.
        if (!element.IsEmpty() && element.HasValue(0) == Common::Variant::kResultOk &&
            element.GetUInt(0, 0) == entryIndex)
            return 1;
    }
    return 0;
}

uint32_t FileSkipList::Add(uint32_t entryIndex)
{
    Property element;
    const uint32_t result = element.SetUInt(0, entryIndex);
    if (!(result & 1))
        return result;
    // Duplicates are not looked for: adding 5 twice stores two elements, and Contains(5) answers 1
    // at the first.
    return Append(element);
}

// --- ArchiveInfo --------------------------------------------------------------

ArchiveInfo ArchiveInfo::FromProperty(const Property& record)
{
    ArchiveInfo archive;
    archive.Attach(record.GetRaw());
    return archive;
}

void ArchiveInfo::InitDefaults()
{
    Property formatRecord;
    formatRecord.Create();
    SetProperty(kFormatRecord, formatRecord);
    for (uint32_t id : {kEntries, kSolidBlocks, kSkipList}) {
        // Made anew in each pass, so the three ids do not share one list.
        PropertyArray list;
        list.Create();
        SetPropertyArray(id, list);
    }
    Property splitParts;
    splitParts.Create();
    SetProperty(kSplitParts, splitParts);
}

FileInfoList ArchiveInfo::GetFileList()
{
    Create();
    return FileInfoList::FromArray(GetPropertyArray(kEntries));
}

BlockInfoList ArchiveInfo::GetBlockList()
{
    Create();
    return BlockInfoList::FromArray(GetPropertyArray(kSolidBlocks));
}

uint32_t ArchiveInfo::AddSkip(uint32_t entryIndex)
{
    const uint32_t result = Create();
    if (!(result & 1))
        return result;
    FileSkipList skips = FileSkipList::FromArray(GetPropertyArray(kSkipList));
    if (skips.IsEmpty())
        return Common::Variant::kResultInvalid;
    // The list is not stored back afterwards, so this relies on the attached view writing to the
    // record's own array.
    return skips.Add(entryIndex);
}

uint32_t ArchiveInfo::IsSkipped(uint32_t entryIndex) const
{
    return FileSkipList::FromArray(GetPropertyArray(kSkipList)).Contains(entryIndex);
}

}  // namespace Common::Helper
