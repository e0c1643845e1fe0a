#pragma once

// What the coder and format sides have in common in handling their plug-in
// libraries. For the linkers: binding a library's exports and calling an
// export the library may lack. For the collections: the lock each of their
// operations holds, the loading of a plug-in folder, the adoption of a linker
// with one prototype object per item of its module, and the order in which
// prototypes and linkers are let go.

#include "common/ModuleFolder.h"
#include "common/SharedObject.h"
#include "platform/DynamicLibrary.h"
#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Common {

// Loads the library and looks up every export by its name; the slot of a
// missing export stays null. `loadFailed` when the library does not load, 256
// when one of the first `requiredCount` exports is missing.
template <std::size_t ExportCount>
Base::ResultWord BindLibraryExports(Base::WinDynamicLibraryImpl& library, const wchar_t* path,
                                    const wchar_t* const (&names)[ExportCount], FARPROC (&exports)[ExportCount],
                                    std::size_t requiredCount, Base::ResultWord loadFailed)
{
    // A failed load has already freed any library bound before.
    for (FARPROC& function : exports)
        function = nullptr;
    if (!path || !library.Load(path))
        return loadFailed;
    for (std::size_t i = 0; i < ExportCount; ++i)
        exports[i] = library.GetProc(names[i]);
    for (std::size_t i = 0; i < requiredCount && i < ExportCount; ++i) {
        if (!exports[i])
            return Base::Result::NotHandled;
    }
    return Base::Result::Success;
}

// Calls an export the library may lack; `missing` is the answer without it.
template <typename Function, typename Answer, typename... Arguments>
Answer CallExport(Function function, Answer missing, Arguments... arguments)
{
    return function ? function(arguments...) : missing;
}

// Holds a critical section for its lifetime.
class SectionLock {
public:
    explicit SectionLock(Base::CriticalSectionIntf& section) : section_(section) { section_.Lock(); }
    ~SectionLock() { section_.Unlock(); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    Base::CriticalSectionIntf& section_;
};

// Passes every library of the folder whose title is one of the module names,
// in listing order, to `loadModule` and answers how many it loaded.
template <typename LoadModule>
std::uint32_t LoadModuleFolder(const wchar_t* folder, const wchar_t* const* moduleNames,
                               std::uint32_t moduleNameCount, LoadModule&& loadModule)
{
    std::uint32_t loaded = 0;
    for (const std::wstring& path : ListModuleLibraries(folder, moduleNames, moduleNameCount)) {
        if (Base::IsSuccess(loadModule(path.c_str())))
            ++loaded;
    }
    return loaded;
}

// Binds the library to a new linker of the given type and hands the linker to
// the collection; the bind's answer when the library does not bind.
template <typename LibraryLinker, typename Collection>
Base::ResultWord LoadModuleLibrary(Collection& collection, const wchar_t* path)
{
    auto linker = std::make_unique<LibraryLinker>();
    const Base::ResultWord bound = linker->Bind(path);
    if (!Base::IsSuccess(bound))
        return bound;
    return collection.RegisterLinker(std::move(linker));
}

// Asks the linker for its module's collection record. With a record the
// linker is adopted into `linkers` (its library stays loaded for the process)
// and one prototype is made per item of the record; `keep` receives each one
// that got an instance. Without one the linker is deleted. Answers the
// record query's answer. The caller holds its collection's lock.
template <typename CollectionInfo, typename Object, typename LinkerIntf, typename Keep>
Base::ResultWord AdoptModuleLinker(std::unique_ptr<LinkerIntf> linker, std::vector<LinkerIntf*>& linkers,
                                   Keep&& keep)
{
    RawHandle raw = nullptr;
    const Base::ResultWord answer = linker->QueryCollectionInfo(&raw);
    if (!Base::IsSuccess(answer) || !raw)
        return answer;
    CollectionInfo info;
    info.Attach(raw);
    const std::uint32_t count = info.GetCount();
    LinkerIntf* const kept = linker.release();
    kept->Adopt();
    kept->KeepLibraryLoaded();
    linkers.push_back(kept);
    for (std::uint32_t index = 0; index < count; ++index) {
        auto prototype = std::make_unique<Object>();
        prototype->SetLinker(kept);
        if (!Base::IsSuccess(prototype->Create(index)) || !prototype->GetInstance())
            continue;
        keep(*kept, std::move(prototype));
    }
    return answer;
}

// Prototypes hold instances made by the linkers' libraries: they go first. A
// linker (with its library) that an object outside still holds lives on until
// that object lets go.
template <typename Object, typename LinkerIntf>
void ReleaseModules(std::vector<std::unique_ptr<Object>>& prototypes, std::vector<LinkerIntf*>& linkers)
{
    prototypes.clear();
    for (LinkerIntf* linker : linkers)
        linker->Unhold();
    linkers.clear();
}

}  // namespace Common
