/*
 * Resolves a format library's exports into an array of function pointers and forwards the host's
 * operations to them. Bind fills the array from kExportNames; a forwarding method then picks its
 * entry by ExportIndex, gives it the export's signature and calls it. An empty entry is not
 * called: the method answers a fallback instead, NotHandled for operations and 0 for the two
 * counting calls. Bind therefore has to succeed before anything else is useful.
 */
#include "common/FormatLinker.h"

#include "common/PluginLibraries.h"

namespace Common::Format {

using Base::ResultWord;
namespace Result = Base::Result;

// The position of a name is its ExportIndex, so this list and the enum must change together.
// Swapping two names would still bind, but calls would reach the wrong function. The first
// kRequiredExportCount names are the mandatory ones: indexes 0 to 8 end at Format_GetMBForDetect,
// and Format_OpenArchive at index 9 is the first optional one.
const wchar_t* const kExportNames[kExportCount] = {
    L"Format_CheckHeader",
    L"Format_QueryCollectionInfo",
    L"Format_QueryInfo",
    L"Format_Create",
    L"Format_AddRef",
    L"Format_Release",
    L"Format_Clone",
    L"Format_SetCodePage",
    L"Format_GetMBForDetect",
    L"Format_OpenArchive",
    L"Format_CloseArchive",
    L"Format_Native_ReStoreArchive",
    L"Format_Native_SeekRealDataOffset",
    L"Format_Native_ReadHeader",
    L"Format_Native_WriteHeader",
    L"Format_Native_GetAvailReadSpaceInfo",
    L"Format_Native_GetAvailWriteSpaceInfo",
    L"Format_Native_RequestOpenDisk",
    L"Format_Native_RequestNewDisk",
    L"Format_External_ScanArchiveInfo",
    L"Format_External_ExtractFilesTo",
    L"Format_External_CompressFrom",
    L"Format_External_TestArchive",
    L"Format_External_AsyncExtract",
};

ResultWord Linker::Bind(const wchar_t* path)
{
    // BadArgument is the answer for a library that does not load, which keeps that case apart from
    // a missing required export.
    return BindLibraryExports(library_, path, kExportNames, exports_, kRequiredExportCount, Result::BadArgument);
}

void Linker::KeepLibraryLoaded()
{
    // Needed once a record from this module may outlive the linker: the record is destroyed
    // through a table whose code lies in the library, so unloading it first would leave that table
    // pointing at unmapped code.
    library_.PinForProcess();
}

ResultWord Linker::Create(InstanceHandle* instance, std::uintptr_t formatIndex)
{
    // The shared module interface passes an address-wide index while the export takes 32 bits, so
    // in a 64-bit build only the low half is passed on: 0x100000002 would arrive as 2.
    return CallExport(Export<CreateExport>(kCreate), Result::NotHandled, instance,
                      static_cast<std::uint32_t>(formatIndex));
}

// A module that cannot count has no count to report.
std::uint32_t Linker::AddRef(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kAddRef), std::uint32_t{0}, instance);
}

std::uint32_t Linker::Release(InstanceHandle instance)
{
    // Format_Release is a required export, so after a successful Bind the number comes from the
    // module, and by the contract 0 then means the instance is destroyed and its handle must not
    // be used again.
    return CallExport(Export<InstanceExport>(kRelease), std::uint32_t{0}, instance);
}

ResultWord Linker::Clone(InstanceHandle instance, InstanceHandle* clone)
{
    // By the contract the clone starts with a count of 0, so the caller must AddRef it before any
    // Release.
    return CallExport(Export<CloneExport>(kClone), Result::NotHandled, instance, clone);
}

ResultWord Linker::CheckHeader(InstanceHandle instance, const DeviceCallbackTable* device, std::uint32_t firstTry,
                               std::uint32_t window)
{
    return CallExport(Export<CheckHeaderExport>(kCheckHeader), Result::NotHandled, instance, device, firstTry, window);
}

ResultWord Linker::QueryCollectionInfo(RawHandle* record)
{
    return CallExport(Export<QueryCollectionInfoExport>(kQueryCollectionInfo), Result::NotHandled, record);
}

ResultWord Linker::QueryInfo(InstanceHandle instance, RawHandle* record)
{
    return CallExport(Export<QueryInfoExport>(kQueryInfo), Result::NotHandled, instance, record);
}

