#pragma once

// The host's view of one coder module: the four module operations followed by
// one operation per coder export. Coder::Linker binds a library in the Coders
// folder; the built-in coders implement the same interface in the program.

#include "common/CoderModule.h"
#include "common/ModuleLinker.h"
#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <cstdint>

namespace Common::Coder {

class LinkerIntf : public ModuleLinker {
public:
    virtual Base::ResultWord QueryCollectionInfo(RawHandle* record) = 0;
    virtual Base::ResultWord QueryInfo(InstanceHandle instance, RawHandle* record) = 0;
    virtual Base::ResultWord InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes) = 0;
    virtual Base::ResultWord PrepareCompressBuffer(InstanceHandle instance, const void* data,
                                                   std::uint32_t count) = 0;
    virtual Base::ResultWord FlushCompressBuffer(InstanceHandle instance) = 0;
    virtual Base::ResultWord CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                            std::uint32_t* produced) = 0;
    virtual Base::ResultWord FinalCompress(InstanceHandle instance) = 0;
    virtual Base::ResultWord InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes) = 0;
    virtual Base::ResultWord PrepareUncompressBuffer(InstanceHandle instance, const void* data,
                                                     std::uint32_t count) = 0;
    virtual Base::ResultWord UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                              std::uint32_t* produced) = 0;
    virtual Base::ResultWord FinalUncompress(InstanceHandle instance) = 0;
};

class Linker final : public LinkerIntf {
public:
    Linker() = default;
    // Frees the library unless a collection took the linker (see
    // KeepLibraryLoaded); every instance made by it must be released before.
    ~Linker() override = default;

    // 1280 when the library does not load, 256 unless all 15 exports are there.
    Base::ResultWord Bind(const wchar_t* path);

    // The argument is the address of a CreateRequest.
    Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t request) override;
    std::uint32_t AddRef(InstanceHandle instance) override;
    std::uint32_t Release(InstanceHandle instance) override;
    Base::ResultWord Clone(InstanceHandle instance, InstanceHandle* clone) override;
    void KeepLibraryLoaded() override;
    Base::ResultWord QueryCollectionInfo(RawHandle* record) override;
    Base::ResultWord QueryInfo(InstanceHandle instance, RawHandle* record) override;
    Base::ResultWord InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes) override;
    Base::ResultWord PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count) override;
    Base::ResultWord FlushCompressBuffer(InstanceHandle instance) override;
    Base::ResultWord CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                    std::uint32_t* produced) override;
    Base::ResultWord FinalCompress(InstanceHandle instance) override;
    Base::ResultWord InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes) override;
    Base::ResultWord PrepareUncompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count) override;
    Base::ResultWord UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                      std::uint32_t* produced) override;
    Base::ResultWord FinalUncompress(InstanceHandle instance) override;

private:
    template <typename Function>
    Function Export(ExportIndex index) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(exports_[index]));
    }

    FARPROC exports_[kExportCount] = {};
    Base::WinDynamicLibraryImpl library_;
};

}  // namespace Common::Coder
