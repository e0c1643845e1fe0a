/*
 * Collects the formats that plug-in libraries offer and answers lookups by index, name, extension
 * or file content. LoadFolder leads through LoadModule to RegisterLinker, which appends
 * prototypes; sorting puts the highest rank last, and the searches run from the last entry down.
 * An index holds only until the next registration, sort or Clear, so the combined lookups find and
 * fetch under one lock. DetectHeader locks for each fetch only and uses its own handle to the
 * format while the plug-in examines the device.
 */
#include "common/FormatCollection.h"

#include "common/DeviceCallbackTable.h"
#include "common/PluginLibraries.h"
#include "platform/TextFunctions.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace Common::Format {

using Base::ResultWord;
namespace Result = Base::Result;

const wchar_t* const Collection::kModuleNames[] = {
    L"7z", L"Mkt", L"BZip", L"Cab", L"CDImage", L"Kob", L"ETC", L"GZip", L"Lha", L"Rar", L"Tar", L"Zip",
};
const std::uint32_t Collection::kModuleNameCount = sizeof(kModuleNames) / sizeof(kModuleNames[0]);

// Holds the lock for a scope. Holds nest on one thread: GetFormatByName keeps one while FindByName
// and GetFormat each take their own.
class Collection::Lock : public SectionLock {
public:
    using SectionLock::SectionLock;
};

namespace {

// Extension lists and the callers that search them write an extension as
// "zip", ".zip" or the filter pattern "*.zip"; all three name the item "zip".
std::wstring_view ExtensionItem(std::wstring_view text)
{
    // One '*' and then one '.' are dropped, in that order, so ".tar.gz" becomes "tar.gz" and keeps
    // its inner dot.
    if (!text.empty() && text.front() == L'*')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == L'.')
        text.remove_prefix(1);
    return text;
}

bool ListHasItem(std::wstring_view list, std::wstring_view item)
{
    std::size_t start = 0;
    // The "<=" lets the text after a last ';' count as an item, even an empty one. In "zip;jar"
    // the items start at 0 and 4; the next start, 8, is past the length 7 and ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(L';', start);
        if (end == std::wstring_view::npos)
            end = list.size();
        if (ExtensionItem(list.substr(start, end - start)) == item)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

Collection::~Collection()
{
    Clear();
}

std::uint32_t Collection::LoadFolder(const wchar_t* folder)
{
    if (!folder)
        return Result::BadArgument;
    {
        Lock lock(lock_);
        // While this is set, RegisterLinker leaves the entries unsorted, so a folder is sorted
        // once, at its end. The lock is let go before loading, and each registration takes it
        // again.
        loading_ = true;
    }
    const std::uint32_t loaded = LoadModuleFolder(folder, kModuleNames, kModuleNameCount,
                                                  [this](const wchar_t* path) { return LoadModule(path); });
    Lock lock(lock_);
    loading_ = false;
    SortEntries();
    return loaded;
}

ResultWord Collection::LoadModule(const wchar_t* path)
{
    return LoadModuleLibrary<Linker>(*this, path);
}

ResultWord Collection::RegisterLinker(std::unique_ptr<LinkerIntf> linker)
{
    if (!linker)
        return Result::BadArgument;
    Lock lock(lock_);
    const ResultWord answer = AdoptModuleLinker<Helper::FormatCollectionInfo, Object>(
        std::move(linker), linkers_, [this](LinkerIntf& kept, std::unique_ptr<Object> prototype) {
            // Done before the move, which leaves the prototype pointer null.
            kept.SetCodePage(prototype->GetInstance(), codePage_);
            entries_.push_back(std::move(prototype));
        });
    if (!loading_)
        SortEntries();
    return answer;
}

void Collection::SortEntries()
{
    // The sort is stable: formats of equal rank and order stay in the order they were added, and
    // the backward searches meet the later one first.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return Helper::FormatInfo::ComesBefore(a->GetFormatInfo(), b->GetFormatInfo());
    });
}

std::uint32_t Collection::GetCount()
{
    Lock lock(lock_);
    return static_cast<std::uint32_t>(entries_.size());
}

