/*
 * Follows an archive record from an unfilled handle to one with contents. Plain reads on an
 * unfilled handle give defaults and build nothing. The first request for the file list, or the
 * first skip, creates the record, and its lists then share storage with the handle they came from.
 * The later tests cover how skips are counted and matched, and how the split part count is
 * derived.
 */
#include "common/ArchiveInfo.h"

#include <gtest/gtest.h>

using namespace Common::Helper;
using Common::Variant::Property;
using Common::Variant::PropertyValue;

TEST(ArchiveInfo, ReadingLeavesTheHandleEmptyAndTheListsComeWithTheRecord)
{
    ArchiveInfo archive;
    EXPECT_EQ(archive.GetInt(ArchiveInfo::kVerifyChecksums, 1), 1);
    EXPECT_EQ(archive.GetVerifyChecksums(), 1);
    EXPECT_EQ(archive.GetVolumeCount(), 0xFFFFFFFFu);
    EXPECT_EQ(archive.GetSkipCount(), 0u);
    EXPECT_EQ(archive.IsSkipped(0), 0u);
    EXPECT_EQ(archive.GetSplitPartCount(), 0u);
    EXPECT_TRUE(archive.IsEmpty());

    FileInfoList entries = archive.GetFileList();
    // Asking for the list, unlike the reads above, has built the whole record.
    ASSERT_FALSE(archive.IsEmpty());
    EXPECT_FALSE(entries.IsEmpty());
    EXPECT_EQ(archive.GetCellCount(), 51u);
    const struct {
        uint32_t id;
        uint32_t type;
    } created[] = {
        {ArchiveInfo::kFormatRecord, Common::Variant::kTypeRecord},
        {ArchiveInfo::kEntries, Common::Variant::kTypeArray},
        {ArchiveInfo::kSolidBlocks, Common::Variant::kTypeArray},
        {ArchiveInfo::kSkipList, Common::Variant::kTypeArray},
        {ArchiveInfo::kSplitParts, Common::Variant::kTypeRecord},
    };
    uint32_t withValue = 0;
    for (uint32_t id = 0; id < archive.GetCellCount(); ++id)
        withValue += archive.HasValue(id) == 1 ? 1 : 0;
    // Counting over all 51 cells proves that the five containers in the table are the only cells
    // filled.
    EXPECT_EQ(withValue, 5u);
    for (const auto& c : created) {
        PropertyValue cell;
        ASSERT_EQ(archive.GetValue(c.id, cell), 1u) << c.id;
        EXPECT_EQ(cell.GetType(), c.type) << c.id;
    }

    FileInfo entry;
    entry.SetPath(L"a.txt");
    // The list was fetched before this addition, so the count of 1 shows that it refers to the
    // archive's own storage.
    entries.Add(entry);
    EXPECT_EQ(archive.GetFileCount(), 1u);
    EXPECT_FALSE(archive.GetBlockList().IsEmpty());
}

TEST(ArchiveInfo, SkipListCountsEveryAdditionAndMatchesByIndex)
{
    ArchiveInfo archive;
    EXPECT_EQ(archive.AddSkip(4), 1u);
    EXPECT_EQ(archive.AddSkip(4), 1u);
    EXPECT_EQ(archive.AddSkip(0), 1u);
    EXPECT_EQ(archive.GetSkipCount(), 3u);
    EXPECT_EQ(archive.IsSkipped(4), 1u);
    EXPECT_EQ(archive.IsSkipped(0), 1u);
    EXPECT_EQ(archive.IsSkipped(5), 0u);

    // An element without an index is not taken for entry 0.
    Property blank;
    // Only slot 3 is set, so the element raises the count yet has no index that could match.
    blank.SetInt(3, 1);
    ArchiveInfo other;
    other.Create();
    FileSkipList skips = FileSkipList::FromArray(other.GetPropertyArray(ArchiveInfo::kSkipList));
    skips.Append(blank);
    EXPECT_EQ(other.GetSkipCount(), 1u);
    EXPECT_EQ(other.IsSkipped(0), 0u);

    // A plain record without a skip list takes no skips.
    Property plain;
    plain.SetInt(0, 0);
    ArchiveInfo view = ArchiveInfo::FromProperty(plain);
    EXPECT_NE(view.AddSkip(1), 1u);
    EXPECT_EQ(view.GetSkipCount(), 0u);
}

TEST(ArchiveInfo, SplitPartCountIsTheSlotCountOfItsRecord)
{
    ArchiveInfo archive;
    // Called only for its effect: it builds the record that holds the split parts.
    archive.GetFileList();
    archive.GetProperty(ArchiveInfo::kSplitParts).SetInt(0, 1);
    EXPECT_EQ(archive.GetSplitPartCount(), 1u);
    // Slot 1 is never set, yet the count becomes 3: it is the highest slot used plus one.
    archive.GetProperty(ArchiveInfo::kSplitParts).SetInt(2, 1);
    EXPECT_EQ(archive.GetSplitPartCount(), 3u);
}
