#pragma once

// The external format plug-ins over the 7-Zip library (7za.dll in the program
// folder, one folder above the Formats folder). A plug-in names the library's
// handlers it stands for; this archive object detects them by their
// signatures, opens the archive through the engine's device, lists the
// entries and extracts them on a thread of its own through the event device
// the engine hands it. Passwords the library asks for are the engine's
// password events, raised through the open block's relay. Reading only: the
// write exports answer "not handled".

#define MEKTO_FORMAT_PLUGIN
#include "common/ArchiveInfo.h"
#include "common/DeviceCallbackTable.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"
#include "common/SevenZipInterfaces.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Plugins::Formats::SevenZipExternal {

// What a plug-in offers: its title, its extensions ("7z;") and the library's
// handler names in the order they are tried. `probeWithoutSignature` lets a
// handler without a signature (UDF) be tried by opening the archive;
// `probeByExtension` does the same only for an archive whose extension is one
// the library gives the handler (LZMA, whose header is too weak a sign).
struct Description {
    const wchar_t* title;
    const wchar_t* extensions;
    std::vector<std::wstring> handlers;
    std::vector<std::wstring> probeWithoutSignature;
    std::vector<std::wstring> probeByExtension = {};
};

// One handler of the library: its class and where its signatures sit.
struct Handler {
    std::wstring name;
    GUID classId{};
    std::vector<std::string> signatures;
    std::uint32_t signatureOffset = 0;
    bool probe = false;
    // Probed only when the archive's extension is one of these (lower case).
    std::vector<std::wstring> probeExtensions;
};

// The library, loaded once per process. Empty handlers when it is missing.
class Library {
public:
    static Library& Get();
    // The path is taken from the folder above this module's folder unless
    // set first (tests).
    static void SetPath(const std::wstring& path);

    bool Loaded() const { return createObject_ != nullptr; }
    HRESULT CreateInArchive(const GUID& classId, SevenZip::IInArchive** archive) const;
    // The handlers of `description` the library offers, in its order.
    std::vector<Handler> HandlersOf(const Description& description) const;

private:
    Library();
    using CreateObjectFunc = HRESULT(WINAPI*)(const GUID*, const GUID*, void**);
    using GetNumberOfFormatsFunc = HRESULT(WINAPI*)(UINT32*);
    using GetHandlerProperty2Func = HRESULT(WINAPI*)(UINT32, PROPID, PROPVARIANT*);
    HMODULE module_ = nullptr;
    CreateObjectFunc createObject_ = nullptr;
    GetNumberOfFormatsFunc numberOfFormats_ = nullptr;
    GetHandlerProperty2Func handlerProperty_ = nullptr;
};

class ExternalArchive {
public:
    explicit ExternalArchive(const Description& description);
    ~ExternalArchive();
    ExternalArchive(const ExternalArchive&) = delete;
    ExternalArchive& operator=(const ExternalArchive&) = delete;

    Common::Helper::FormatInfo& Info() { return info_; }
    std::uint32_t GetCodePage() const { return codePage_; }
    void SetCodePage(std::uint32_t codePage) { codePage_ = codePage; }

    // Success when one of the handlers' signatures is at its place in the
    // first item of the device, FormatNotSupported (0x2000E00) otherwise.
    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);
    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block);
    Base::ResultWord Close();
    Base::ResultWord ScanArchiveInfo();
    // With a device: starts the extraction thread. Without: waits for it and
    // answers its result.
    Base::ResultWord AsyncExtract(const Common::DeviceCallbackTable* device);

    // The engine's word for a result of the library's item extraction.
    static Base::ResultWord WordOfOperationResult(std::int32_t result);

    // Used by the library's callbacks.
    Base::ResultWord Relay(std::uint32_t code, void* record) const;
    HRESULT AskPassword(std::uint32_t item, BSTR* password);
    // The file name (without folder) of the archive's first volume.
    const std::wstring& ArchiveName() const { return archiveName_; }
    // Another volume the library asks for by file name: the device item of
    // that name, S_FALSE when the device has none.
    HRESULT OpenVolume(const wchar_t* name, SevenZip::IInStream** stream);

    // The name an entry without one takes: the archive's file name without
    // its extension ("x.txt.xz" gives "x.txt", "x.txz" gives "x.tar"),
    // "data" when the archive has no name.
    static std::wstring NameWithoutExtension(const std::wstring& archiveName);