ResultWord Collection::GetFormat(std::int32_t index, Object& destination, bool newInstance)
{
    Lock lock(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return Result::BadArgument;
    const Object& prototype = *entries_[index];
    if (newInstance)
        return prototype.NewInstanceInto(&destination);
    return destination.Assign(prototype);
}

Object Collection::GetFormat(std::int32_t index)
{
    // For an index out of range the object comes back as constructed, since the answer is dropped.
    Object shared;
    GetFormat(index, shared, false);
    return shared;
}

std::int32_t Collection::FindByName(const wchar_t* name)
{
    if (!name)
        return -1;
    Lock lock(lock_);
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const wchar_t* entryName = entries_[i]->GetFormatInfo().GetName();
        if (entryName && Base::EqualsNoCase(entryName, name))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t Collection::FindByExtension(const wchar_t* extension)
{
    if (!extension || !*extension)
        return -1;
    std::wstring wanted(extension);
    Base::MakeLower(wanted);
    // A single trailing ';' is accepted: "*.ZIP;" is lowered, then cut to "*.zip" and at last to
    // "zip".
    if (wanted.back() == L';')
        wanted.pop_back();
    wanted = std::wstring(ExtensionItem(wanted));
    // An argument such as "*." is empty by now and would match the empty item after a trailing ';'
    // in a list.
    if (wanted.empty())
        return -1;
    Lock lock(lock_);
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const wchar_t* list = entries_[i]->GetFormatInfo().GetExtensions();
        if (!list)
            continue;
        std::wstring lowered(list);
        Base::MakeLower(lowered);
        if (ListHasItem(lowered, wanted))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// The lookup and the taking share one hold of the (re-entrant) lock: a
// format registered in between would shift the entries, and the index found
// would name another format.
ResultWord Collection::GetFormatByName(const wchar_t* name, Object& destination, bool newInstance)
{
    Lock lock(lock_);
    const std::int32_t index = FindByName(name);
    if (index < 0)
        return Result::NoValue;
    return GetFormat(index, destination, newInstance);
}

ResultWord Collection::GetFormatByExtension(const wchar_t* extension, Object& destination)
{
    Lock lock(lock_);
    const std::int32_t index = FindByExtension(extension);
    if (index < 0)
        return Result::NoValue;
    return GetFormat(index, destination, false);
}

ResultWord Collection::GetFormatInfoInto(std::int32_t index, Helper::FormatInfo& record)
{
    Lock lock(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return Result::BadArgument;
    const Helper::FormatInfo& info = entries_[index]->GetFormatInfo();
    if (info.IsEmpty())
        return Result::NoValue;
    record.Attach(info.GetRaw());
    return Result::Success;
}

Helper::FormatInfo Collection::GetFormatInfo(std::int32_t index)
{
    Helper::FormatInfo record;
    GetFormatInfoInto(index, record);
    return record;
}

// The formats are asked from the highest rank and order down. A format whose
// detection value is 0x1000000 never takes part. The first answer with bit 0,
// or one of the two claiming answers, ends the search; the retry answer makes
// every later format search a smaller window and not as a first try.
DetectionResult Collection::DetectHeader(const DeviceCallbackTable* device, VolumeNamingCallback naming,
                                         void* context)
{
    if (!device)
        return {-1, Result::BadArgument};
    std::uint32_t window = kDetectWindow;
    std::uint32_t firstTry = 1;
    ResultWord answer = Result::NoValue;
    // The count is read once; should the list shrink meanwhile, GetFormat refuses the index and
    // the round is skipped.
    for (std::int32_t i = static_cast<std::int32_t>(GetCount()) - 1; i >= 0; --i) {
        // Set anew in each round, so a skipped format does not repeat the answer of the one before
        // it, such as the retry answer. When nothing claims the archive, the caller gets the
        // answer of the last round, or NoValue if there was no format.
        answer = Result::NotAFile;
        Object entry;
        if (!Base::IsSuccess(GetFormat(i, entry, false)) || !entry.GetInstance())
            continue;
        const Helper::FormatInfo& info = entry.GetFormatInfo();
        if (info.GetDetection() != Helper::FormatInfo::kNoDetection) {
            if (naming)
                naming(context, device->user, info.GetVolumeNameTemplate(), 1);
            answer = entry.GetFormatLinker()->CheckHeader(entry.GetInstance(), device, firstTry, window);
        }
        if (Base::IsSuccess(answer) || answer == kAnswerClaimed || answer == kAnswerClaimedDamaged)
            return {i, answer};
        if (answer == kAnswerRetryWindow) {
            window = kRetryWindow;
            firstTry = 0;
        }
    }
    return {-1, answer};
}

void Collection::Clear()
{
    // Prototypes and linkers go under one hold, so no lookup finds the entries half released.
    Lock lock(lock_);
    ReleaseModules(entries_, linkers_);
}

}  // namespace Common::Format
