// Format libraries and the descriptions of the formats they offer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/SevenZipInterfaces.h"
#include "kestrix/engine/EngineInterfaces.h"

namespace NKestrix {

// Handler property ids of the format libraries.
namespace NHandlerPropID {
inline constexpr PROPID kName = 0;
inline constexpr PROPID kClassID = 1;
inline constexpr PROPID kExtension = 2;
inline constexpr PROPID kAddExtension = 3;
inline constexpr PROPID kUpdate = 4;
inline constexpr PROPID kSignatureOffset = 8;
inline constexpr PROPID kFlags = 11;
} // namespace NHandlerPropID

// A library that lists formats and creates their handlers.
class IArchiveLibrary {
public:
    virtual HRESULT CreateObject(const GUID* classId, const GUID* interfaceId, void** object) = 0;
    virtual HRESULT GetNumberOfFormats(std::uint32_t* count) = 0;
    virtual HRESULT GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value) = 0;
    virtual ~IArchiveLibrary() = default;
};

// A library loaded at run time; frees its module when it goes.
class CLibrary {
public:
    CLibrary() = default;
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    virtual ~CLibrary();
    // True when the module loaded; the handle is kept.
    virtual bool Load(const wchar_t* path);
    // An export by name (converted to the ANSI code page); null when absent.
    FARPROC GetProcAddress(const wchar_t* name) const;
    bool IsLoaded() const { return module_ != nullptr; }

protected:
    HMODULE module_ = nullptr;
};

// The 7-Zip library, 7za.dll in the program folder. A missing export is not an
// error: the operation that needs it answers E_NOINTERFACE.
class C7zLibrary : public CLibrary, public IArchiveLibrary {
public:
    // The process-wide library, loaded on first use from the path set with
    // SetLibraryPath (by default 7za.dll beside the program). Throws
    // std::runtime_error("Failed to initialize 7za.dll") while it cannot be loaded.
    static C7zLibrary& GetInstance();
    static void SetLibraryPath(const std::wstring& path);

    bool Load(const wchar_t* path) override;

    HRESULT CreateObject(const GUID* classId, const GUID* interfaceId, void** object) override;
    HRESULT GetNumberOfFormats(std::uint32_t* count) override;
    HRESULT GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value) override;

private:
    using CreateObjectFunc = HRESULT(WINAPI*)(const GUID*, const GUID*, void**);
    using GetNumberOfFormatsFunc = HRESULT(WINAPI*)(UINT32*);
    using GetHandlerProperty2Func = HRESULT(WINAPI*)(UINT32, PROPID, PROPVARIANT*);
    CreateObjectFunc createObject_ = nullptr;
    GetNumberOfFormatsFunc getNumberOfFormats_ = nullptr;
    GetHandlerProperty2Func getHandlerProperty2_ = nullptr;
};

// The built-in readers: KOB, MKT and TAR.
class CMektoLibrary : public IArchiveLibrary {
public:
    static CMektoLibrary& GetInstance();

    HRESULT CreateObject(const GUID* classId, const GUID* interfaceId, void** object) override;
    HRESULT GetNumberOfFormats(std::uint32_t* count) override;
    HRESULT GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value) override;
};

inline constexpr GUID CLSID_KobHandler = {0xAB80CC1A, 0xFB12, 0x4AAE, {0x8E, 0xC0, 0xE1, 0xA3, 0x0E, 0x7E, 0xBC, 0x81}};
inline constexpr GUID CLSID_MktHandler = {0x42467424, 0x9D32, 0x48DA, {0xBF, 0xB2, 0x45, 0xCC, 0xEB, 0x37, 0x71, 0xBF}};
// The class id the 7-Zip library uses for its own TAR handler.
inline constexpr GUID CLSID_TarHandler = SevenZip::HandlerClassId(0xEE);

enum : std::uint32_t {
    kLibrary7z = 0,
    kLibraryTembra = 0x10000000,
    kLibraryMekto = 0x20000000,
};

// Cuts an extension text at its spaces, up to the first empty word, and puts
// a "." in front of each word that lacks one.
std::vector<std::wstring> ParseExtensionList(const std::wstring& text);

// The description of one format. Descriptions live until the process ends.
class CFormatInfo {
public:
    virtual ~CFormatInfo() = default;
    virtual std::uint32_t GetLibraryKind() const = 0;
    virtual std::wstring GetDefaultExtension() const = 0;
    virtual bool CanUpdate() const { return false; }

    std::uint32_t formatIndex = 0;
    std::wstring name;
    GUID classId{};
    std::wstring extension;
};

class C7zFormatInfo : public CFormatInfo {
public:
    std::uint32_t GetLibraryKind() const override { return kLibrary7z; }
    std::wstring GetDefaultExtension() const override;
    bool CanUpdate() const override { return update; }

    // Fills the description from `library`'s properties of `index`; 0 on success.
    HRESULT Load(IArchiveLibrary& library, std::uint32_t index);
    // 0 when the handler opens `path` as an archive starting at its first
    // byte, 1 when it does not, or another HRESULT.
    HRESULT TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource) const;
    // The same test on `stream`, already open on `path`, read from its start.
    HRESULT TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource,
                     SevenZip::IInStream* stream) const;

    std::wstring additionalExtension;
    std::vector<std::wstring> extensions;
    bool update = false;
    std::uint32_t signatureOffset = 0;
    std::uint32_t flags = 0;
};

class CMektoFormatInfo : public CFormatInfo {
public:
    std::uint32_t GetLibraryKind() const override { return kLibraryMekto; }
    std::wstring GetDefaultExtension() const override;

    HRESULT Load(std::uint32_t index) { return Load(CMektoLibrary::GetInstance(), index); }
    HRESULT Load(IArchiveLibrary& library, std::uint32_t index);
    // 0 when the reader opens `path`, 1 when it does not, or another HRESULT.
    HRESULT TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource) const;
    HRESULT TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource,
                     SevenZip::IInStream* stream) const;

    std::vector<std::wstring> extensions;
};

// The 7-Zip library's formats of `library` in index order, "iso" formats
// (whatever their case) last; formats whose properties do not load are left out.
std::vector<C7zFormatInfo> Build7zFormatList(IArchiveLibrary& library);

// The process-wide 7-Zip format list; built on first use and again while it is
// empty. Throws when the library does not load.
const std::vector<C7zFormatInfo>& Get7zFormatList();

// True for the library's formats that hold one unnamed stream (gzip, bzip2,
// xz, lzma, Z, zstd): their one item is named after the archive.
bool IsSingleStreamFormat(const CFormatInfo* format);

// The format of the archive at `path`, found by opening it with each format
// in turn: the built-in readers, then the 7-Zip library's handlers (ISO last),
// then the Tembra library's. The file is opened once for all of the tests.
// None when no format accepted the file (code 1) or a test stopped the search
// with an error (code that error, such as a cancelled password request).
const CFormatInfo* FindArchiveFormat(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource, HRESULT* code);

// The Tembra stage of FindArchiveFormat: S_OK with the format, S_FALSE when
// no Tembra format accepts the file, or the error that stops the search.
HRESULT FindTembraFormat(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource, const CFormatInfo** found);

// A new handler for `format` from the library that offers it.
HRESULT CreateInArchiveForFormat(const CFormatInfo* format, SevenZip::IInArchive** archive);

// The built-in formats by index, built once.
const std::map<std::uint32_t, CMektoFormatInfo>& GetMektoFormatList();

} // namespace NKestrix