private:
    static DWORD WINAPI ExtractThread(void* context);
    Base::ResultWord RunExtraction();
    // The stream the handlers open: the first volume alone, or the volumes
    // of a split set ("x.7z.001", ".002" ...) joined into one.
    Base::ResultWord OpenArchiveStream(SevenZip::IInStream** stream);

    const Description& description_;
    Common::Helper::FormatInfo info_;
    std::uint32_t codePage_ = 0;

    Common::Helper::ArchiveInfo archiveInfo_;
    Common::DeviceCallbackTable archiveDevice_{};
    std::uint32_t volumeItem_ = 0;
    std::wstring archiveName_;
    // The device items after the first volume and their file names, listed
    // when first needed: opening an item that is not there may cost the
    // device a search or a question, so plain archives never ask.
    std::vector<std::pair<std::uint32_t, std::wstring>> volumes_;
    bool volumesListed_ = false;
    void ListVolumes();
    Common::Format::EventRelayFunction relay_ = nullptr;
    void* owner_ = nullptr;
    SevenZip::IInArchive* archive_ = nullptr;

    std::mutex passwordLock_;
    std::wstring password_;
    bool hasPassword_ = false;
    bool passwordRefused_ = false;
    std::uint32_t passwordAttempt_ = 0;

    Common::DeviceCallbackTable output_{};
    HANDLE thread_ = nullptr;
    std::atomic<Base::ResultWord> result_{1};
};

}  // namespace Plugins::Formats::SevenZipExternal