ResultWord Linker::SetCodePage(InstanceHandle instance, std::uint32_t codePage)
{
    return CallExport(Export<InstanceValueExport>(kSetCodePage), Result::NotHandled, instance, codePage);
}

ResultWord Linker::GetMBForDetect(InstanceHandle instance, std::uint32_t value)
{
    return CallExport(Export<InstanceValueExport>(kGetMBForDetect), Result::NotHandled, instance, value);
}

ResultWord Linker::OpenArchive(InstanceHandle instance, RawHandle archive, OpenBlock* block)
{
    return CallExport(Export<OpenArchiveExport>(kOpenArchive), Result::NotHandled, instance, archive, block);
}

ResultWord Linker::CloseArchive(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kCloseArchive), Result::NotHandled, instance);
}

ResultWord Linker::ReStoreArchive(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kNativeReStoreArchive), Result::NotHandled, instance);
}

ResultWord Linker::SeekRealDataOffset(InstanceHandle instance, std::uint32_t entry)
{
    return CallExport(Export<InstanceValueExport>(kNativeSeekRealDataOffset), Result::NotHandled, instance, entry);
}

ResultWord Linker::ReadHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    return CallExport(Export<StepExport>(kNativeReadHeader), Result::NotHandled, instance, step, entry);
}

ResultWord Linker::WriteHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    return CallExport(Export<StepExport>(kNativeWriteHeader), Result::NotHandled, instance, step, entry);
}

ResultWord Linker::GetAvailReadSpaceInfo(InstanceHandle instance, std::uint64_t amount, std::uint64_t* answer)
{
    // The pointer is tested here by hand, because the answer needs a step after the call that
    // CallExport has no place for.
    const auto function = Export<ReadSpaceExport>(kNativeGetAvailReadSpaceInfo);
    if (!function)
        return Result::NotHandled;
    // The plug-in writes the whole 16-byte record, never into the caller's
    // 8-byte word directly.
    ReadSpaceAnswer record{};
    // The record starts zeroed, so a module that fails without writing leaves 0 readable bytes.
    const ResultWord result = function(instance, amount, &record);
    // The copy is made whatever the result says, so a caller that passed a pointer must look at
    // the result word before trusting a 0. A null answer just drops the number.
    if (answer)
        *answer = record.readableBytes;
    return result;
}

ResultWord Linker::GetAvailWriteSpaceInfo(InstanceHandle instance, WriteSpaceAnswer* answer)
{
    // Unlike the read-space call, the caller's own 16-byte record goes straight to the module, so
    // the caller zeroes it if it wants a defined value after a failure.
    return CallExport(Export<WriteSpaceExport>(kNativeGetAvailWriteSpaceInfo), Result::NotHandled, instance, answer);
}

ResultWord Linker::RequestNewDisk(InstanceHandle instance, std::uint32_t volume)
{
    return CallExport(Export<InstanceValueExport>(kNativeRequestNewDisk), Result::NotHandled, instance, volume);
}

ResultWord Linker::RequestOpenDisk(InstanceHandle instance, std::uint32_t volume)
{
    return CallExport(Export<InstanceValueExport>(kNativeRequestOpenDisk), Result::NotHandled, instance, volume);
}

ResultWord Linker::ScanArchiveInfo(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kExternalScanArchiveInfo), Result::NotHandled, instance);
}

ResultWord Linker::ExtractFilesTo(InstanceHandle instance, std::uint32_t value)
{
    return CallExport(Export<InstanceValueExport>(kExternalExtractFilesTo), Result::NotHandled, instance, value);
}

ResultWord Linker::CompressFrom(InstanceHandle instance, std::uint32_t value)
{
    return CallExport(Export<InstanceValueExport>(kExternalCompressFrom), Result::NotHandled, instance, value);
}

ResultWord Linker::TestArchive(InstanceHandle instance)
{
    return CallExport(Export<InstanceExport>(kExternalTestArchive), Result::NotHandled, instance);
}

ResultWord Linker::AsyncExtract(InstanceHandle instance, const DeviceCallbackTable* device)
{
    return CallExport(Export<AsyncExtractExport>(kExternalAsyncExtract), Result::NotHandled, instance, device);
}

ResultWord Linker::EndAsyncExtract(InstanceHandle instance)
{
    // A null table is the signal to end, so callers of AsyncExtract must not pass null when they
    // mean to start. A module without the export answers NotHandled here as well.
    return AsyncExtract(instance, nullptr);
}

}  // namespace Common::Format
