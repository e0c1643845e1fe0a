#include "common/FormatLinker.h"

namespace Common::Format {

using Base::ResultWord;
namespace Result = Base::Result;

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
    // A failed load has already freed any library bound before.
    for (FARPROC& function : exports_)
        function = nullptr;
    if (!path || !library_.Load(path))
        return Result::BadArgument;
    for (std::uint32_t i = 0; i < kExportCount; ++i)
        exports_[i] = library_.GetProc(kExportNames[i]);
    for (std::uint32_t i = 0; i < kRequiredExportCount; ++i) {
        if (!exports_[i])
            return Result::NotHandled;
    }
    return Result::Success;
}

void Linker::KeepLibraryLoaded()
{
    library_.PinForProcess();
}

ResultWord Linker::Create(InstanceHandle* instance, std::uintptr_t formatIndex)
{
    const auto function = Export<CreateExport>(kCreate);
    return function ? function(instance, static_cast<std::uint32_t>(formatIndex)) : Result::NotHandled;
}

// A module that cannot count has no count to report.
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

ResultWord Linker::CheckHeader(InstanceHandle instance, const DeviceCallbackTable* device, std::uint32_t firstTry,
                               std::uint32_t window)
{
    const auto function = Export<CheckHeaderExport>(kCheckHeader);
    return function ? function(instance, device, firstTry, window) : Result::NotHandled;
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

ResultWord Linker::SetCodePage(InstanceHandle instance, std::uint32_t codePage)
{
    const auto function = Export<InstanceValueExport>(kSetCodePage);
    return function ? function(instance, codePage) : Result::NotHandled;
}

ResultWord Linker::GetMBForDetect(InstanceHandle instance, std::uint32_t value)
{
    const auto function = Export<InstanceValueExport>(kGetMBForDetect);
    return function ? function(instance, value) : Result::NotHandled;
}

ResultWord Linker::OpenArchive(InstanceHandle instance, RawHandle archive, OpenBlock* block)
{
    const auto function = Export<OpenArchiveExport>(kOpenArchive);
    return function ? function(instance, archive, block) : Result::NotHandled;
}

ResultWord Linker::CloseArchive(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kCloseArchive);
    return function ? function(instance) : Result::NotHandled;
}

ResultWord Linker::ReStoreArchive(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kNativeReStoreArchive);
    return function ? function(instance) : Result::NotHandled;
}

ResultWord Linker::SeekRealDataOffset(InstanceHandle instance, std::uint32_t entry)
{
    const auto function = Export<InstanceValueExport>(kNativeSeekRealDataOffset);
    return function ? function(instance, entry) : Result::NotHandled;
}

ResultWord Linker::ReadHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    const auto function = Export<StepExport>(kNativeReadHeader);
    return function ? function(instance, step, entry) : Result::NotHandled;
}

ResultWord Linker::WriteHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    const auto function = Export<StepExport>(kNativeWriteHeader);
    return function ? function(instance, step, entry) : Result::NotHandled;
}

ResultWord Linker::GetAvailReadSpaceInfo(InstanceHandle instance, std::uint64_t amount, std::uint64_t* answer)
{
    const auto function = Export<ReadSpaceExport>(kNativeGetAvailReadSpaceInfo);
    if (!function)
        return Result::NotHandled;
    // The plug-in writes the whole 16-byte record, never into the caller's
    // 8-byte word directly.
    ReadSpaceAnswer record{};
    const ResultWord result = function(instance, amount, &record);
    if (answer)
        *answer = record.readableBytes;
    return result;
}

ResultWord Linker::GetAvailWriteSpaceInfo(InstanceHandle instance, WriteSpaceAnswer* answer)
{
    const auto function = Export<WriteSpaceExport>(kNativeGetAvailWriteSpaceInfo);
    return function ? function(instance, answer) : Result::NotHandled;
}

ResultWord Linker::RequestNewDisk(InstanceHandle instance, std::uint32_t volume)
{
    const auto function = Export<InstanceValueExport>(kNativeRequestNewDisk);
    return function ? function(instance, volume) : Result::NotHandled;
}

ResultWord Linker::RequestOpenDisk(InstanceHandle instance, std::uint32_t volume)
{
    const auto function = Export<InstanceValueExport>(kNativeRequestOpenDisk);
    return function ? function(instance, volume) : Result::NotHandled;
}

ResultWord Linker::ScanArchiveInfo(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kExternalScanArchiveInfo);
    return function ? function(instance) : Result::NotHandled;
}

ResultWord Linker::ExtractFilesTo(InstanceHandle instance, std::uint32_t value)
{
    const auto function = Export<InstanceValueExport>(kExternalExtractFilesTo);
    return function ? function(instance, value) : Result::NotHandled;
}

ResultWord Linker::CompressFrom(InstanceHandle instance, std::uint32_t value)
{
    const auto function = Export<InstanceValueExport>(kExternalCompressFrom);
    return function ? function(instance, value) : Result::NotHandled;
}

ResultWord Linker::TestArchive(InstanceHandle instance)
{
    const auto function = Export<InstanceExport>(kExternalTestArchive);
    return function ? function(instance) : Result::NotHandled;
}

ResultWord Linker::AsyncExtract(InstanceHandle instance, const DeviceCallbackTable* device)
{
    const auto function = Export<AsyncExtractExport>(kExternalAsyncExtract);
    return function ? function(instance, device) : Result::NotHandled;
}

ResultWord Linker::EndAsyncExtract(InstanceHandle instance)
{
    return AsyncExtract(instance, nullptr);
}

}  // namespace Common::Format
