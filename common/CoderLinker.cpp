#include "common/CoderLinker.h"

#include <cstdint>

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

const wchar_t* const kExportNames[kExportCount] = {
    L"Coder_Create",
    L"Coder_AddRef",
    L"Coder_Release",
    L"Coder_InitCompress",
    L"Coder_PrepareCompressBuffer",
    L"Coder_FlushCompressBuffer",
    L"Coder_CompressBuffer",
    L"Coder_FinalCompress",
    L"Coder_InitUncompress",
    L"Coder_PrepareUncompressBuffer",
    L"Coder_UncompressBuffer",
    L"Coder_FinalUncompress",
    L"Coder_QueryInfo",
    L"Coder_QueryCollectionInfo",
    L"Coder_Clone",
};

ResultWord Linker::Bind(const wchar_t* path)
{
    for (FARPROC& function : exports_)
        function = nullptr;
    if (!path || !library_.Load(path))
        return Result::CoderLoadFailed;
    for (std::uint32_t i = 0; i < kExportCount; ++i)
        exports_[i] = library_.GetProc(kExportNames[i]);
    for (FARPROC function : exports_) {
        if (!function)
            return Result::NotHandled;
    }
    return Result::Success;
}

void Linker::KeepLibraryLoaded()
{
    library_.PinForProcess();
}

ResultWord Linker::Create(InstanceHandle* instance, std::uintptr_t request)
{
    const auto function = Export<CreateExport>(kCreate);
    return function ? function(instance, reinterpret_cast<const CreateRequest*>(request))
                    : Result::NotHandled;
}

std::uint32_t Linker::AddRef(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kAddRef);
    return function ? function(instance) : 0;
}

std::uint32_t Linker::Release(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kRelease);
    return function ? function(instance) : 0;
}

ResultWord Linker::Clone(InstanceHandle instance, InstanceHandle* clone)
{
    const auto function = Export<CloneExport>(kClone);
    return function ? function(instance, clone) : Result::NotHandled;
}

ResultWord Linker::QueryCollectionInfo(RawHandle* record)
{
    const auto function = Export<QueryCollectionInfoExport>(kQueryCollectionInfo);
    return function ? function(record) : Result::NotHandled;
}

ResultWord Linker::QueryInfo(InstanceHandle instance, RawHandle* record)
{
    const auto function = Export<QueryInfoExport>(kQueryInfo);
    return function ? function(instance, record) : Result::NotHandled;
}

ResultWord Linker::InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes)
{
    const auto function = Export<InitExport>(kInitCompress);
    return function ? function(instance, option, sizes) : Result::NotHandled;
}

ResultWord Linker::PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    const auto function = Export<PrepareExport>(kPrepareCompressBuffer);
    return function ? function(instance, data, count) : Result::NotHandled;
}

ResultWord Linker::FlushCompressBuffer(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kFlushCompressBuffer);
    return function ? function(instance) : Result::NotHandled;
}

ResultWord Linker::CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                  std::uint32_t* produced)
{
    const auto function = Export<BufferExport>(kCompressBuffer);
    return function ? function(instance, output, capacity, produced) : Result::NotHandled;
}

ResultWord Linker::FinalCompress(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kFinalCompress);
    return function ? function(instance) : Result::NotHandled;
}

ResultWord Linker::InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes)
{
    const auto function = Export<InitExport>(kInitUncompress);
    return function ? function(instance, option, sizes) : Result::NotHandled;
}

ResultWord Linker::PrepareUncompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    const auto function = Export<PrepareExport>(kPrepareUncompressBuffer);
    return function ? function(instance, data, count) : Result::NotHandled;
}

ResultWord Linker::UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                    std::uint32_t* produced)
{
    const auto function = Export<BufferExport>(kUncompressBuffer);
    return function ? function(instance, output, capacity, produced) : Result::NotHandled;
}

ResultWord Linker::FinalUncompress(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kFinalUncompress);
    return function ? function(instance) : Result::NotHandled;
}

}  // namespace Common::Coder
