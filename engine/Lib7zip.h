#pragma once

// New ZIP archives coded by several threads are written by the standalone
// 7-Zip library, 7za.dll beside the program: the library's ZIP handler gets
// a property list (level, method, threads, encryption) and an update callback
// through which it pulls the entries' data. The work space falls back to its
// own compressor when the library is missing or cannot write what was asked.

#include "common/ArchiveInfo.h"
#include "common/FileInfo.h"
#include "common/SevenZipInterfaces.h"
#include "engine/ArchiveUpdateCallback7z.h"
#include "engine/EngineResults.h"
#include "engine/Worker.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common {
class DeviceHelper;
}

namespace srnd {

class EventIntfOrigin;

// The library module and the entry points the program binds by name.
class Lib7zip {
public:
    Lib7zip() = default;
    Lib7zip(const Lib7zip&) = delete;
    Lib7zip& operator=(const Lib7zip&) = delete;
    virtual ~Lib7zip();

    // 1 loaded, 0x101 already loaded, 0 when the module is missing or lacks
    // one of its five entry points (nothing is kept then).
    ResultWord Load(const wchar_t* path);
    bool IsLoaded() const { return module_ != nullptr; }
    // The handler whose name matches (ignoring case), asked for IOutArchive.
    HRESULT CreateOutArchive(const wchar_t* formatName, SevenZip::IOutArchive** archive) const;

private:
    void Unbind();

    HMODULE module_ = nullptr;
    SevenZip::CreateObjectFunction createObject_ = nullptr;
    SevenZip::GetMethodPropertyFunction getMethodProperty_ = nullptr;
    SevenZip::GetNumberOfMethodsFunction getNumberOfMethods_ = nullptr;
    SevenZip::GetNumberOfFormatsFunction getNumberOfFormats_ = nullptr;
    SevenZip::GetHandlerProperty2Function getHandlerProperty2_ = nullptr;
};

// One named property of the handler.
struct Property7z {
    Property7z(const wchar_t* propertyName, const PROPVARIANT& propertyValue);
    Property7z(const Property7z&) = delete;
    Property7z& operator=(const Property7z&) = delete;
    ~Property7z() { PropVariantClear(&value); }

    std::wstring name;
    PROPVARIANT value;
};

class Properties7z {
public:
    // Level, method and encryption as the handler's "x", "m", "fb", "pass",
    // "em", "mt" and "cu" properties.
    void Build(std::int32_t level, const wchar_t* method, std::int32_t cryptType, std::uint32_t threads);
    // 1 applied, 0 refused, 0x101 empty list, 0x200 no object.
    ResultWord Apply(IUnknown* archive) const;

    std::size_t GetCount() const { return list_.size(); }
    // The value of a property, null when it is not in the list.
    const PROPVARIANT* Find(const wchar_t* name) const;

private:
    void AddNumber(const wchar_t* name, std::uint32_t number);
    void AddText(const wchar_t* name, const wchar_t* text);
    void AddFlag(const wchar_t* name, bool flag);

    std::vector<std::shared_ptr<Property7z>> list_;
};

// What the work space hands the library job.
struct Compressor7zJob {
    Common::DeviceHelper* output = nullptr;
    std::uint32_t* outputItem = nullptr;
    std::uint32_t* outputHandle = nullptr;
    EventIntfOrigin* origin = nullptr;
    Common::Helper::FileInfoList entries;
    Common::Helper::ArchiveInfo archive;
    std::wstring formatName = L"zip";
    std::wstring method;
    std::int32_t level = 5;
    std::int32_t cryptType = 0;
};

class Compressor7z : public Worker, public ArchiveUpdateCallback7z::EventCallback {
public:
    explicit Compressor7z(std::uint32_t threads);
    ~Compressor7z() override;

    // True for the crypt types the library writes (none, PKWARE, AES-128,
    // AES-256); any other is left to the ZIP plug-in, never written weaker.
    static bool CanWriteCryptType(std::int32_t cryptType);

    // Binds the library at the path (empty: 7za.dll in the program's folder)
    // and keeps the job; 1 or 0x101 on success, 0 when it cannot be loaded.
    ResultWord LoadLibrary7z(const Compressor7zJob& job, const std::wstring& path = std::wstring());
    ResultWord Run() override;
    // Hands the properties to the handler and, for an encrypted job, asks
    // for the password: 1, 0x101 (library defaults, no encryption asked),
    // 0 (refused), 0x200 (no object), 0xe00 (not loaded); a refused or empty
    // password is answered as the request answered it, or 0x200.
    ResultWord BuildProperties(IUnknown* archive, ArchiveUpdateCallback7z* callback);

    ResultWord OnItemBegin(std::uint32_t index, std::uint32_t kind) override;
    ResultWord OnItemEnd(std::uint32_t index, std::uint32_t kind, ResultWord result) override;
    ResultWord OnProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total) override;

    const Properties7z& GetProperties() const { return properties_; }

private:
    class Lock;

    std::shared_ptr<Lib7zip> library_;
    Compressor7zJob job_;
    bool loaded_ = false;
    std::uint32_t threads_;
    bool itemBegun_ = false;
    std::int32_t currentItem_ = -1;
    CRITICAL_SECTION lock_;
    Properties7z properties_;
};

}  // namespace srnd
