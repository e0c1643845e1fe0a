/*
 * Keeps prototype coders and hands out clones of them. LoadFolder passes each matching library to
 * LoadModule, which binds it to a Linker; RegisterLinker then turns the linker's coders into
 * entries. Lookups search those entries under the lock and clone the match into the caller's
 * object, so callers never receive the prototype itself.
 */
#include "common/CoderCollection.h"

#include "common/PluginLibraries.h"
#include "platform/TextFunctions.h"

#include <utility>

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

const wchar_t* const Collection::kModuleNames[] = {
    L"Kerv", L"BZ2", L"Coder7z", L"Deflate", L"Implode", L"LZH", L"LZMA", L"PPMD",
};
const std::uint32_t Collection::kModuleNameCount = sizeof(kModuleNames) / sizeof(kModuleNames[0]);

class Collection::Lock : public SectionLock {
public:
    using SectionLock::SectionLock;
};

Collection::~Collection()
{
    Clear();
}

std::uint32_t Collection::LoadFolder(const wchar_t* folder)
{
    if (!folder)
        return Result::BadArgument;
    return LoadModuleFolder(folder, kModuleNames, kModuleNameCount,
                            [this](const wchar_t* path) { return LoadModule(path); });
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
    // The callback appends to entries_ while the lock taken above is still held, so a lookup on
    // another thread cannot meet the vector in the middle of growing.
    return AdoptModuleLinker<Helper::CoderCollectionInfo, Object>(
        std::move(linker), linkers_,
        [this](LinkerIntf&, std::unique_ptr<Object> prototype) { entries_.push_back(std::move(prototype)); });
}

std::uint32_t Collection::GetCount()
{
    Lock lock(lock_);
    return static_cast<std::uint32_t>(entries_.size());
}

std::int32_t Collection::FindByName(const wchar_t* name)
{
    if (!name)
        return -1;
    Lock lock(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const wchar_t* entryName = entries_[i]->GetCoderInfo().GetName();
        // A prototype whose description has no name is passed over here, but GetCoder can still
        // reach it by index.
        if (entryName && Base::EqualsNoCase(entryName, name))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

ResultWord Collection::GetCoderByName(const wchar_t* name, Object& destination)
{
    if (!name)
        return Result::NoValue;
    Lock lock(lock_);
    // FindByName enters the same lock again, which a Windows critical section allows its owning
    // thread. The outer hold keeps the index valid until the clone is done.
    const std::int32_t index = FindByName(name);
    if (index < 0)
        return kNoSuchCoder;
    return destination.CloneFrom(*entries_[index]);
}

ResultWord Collection::GetCoder(std::int32_t index, Object& destination)
{
    Lock lock(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return kNoSuchCoder;
    return destination.CloneFrom(*entries_[index]);
}

void Collection::Clear()
{
    Lock lock(lock_);
    ReleaseModules(entries_, linkers_);
}

}  // namespace Common::Coder
