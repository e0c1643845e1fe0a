/*
 * Checks the records that describe archive formats, presets and coders: the defaults they carry,
 * lookup in their nested lists, the choice of a preset by file extension and the sort order of
 * formats. A record object starts empty; its record comes into being with the first value set or
 * with Create, so the tests do one of these before they append to a nested list. Reads on an empty
 * object answer fallback values.
 */
#include "common/FormatInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Common::Helper;
using Common::Variant::Property;
using Common::Variant::PropertyArray;

namespace {

FormatPreset SubPreset(const wchar_t* extensions, const wchar_t* method)
{
    FormatPreset preset;
    preset.SetString(FormatPreset::kExtensions, extensions);
    preset.SetString(FormatPreset::kMethodName, method);
    return preset;
}

FormatInfo Format(const wchar_t* name, int32_t kind, uint32_t order)
{
    FormatInfo format;
    format.SetString(FormatInfo::kName, name);
    format.SetInt(FormatInfo::kKind, kind);
    format.SetOrder(FormatInfo::kOrder, order);
    return format;
}

}  // namespace

TEST(FormatInfo, CreatedByTheHostCarriesItsDefaults)
{
    FormatInfo format;
    format.SetString(FormatInfo::kName, L"zip");
    EXPECT_EQ(format.GetOrder(), 0x800000u);
    EXPECT_EQ(format.GetUInt(FormatInfo::kUnused8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(format.GetMaxEntries(), 0xFFFFFFFFu);
    EXPECT_EQ(format.GetCryptInfoCount(), 0u);
    EXPECT_EQ(format.GetPresetCount(), 0u);
    // Both counts above are 0, yet IsEmpty is false: the two lists have their records and are
    // ready for Append.
    EXPECT_FALSE(format.GetPropertyArray(FormatInfo::kPresets).IsEmpty());
    EXPECT_FALSE(format.GetPropertyArray(FormatInfo::kCryptMethods).IsEmpty());
    EXPECT_FALSE(format.GetProperty(FormatInfo::kFormatRecord).IsEmpty());
    EXPECT_STREQ(format.GetVolumeNameTemplate(), L"");
    EXPECT_EQ(format.GetMaxArchiveSize(), -1);
    EXPECT_EQ(format.GetDefaultPreset(), -1);
    EXPECT_EQ(format.GetKind(), FormatInfo::kRankNative);

    Common::Variant::PropertyValue order;
    ASSERT_EQ(format.GetValue(FormatInfo::kOrder, order), 1u);
    EXPECT_EQ(order.GetType(), Common::Variant::kTypeOrder);
    EXPECT_EQ(FormatInfo().GetOrder(), 0x800000u);
}

TEST(FormatInfo, PresetsAndCryptMethodsByIndex)
{
    FormatInfo format;
    format.Create();  // reads never create: the lists exist only once the record does
    for (int32_t type : {1, 2}) {
        CryptInfo method;
        method.SetType(type);
        format.GetPropertyArray(FormatInfo::kCryptMethods).Append(method);
    }
    format.GetPropertyArray(FormatInfo::kPresets).Append(SubPreset(nullptr, L"Deflate"));
    format.GetPropertyArray(FormatInfo::kPresets).Append(SubPreset(nullptr, L"LZMA"));

    EXPECT_EQ(format.SupportsCryptType(2), 1u);
    EXPECT_EQ(format.SupportsCryptType(4), 0u);
    EXPECT_EQ(format.GetCryptInfo(1).GetType(), 2);
    // The two types sit at indexes 0 and 1, so index 2 is one past the end and reads as type 0
    // instead of failing.
    EXPECT_EQ(format.GetCryptInfo(2).GetType(), 0);

    EXPECT_STREQ(format.GetPreset(1).GetMethodName(), L"LZMA");
    const FormatPreset missing = format.GetPreset(5);
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_STREQ(missing.GetMethodName(), L"Store");
    EXPECT_EQ(missing.GetNumber(), -1);
    // Store is the answer of a preset without a record; once a record exists, an unset method name
    // reads as the empty string.
    FormatPreset created;
    created.SetInt(FormatPreset::kNumber, 3);
    EXPECT_STREQ(created.GetMethodName(), L"");
}

// A hit counts when the extension is followed by a comma or the end of the list; what precedes it
// is not looked at, and case is ignored. Lists are tried in order, so tgz,tar wins for gz although
// the second list holds gz itself. Without a hit, or with an empty or null extension, the parent
// is the answer.
TEST(FormatPreset, SelectForNameLooksAtTheFirstOccurrenceInEachList)
{
    struct Case {
        const wchar_t* firstList;
        const wchar_t* secondList;
        const wchar_t* extension;
        const wchar_t* chosen;  // method name of the preset chosen
    };
    const Case cases[] = {
        {L"tgz,tar", L"gz", L"gz", L"first"},      // found at the end of tgz, followed by ','
        {L"gzip,gz", L"bz2", L"gz", L"parent"},    // first occurrence followed by 'i'
        {L"txt,doc", L"jpg,png", L"PNG", L"second"},
        {L"txt,doc", L"jpg,png", L"", L"parent"},
        {L"txt,doc", L"jpg,png", nullptr, L"parent"},
        {L"txt,doc", L"jpg,png", L"bmp", L"parent"},
    };
    for (const Case& c : cases) {
        FormatPreset parent;
        parent.SetString(FormatPreset::kMethodName, L"parent");
        // This is a handle on the list inside the parent's record, so presets appended through it
        // are seen by SelectForName below.
        PropertyArray subPresets = parent.GetPropertyArray(FormatPreset::kSubPresets);
        subPresets.Append(SubPreset(c.firstList, L"first"));
        subPresets.Append(SubPreset(c.secondList, L"second"));
        EXPECT_STREQ(parent.SelectForName(c.extension).GetMethodName(), c.chosen)
            << (c.extension ? "" : "(null)");
    }
}

// Kind 7 ranks first, then 1, then 0, whatever the orders are: odd-kind leads with the largest
// order. Within kind 0, 0x1000020 counts as 0x20 once the top byte is dropped and so comes before
// 0x800010.
TEST(FormatInfo, SortsByKindRankThenByTheLow24BitsOfTheOrder)
{
    std::vector<FormatInfo> formats = {
        Format(L"native-late", 0, 0x800010),
        Format(L"native-hidden-early", 0, 0x1000020),
        Format(L"external", 1, 0x000001),
        Format(L"odd-kind", 7, 0xFFFFFF),
    };
    std::stable_sort(formats.begin(), formats.end(), &FormatInfo::ComesBefore);
    const wchar_t* expected[] = {L"odd-kind", L"external", L"native-hidden-early", L"native-late"};
    for (std::size_t i = 0; i < formats.size(); ++i)
        EXPECT_STREQ(formats[i].GetName(), expected[i]) << i;
}

TEST(CoderRecords, DefaultsOfCoderInfoAndCompressOption)
{
    CoderInfo coder;
    coder.SetString(CoderInfo::kName, L"Store");
    EXPECT_FALSE(coder.GetProperty(CoderInfo::kCoderRecord).IsEmpty());

    Property entryOptions;
    entryOptions.SetInt(7, 11);
    CompressOption option;
    option.SetParam(CompressOption::kParam0, 5);
    EXPECT_FALSE(option.GetCoderOptions().IsEmpty());
    option.SetCoderOptions(entryOptions);
    // Equal raw handles show that the option refers to the caller's record and holds no copy of
    // it.
    EXPECT_EQ(option.GetCoderOptions().GetRaw(), entryOptions.GetRaw());
    EXPECT_EQ(option.GetParam(CompressOption::kParam0), 5);
    EXPECT_EQ(option.GetParam(CompressOption::kParam2), 0);

    FormatCollectionInfo collection;
    EXPECT_EQ(collection.GetCount(), 0u);
    collection.SetCount(1);
    EXPECT_EQ(collection.GetCellCount(), 1u);  // no defaults of its own
}
