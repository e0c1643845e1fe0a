#pragma once

// The registry of compression methods: one prototype coder object per coder,
// in registration order (the built-in store coder first, then the libraries of
// the program's Coders folder in listing order). Lookups take the first match,
// so no library can shadow a coder registered before it. Every operation holds
// the lock throughout.

#include "common/CoderLinker.h"
#include "common/CoderObject.h"
#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Common::Coder {

class Collection {
public:
    // Module titles loaded from the Coders folder, compared ignoring case.
    static const wchar_t* const kModuleNames[];
    static const std::uint32_t kModuleNameCount;

    static constexpr Base::ResultWord kNoSuchCoder = 0x2000700;

    Collection() = default;
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;
    virtual ~Collection();

    // Loads every library of the folder whose title is a module name and
    // answers how many loaded; 512 for a null folder.
    std::uint32_t LoadFolder(const wchar_t* folder);
    // 1280 when the library does not load, 256 when an export is missing; else
    // the answer of RegisterLinker.
    Base::ResultWord LoadModule(const wchar_t* path);
    // Takes the linker. When its collection query succeeds with a record the
    // collection keeps it and appends one prototype per coder that can be
    // made; otherwise the linker is deleted. Answers the collection query's answer.
    Base::ResultWord RegisterLinker(std::unique_ptr<LinkerIntf> linker);

    std::uint32_t GetCount();
    // The index of the first coder named so (ignoring case), or -1.
    std::int32_t FindByName(const wchar_t* name);
    // Gives the destination a fresh instance of the coder. 3328 for a null
    // name, 0x2000700 when no coder matches, else the clone's answer.
    Base::ResultWord GetCoderByName(const wchar_t* name, Object& destination);
    Base::ResultWord GetCoder(std::int32_t index, Object& destination);

    // Releases every prototype and lets go of the linkers; a linker goes with
    // the last module object bound to it.
    void Clear();

private:
    class Lock;

    Base::WinCriticalSectionImpl lock_;
    std::vector<std::unique_ptr<Object>> entries_;
    // Adopted linkers (one hold each); a linker goes with its last hold.
    std::vector<LinkerIntf*> linkers_;
};

}  // namespace Common::Coder
