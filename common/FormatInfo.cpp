/*
 * Gives plug-in property records their typed forms and makes the choices that rest on them.
 * FromProperty attaches a typed handle to the raw record of an untyped one, and nested presets and
 * encryption methods are read out the same way. InitDefaults prepares a record for writing by
 * putting empty nested records and arrays in place. GetKind and ComesBefore set the order in which
 * the format collection is sorted.
 */
#include "common/FormatInfo.h"

#include "platform/TextFunctions.h"

#include <cwchar>
#include <string>

namespace Common::Helper {

namespace {

template <typename Typed>
Typed ShareAs(const Property& record)
{
    Typed typed;
    typed.Attach(record.GetRaw());
    return typed;
}

void AddEmptyRecord(Property& owner, uint32_t id)
{
    Property record;
    record.Create();
    owner.SetProperty(id, record);
}

void AddEmptyArray(Property& owner, uint32_t id)
{
    PropertyArray array;
    array.Create();
    owner.SetPropertyArray(id, array);
}

}  // namespace

// --- CryptInfo ----------------------------------------------------------------

CryptInfo CryptInfo::FromProperty(const Property& record) { return ShareAs<CryptInfo>(record); }

void CryptInfo::InitDefaults()
{
    AddEmptyRecord(*this, kFormatRecord);
}

// --- FormatPreset -------------------------------------------------------------

FormatPreset FormatPreset::FromProperty(const Property& record) { return ShareAs<FormatPreset>(record); }

void FormatPreset::InitDefaults()
{
    AddEmptyRecord(*this, kFormatRecord);
    AddEmptyArray(*this, kSubPresets);
}

const wchar_t* FormatPreset::GetMethodName() const
{
    // Only a handle without a record means storing; a record that lacks the name gives an empty
    // text instead.
    if (IsEmpty())
        return L"Store";
    return GetString(kMethodName, L"");
}

FormatPreset FormatPreset::GetSubPreset(uint32_t index) const
{
    return FromProperty(GetPropertyArray(kSubPresets).GetItem(index));
}

FormatPreset FormatPreset::SelectForName(const wchar_t* extension) const
{
    if (!extension || !*extension)
        return *this;
    // Only the argument is lowered; wcsstr compares exactly, so a list entry in upper case is not
    // matched.
    std::wstring lower(extension);
    Base::MakeLower(lower);

    // Only the first occurrence in each list counts, and only what follows it
    // is tested: "gz" picks a list "tgz,tar" but not a list "gzip,gz".
    const PropertyArray subPresets = GetPropertyArray(kSubPresets);
    for (uint32_t i = 0, count = subPresets.GetCount(); i < count; ++i) {
        FormatPreset candidate = FromProperty(subPresets.GetItem(i));
        const wchar_t* list = candidate.GetExtensions();
        if (!list)
            continue;
        const wchar_t* found = std::wcsstr(list, lower.c_str());
        if (!found)
            continue;
        // The match is lower.size() characters long, so this reads at most the list's terminator.
        const wchar_t after = found[lower.size()];
        if (after == L'\0' || after == L',')
            return candidate;
    }
    return *this;
}

// --- FormatInfo ---------------------------------------------------------------

FormatInfo FormatInfo::FromProperty(const Property& record) { return ShareAs<FormatInfo>(record); }

void FormatInfo::InitDefaults()
{
    AddEmptyRecord(*this, kFormatRecord);
    AddEmptyArray(*this, kPresets);
    AddEmptyArray(*this, kCryptMethods);
    // The getters fall back to the same order and entry limit, so a record without these fields
    // reads alike.
    SetOrder(kOrder, Common::Variant::kDefaultOrder);
    SetUInt(kUnused8, 0xFFFFFFFFu);
    SetUInt(kMaxEntries, 0xFFFFFFFFu);
}

int32_t FormatInfo::GetKind() const
{
    // A missing kind reads as 0 and ranks as native, 2; kind 1 ranks 1 and every other value 0.
    // The higher rank sorts later.
    switch (GetInt(kKind, 0)) {
    case 0:
        return kRankNative;
    case 1:
        return kRankExternal;
    default:
        return kRankOther;
    }
}

CryptInfo FormatInfo::GetCryptInfo(uint32_t index) const
{
    return CryptInfo::FromProperty(GetPropertyArray(kCryptMethods).GetItem(index));
}

uint32_t FormatInfo::SupportsCryptType(int32_t type) const
{
    const PropertyArray methods = GetPropertyArray(kCryptMethods);
    for (uint32_t i = 0, count = methods.GetCount(); i < count; ++i) {
        const Property method = methods.GetItem(i);
        // An empty item is passed over first, so that the default type 0 is not taken for a match
        // when type 0 is asked for.
        if (!method.IsEmpty() && method.GetInt(CryptInfo::kType, 0) == type)
            return 1;
    }
    return 0;
}

FormatPreset FormatInfo::GetPreset(uint32_t index) const
{
    return FormatPreset::FromProperty(GetPropertyArray(kPresets).GetItem(index));
}

bool FormatInfo::ComesBefore(const FormatInfo& a, const FormatInfo& b)
{
    const int32_t kindA = a.GetKind();
    const int32_t kindB = b.GetKind();
    if (kindA != kindB)
        return kindA < kindB;
    // The mask drops kHiddenOrderBit, so a hidden format with order 0x1000005 sorts as 5. The
    // strict comparison answers false both ways for equals, as std::stable_sort requires.
    return (a.GetOrder() & 0xFFFFFFu) < (b.GetOrder() & 0xFFFFFFu);
}

// --- CoderInfo, CompressOption, collection answers ------------------------------

CoderInfo CoderInfo::FromProperty(const Property& record) { return ShareAs<CoderInfo>(record); }

void CoderInfo::InitDefaults()
{
    AddEmptyRecord(*this, kCoderRecord);
}

CompressOption CompressOption::FromProperty(const Property& record) { return ShareAs<CompressOption>(record); }

void CompressOption::InitDefaults()
{
    AddEmptyRecord(*this, kCoderOptions);
}

// The collection answers define no InitDefaults of their own; a count that was not written reads
// as 0.
FormatCollectionInfo FormatCollectionInfo::FromProperty(const Property& record)
{
    return ShareAs<FormatCollectionInfo>(record);
}

CoderCollectionInfo CoderCollectionInfo::FromProperty(const Property& record)
{
    return ShareAs<CoderCollectionInfo>(record);
}

}  // namespace Common::Helper
