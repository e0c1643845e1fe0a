/*
 * Lets host code drive a format library through virtual calls, without knowing how its exports
 * were found. Linker keeps the export addresses beside the library they point into; Bind fills
 * both, HasExport tests an entry, and the overrides call through them. An instance handle has
 * meaning only to the module that made it, so it must go back to a linker bound to that same
 * library.
 */
#pragma once

// The host's view of one format module: the four module operations followed by
// one operation per format export, in a fixed order. Format::Linker binds a
// library in the Formats folder and forwards each operation to its export.

#include "common/FormatModule.h"
#include "common/ModuleLinker.h"
#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <cstdint>

namespace Common::Format {

// The declaration order fixes the virtual table, so inserting or moving an operation shifts every
// later slot, and everything that calls through this interface must be rebuilt with it. The order
// is not that of ExportIndex: RequestNewDisk comes before RequestOpenDisk here and after it in the
// enum, so neither order can be used to index the other.
class LinkerIntf : public ModuleLinker {
public:
    virtual Base::ResultWord CheckHeader(InstanceHandle instance, const DeviceCallbackTable* device,
                                         std::uint32_t firstTry, std::uint32_t window) = 0;
    // Takes no instance because the record describes the library as a whole. By the contract the
    // module keeps its own reference, and the caller adds one for as long as it reads the record.
    virtual Base::ResultWord QueryCollectionInfo(RawHandle* record) = 0;
    virtual Base::ResultWord QueryInfo(InstanceHandle instance, RawHandle* record) = 0;
    virtual Base::ResultWord SetCodePage(InstanceHandle instance, std::uint32_t codePage) = 0;
    virtual Base::ResultWord GetMBForDetect(InstanceHandle instance, std::uint32_t value) = 0;
    // The archive record stays the host's; a module that keeps it past the call adds its own
    // reference.
    virtual Base::ResultWord OpenArchive(InstanceHandle instance, RawHandle archive, OpenBlock* block) = 0;
    virtual Base::ResultWord CloseArchive(InstanceHandle instance) = 0;
    virtual Base::ResultWord ReStoreArchive(InstanceHandle instance) = 0;
    virtual Base::ResultWord SeekRealDataOffset(InstanceHandle instance, std::uint32_t entry) = 0;
    // The step comes before the entry, and both are plain 32-bit numbers, so the compiler does not
    // notice when they are swapped.
    virtual Base::ResultWord ReadHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry) = 0;
    virtual Base::ResultWord WriteHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry) = 0;
    // Hands back only the readable byte count, and the pointer may be null in Linker's version.
    virtual Base::ResultWord GetAvailReadSpaceInfo(InstanceHandle instance, std::uint64_t amount,
                                                   std::uint64_t* answer) = 0;
    virtual Base::ResultWord GetAvailWriteSpaceInfo(InstanceHandle instance, WriteSpaceAnswer* answer) = 0;
    virtual Base::ResultWord RequestNewDisk(InstanceHandle instance, std::uint32_t volume) = 0;
    virtual Base::ResultWord RequestOpenDisk(InstanceHandle instance, std::uint32_t volume) = 0;
    virtual Base::ResultWord ScanArchiveInfo(InstanceHandle instance) = 0;
    virtual Base::ResultWord ExtractFilesTo(InstanceHandle instance, std::uint32_t value) = 0;
    virtual Base::ResultWord CompressFrom(InstanceHandle instance, std::uint32_t value) = 0;
    virtual Base::ResultWord TestArchive(InstanceHandle instance) = 0;
    // Extraction may go on in a thread of the module after this returns, so the table and what it
    // refers to must stay valid until the run has ended.
    virtual Base::ResultWord AsyncExtract(InstanceHandle instance, const DeviceCallbackTable* device) = 0;
    // Ends an asynchronous extraction: the same export with a null table.
    virtual Base::ResultWord EndAsyncExtract(InstanceHandle instance) = 0;
    // Holds its place in the operation order; no module implements it.
    virtual Base::ResultWord Reserved(InstanceHandle instance, std::uint32_t value)
    {
        (void)instance;
        (void)value;
        // The same word as for an absent optional export, so a caller handles both cases alike.
        return Base::Result::NotHandled;
    }
};

