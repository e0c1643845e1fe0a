/*
 * Binds a coder library and forwards the linker interface to its exports. Bind fills the exports_
 * table once, and each operation then picks its entry by ExportIndex, casts it to the matching
 * signature and hands it to CallExport with a fallback answer. Bind has to succeed before the
 * other operations are of use. The linker keeps no state for a run; that belongs to the instance
 * whose handle is passed through.
 */
#include "common/CoderLinker.h"

#include "common/PluginLibraries.h"

#include <cstdint>

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

// The order must match ExportIndex, as both arrays are used with the same index:
// Coder_CompressBuffer is the seventh name and kCompressBuffer is 6. A missing name would still
// compile and leave a null pointer at the end, so change the list and the enum together.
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

// A coder library must have every export.
ResultWord Linker::Bind(const wchar_t* path)
{
    return BindLibraryExports(library_, path, kExportNames, exports_, kExportCount, Result::CoderLoadFailed);
}

void Linker::KeepLibraryLoaded()
{
    // Pinned, the library stays mapped until the process ends, even after this linker is deleted.
    library_.PinForProcess();
}

ResultWord Linker::Create(InstanceHandle* instance, std::uintptr_t request)
{
    // The integer is turned back into the address it was made from. Object::CreateInstance passes
    // the address of a local, so the request is valid only during this call.
    return CallExport(Export<CreateExport>(kCreate), Result::NotHandled, instance,
                      reinterpret_cast<const CreateRequest*>(request));
}

std::uint32_t Linker::AddRef(InstanceHandle instance)
{
    // The fallback is 0 here and in Release, because these two answer a count and not a result
    // word.
    return CallExport(Export<InstanceExport>(kAddRef), std::uint32_t{0}, instance);
}

std::uint32_t Linker::Release(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kRelease), std::uint32_t{0}, instance);
}

ResultWord Linker::Clone(InstanceHandle instance, InstanceHandle* clone)
{
    return CallExport(Export<CloneExport>(kClone), Result::NotHandled, instance, clone);
}

ResultWord Linker::QueryCollectionInfo(RawHandle* record)
{
    return CallExport(Export<QueryCollectionInfoExport>(kQueryCollectionInfo), Result::NotHandled, record);
}

ResultWord Linker::QueryInfo(InstanceHandle instance, RawHandle* record)
{
    return CallExport(Export<QueryInfoExport>(kQueryInfo), Result::NotHandled, instance, record);
}

ResultWord Linker::InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes)
{
    return CallExport(Export<InitExport>(kInitCompress), Result::NotHandled, instance, option, sizes);
}

ResultWord Linker::PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    return CallExport(Export<PrepareExport>(kPrepareCompressBuffer), Result::NotHandled, instance, data, count);
}

ResultWord Linker::FlushCompressBuffer(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kFlushCompressBuffer), Result::NotHandled, instance);
}

ResultWord Linker::CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                  std::uint32_t* produced)
{
    return CallExport(Export<BufferExport>(kCompressBuffer), Result::NotHandled, instance, output, capacity, produced);
}

ResultWord Linker::FinalCompress(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kFinalCompress), Result::NotHandled, instance);
}

ResultWord Linker::InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes)
{
    // Compress and uncompress calls share their signature types, so the compiler cannot notice a
    // wrong index; the constant alone selects the direction.
    return CallExport(Export<InitExport>(kInitUncompress), Result::NotHandled, instance, option, sizes);
}

ResultWord Linker::PrepareUncompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    return CallExport(Export<PrepareExport>(kPrepareUncompressBuffer), Result::NotHandled, instance, data, count);
}

ResultWord Linker::UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                    std::uint32_t* produced)
{
    return CallExport(Export<BufferExport>(kUncompressBuffer), Result::NotHandled, instance, output, capacity,
                      produced);
}

ResultWord Linker::FinalUncompress(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kFinalUncompress), Result::NotHandled, instance);
}

}  // namespace Common::Coder