// The Format_ exports of an external plug-in; `DescriptionFunction` answers
// the plug-in's Description.
#define MEKTO_DEFINE_SEVENZIP_EXTERNAL_EXPORTS(DescriptionFunction)                                           \
    namespace {                                                                                                \
    namespace SZE = Plugins::Formats::SevenZipExternal;                                                        \
    struct PluginInstance {                                                                                    \
        volatile long references = 0;                                                                          \
        SZE::ExternalArchive archive{DescriptionFunction()};                                                   \
    };                                                                                                         \
    SZE::ExternalArchive* ArchiveOf(Common::InstanceHandle instance)                                           \
    {                                                                                                          \
        return &reinterpret_cast<PluginInstance*>(instance)->archive;                                          \
    }                                                                                                          \
    Common::InstanceHandle MakeInstance()                                                                      \
    {                                                                                                          \
        return reinterpret_cast<Common::InstanceHandle>(new (std::nothrow) PluginInstance);                    \
    }                                                                                                          \
    Common::Helper::FormatCollectionInfo& Collection()                                                         \
    {                                                                                                          \
        static Common::Helper::FormatCollectionInfo collection;                                                \
        return collection;                                                                                     \
    }                                                                                                          \
    constexpr Base::ResultWord kNoInstance = Base::Result::BadArgument;                                        \
    constexpr Base::ResultWord kNotOffered = Base::Result::NotHandled;                                         \
    }                                                                                                          \
    extern "C" {                                                                                               \
    Base::ResultWord Format_QueryCollectionInfo(Common::RawHandle* record)                                     \
    {                                                                                                          \
        if (!record)                                                                                           \
            return kNoInstance;                                                                                \
        if (Collection().IsEmpty())                                                                            \
            Collection().SetCount(1);                                                                          \
        *record = Collection().GetRaw();                                                                       \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_Create(Common::InstanceHandle* instance, std::uint32_t formatIndex)                \
    {                                                                                                          \
        if (!instance || formatIndex != 0)                                                                     \
            return kNoInstance;                                                                                \
        *instance = MakeInstance();                                                                            \
        return *instance ? 1 : Base::Result::OutOfMemory;                                                      \
    }                                                                                                          \
    Base::ResultWord Format_AddRef(Common::InstanceHandle instance)                                            \
    {                                                                                                          \
        if (!instance)                                                                                         \
            return 0;                                                                                          \
        return static_cast<Base::ResultWord>(                                                                  \
            InterlockedIncrement(&reinterpret_cast<PluginInstance*>(instance)->references));                   \
    }                                                                                                          \
    Base::ResultWord Format_Release(Common::InstanceHandle instance)                                           \
    {                                                                                                          \
        if (!instance)                                                                                         \
            return 0;                                                                                          \
        PluginInstance* object = reinterpret_cast<PluginInstance*>(instance);                                  \
        const long count = InterlockedDecrement(&object->references);                                          \
        if (count == 0)                                                                                        \
            delete object;                                                                                     \
        return static_cast<Base::ResultWord>(count);                                                           \
    }                                                                                                          \
    Base::ResultWord Format_Clone(Common::InstanceHandle instance, Common::InstanceHandle* clone)              \
    {                                                                                                          \
        if (!instance || !clone)                                                                               \
            return kNoInstance;                                                                                \
        *clone = MakeInstance();                                                                               \
        if (!*clone)                                                                                           \
            return Base::Result::OutOfMemory;                                                                  \
        ArchiveOf(*clone)->SetCodePage(ArchiveOf(instance)->GetCodePage());                                    \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_QueryInfo(Common::InstanceHandle instance, Common::RawHandle* record)               \
    {                                                                                                          \
        if (!instance || !record)                                                                              \
            return kNoInstance;                                                                                \
        *record = ArchiveOf(instance)->Info().GetRaw();                                                        \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_SetCodePage(Common::InstanceHandle instance, std::uint32_t codePage)               \
    {                                                                                                          \
        if (!instance)                                                                                         \
            return kNoInstance;                                                                                \
        ArchiveOf(instance)->SetCodePage(codePage);                                                            \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_GetMBForDetect(Common::InstanceHandle, std::uint32_t) { return 1; }                \
    Base::ResultWord Format_CheckHeader(Common::InstanceHandle instance, const Common::DeviceCallbackTable* device, \
                                        std::uint32_t firstTry, std::uint32_t window)                          \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->CheckHeader(device, firstTry, window) : kNoInstance;            \
    }                                                                                                          \
    Base::ResultWord Format_OpenArchive(Common::InstanceHandle instance, Common::RawHandle archive,            \
                                        Common::Format::OpenBlock* block)                                      \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->Open(archive, block) : kNoInstance;                             \
    }                                                                                                          \
    Base::ResultWord Format_CloseArchive(Common::InstanceHandle instance)                                      \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->Close() : kNoInstance;                                          \
    }                                                                                                          \
    Base::ResultWord Format_Native_ReStoreArchive(Common::InstanceHandle) { return kNotOffered; }              \
    Base::ResultWord Format_Native_SeekRealDataOffset(Common::InstanceHandle, std::uint32_t) { return kNotOffered; } \
    Base::ResultWord Format_Native_ReadHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t)            \
    {                                                                                                          \
        return kNotOffered;                                                                                    \
    }                                                                                                          \
    Base::ResultWord Format_Native_WriteHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t)           \
    {                                                                                                          \
        return kNotOffered;                                                                                    \
    }                                                                                                          \
    Base::ResultWord Format_Native_GetAvailReadSpaceInfo(Common::InstanceHandle, std::uint64_t,                \
                                                         Common::Format::ReadSpaceAnswer*)                     \
    {                                                                                                          \
        return kNotOffered;                                                                                    \
    }                                                                                                          \
    Base::ResultWord Format_Native_GetAvailWriteSpaceInfo(Common::InstanceHandle, Common::Format::WriteSpaceAnswer*) \
    {                                                                                                          \
        return kNotOffered;                                                                                    \
    }                                                                                                          \
    Base::ResultWord Format_Native_RequestOpenDisk(Common::InstanceHandle, std::uint32_t) { return kNotOffered; } \
    Base::ResultWord Format_Native_RequestNewDisk(Common::InstanceHandle, std::uint32_t) { return kNotOffered; } \
    Base::ResultWord Format_External_ScanArchiveInfo(Common::InstanceHandle instance)                          \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->ScanArchiveInfo() : kNoInstance;                                \
    }                                                                                                          \
    Base::ResultWord Format_External_ExtractFilesTo(Common::InstanceHandle, std::uint32_t) { return kNotOffered; } \
    Base::ResultWord Format_External_CompressFrom(Common::InstanceHandle, std::uint32_t) { return kNotOffered; } \
    Base::ResultWord Format_External_TestArchive(Common::InstanceHandle) { return kNotOffered; }               \
    Base::ResultWord Format_External_AsyncExtract(Common::InstanceHandle instance,                             \
                                                  const Common::DeviceCallbackTable* device)                   \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->AsyncExtract(device) : kNoInstance;                             \
    }                                                                                                          \
    }
