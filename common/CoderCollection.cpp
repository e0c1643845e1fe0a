#include "common/CoderCollection.h"

#include "common/ModuleFolder.h"
#include "platform/TextFunctions.h"

#include <string>

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

const wchar_t* const Collection::kModuleNames[] = {
    L"Kerv", L"BZ2", L"Coder7z", L"Deflate", L"Implode", L"LZH", L"LZMA", L"PPMD",
};
const std::uint32_t Collection::kModuleNameCount = sizeof(kModuleNames) / sizeof(kModuleNames[0]);

class Collection::Lock {
public:
    explicit Lock(Base::CriticalSectionIntf& section) : section_(section) { section_.Lock(); }
    ~Lock() { section_.Unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    Base::CriticalSectionIntf& section_;
};

Collection::~Collection()
{
    Clear();
}

std::uint32_t Collection::LoadFolder(const wchar_t* folder)
{
    if (!folder)
        return Result::BadArgument;
    std::uint32_t loaded = 0;
    for (const std::wstring& path : ListModuleLibraries(folder, kModuleNames, kModuleNameCount)) {
        if (Base::IsSuccess(LoadModule(path.c_str())))
            ++loaded;
    }
    return loaded;
}

ResultWord Collection::LoadModule(const wchar_t* path)
{
    auto linker = std::make_unique<Linker>();
    const ResultWord bound = linker->Bind(path);
    if (!Base::IsSuccess(bound))
        return bound;
    return RegisterLinker(std::move(linker));
}

ResultWord Collection::RegisterLinker(std::unique_ptr<LinkerIntf> linker)
{
    if (!linker)
        return Result::BadArgument;
    Lock lock(lock_);
    RawHandle raw = nullptr;
    const ResultWord answer = linker->QueryCollectionInfo(&raw);
    if (!Base::IsSuccess(answer) || !raw)
        return answer;
    Helper::CoderCollectionInfo info;
    info.Attach(raw);
    const std::uint32_t count = info.GetCount();
    LinkerIntf* const kept = linker.release();
    kept->Adopt();
    kept->KeepLibraryLoaded();
    linkers_.push_back(kept);
    for (std::uint32_t index = 0; index < count; ++index) {
        auto prototype = std::make_unique<Object>();
        prototype->SetLinker(kept);
        if (!Base::IsSuccess(prototype->Create(index)) || !prototype->GetInstance())
            continue;
        entries_.push_back(std::move(prototype));
    }
    return answer;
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
    // Prototypes hold instances made by the linkers: release them first. A
    // linker (with its library) that an object outside still holds lives on
    // until that object lets go.
    entries_.clear();
    for (LinkerIntf* linker : linkers_)
        linker->Unhold();
    linkers_.clear();
}

}  // namespace Common::Coder