class Linker final : public LinkerIntf {
public:
    Linker() = default;
    // Frees the library unless a collection took the linker (see
    // KeepLibraryLoaded); every instance made by it must be released before.
    ~Linker() override = default;

    // 512 when the library does not load, 256 when one of the nine required
    // exports is missing; the others may be absent and then answer 256.
    Base::ResultWord Bind(const wchar_t* path);
    // Lets a caller tell an absent export from a module that itself answers NotHandled. The index
    // must be below kExportCount, as it is not checked; before Bind the answer is false.
    bool HasExport(ExportIndex index) const { return exports_[index] != nullptr; }

    // A new instance has a count of 0 by the contract, so AddRef must follow before the handle is
    // shared or released.
    Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t formatIndex) override;
    std::uint32_t AddRef(InstanceHandle instance) override;
    std::uint32_t Release(InstanceHandle instance) override;
    Base::ResultWord Clone(InstanceHandle instance, InstanceHandle* clone) override;
    void KeepLibraryLoaded() override;
    Base::ResultWord CheckHeader(InstanceHandle instance, const DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window) override;
    Base::ResultWord QueryCollectionInfo(RawHandle* record) override;
    Base::ResultWord QueryInfo(InstanceHandle instance, RawHandle* record) override;
    Base::ResultWord SetCodePage(InstanceHandle instance, std::uint32_t codePage) override;
    Base::ResultWord GetMBForDetect(InstanceHandle instance, std::uint32_t value) override;
    Base::ResultWord OpenArchive(InstanceHandle instance, RawHandle archive, OpenBlock* block) override;
    Base::ResultWord CloseArchive(InstanceHandle instance) override;
    Base::ResultWord ReStoreArchive(InstanceHandle instance) override;
    Base::ResultWord SeekRealDataOffset(InstanceHandle instance, std::uint32_t entry) override;
    Base::ResultWord ReadHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry) override;
    Base::ResultWord WriteHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry) override;
    Base::ResultWord GetAvailReadSpaceInfo(InstanceHandle instance, std::uint64_t amount,
                                           std::uint64_t* answer) override;
    Base::ResultWord GetAvailWriteSpaceInfo(InstanceHandle instance, WriteSpaceAnswer* answer) override;
    Base::ResultWord RequestNewDisk(InstanceHandle instance, std::uint32_t volume) override;
    Base::ResultWord RequestOpenDisk(InstanceHandle instance, std::uint32_t volume) override;
    Base::ResultWord ScanArchiveInfo(InstanceHandle instance) override;
    Base::ResultWord ExtractFilesTo(InstanceHandle instance, std::uint32_t value) override;
    Base::ResultWord CompressFrom(InstanceHandle instance, std::uint32_t value) override;
    Base::ResultWord TestArchive(InstanceHandle instance) override;
    Base::ResultWord AsyncExtract(InstanceHandle instance, const DeviceCallbackTable* device) override;
    Base::ResultWord EndAsyncExtract(InstanceHandle instance) override;

private:
    // Gives a stored address its real signature. Nothing checks that Function belongs to the
    // index: Export<CloneExport>(kSetCodePage) would compile and then call with the wrong
    // arguments, so each pair must be matched against FormatModule.h. An absent export stays null
    // through the casts, which is what the callers test for.
    template <typename Function>
    Function Export(ExportIndex index) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(exports_[index]));
    }

    // Null until Bind fills it, so an operation called too early takes its fallback instead of
    // jumping through a stray address.
    FARPROC exports_[kExportCount] = {};
    // Owns the loaded module; the addresses above are valid only while it stays loaded.
    Base::WinDynamicLibraryImpl library_;
};

}  // namespace Common::Format
