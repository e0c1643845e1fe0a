// The records and functions through which Kestrix talks to the Tembra engine
// library (tembra32.dll). Layouts are those of the 32-bit library, pinned
// below; in a 64-bit build every pointer-sized word widens with the pointer.
// Every function uses the C calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NTembra {

// The one engine format Kestrix uses.
inline constexpr std::uint32_t kFormatKob = 12;

// Request types of the engine callback.
enum RequestType : std::uint32_t {
    kRequestOpenInput = 0,   // word2: address of an InputFunctions record to fill
    kRequestOpenOutput = 1,  // word1: address of an OutputFunctions record to fill
    kRequestRewindInput = 2,
    kRequestCloseOutput = 3,
    kRequestPassword = 4,    // word1: 0 first request, else asked again after a wrong one;
                             // word2: address of a `const wchar_t*` to fill
    kRequestItemIndex = 9,   // value: the item about to be extracted
    kRequestItemResult = 10, // word2: an item result code below
    kRequestProgress = 11,   // word1: a progress kind; total, completed
};

// Item result codes of kRequestItemResult.
inline constexpr std::uintptr_t kItemOk = 0;
inline constexpr std::uintptr_t kItemWrongPassword = 0x2000100;
inline constexpr std::uintptr_t kItemCrcError = 0x2000200;
inline constexpr std::uintptr_t kItemDataError = 0x2000300;
inline constexpr std::uintptr_t kItemUnsupportedMethod = 0x2000400;

// Progress kinds of kRequestProgress.
enum ProgressKind : std::uint32_t {
    kProgressStart = 0,     // total and completed
    kProgressOpenStep = 1,  // nothing to report
    kProgressCheckStep = 2, // nothing to report
    kProgressRestart = 3,   // total and completed
    kProgressData = 4,      // completed (every kind above 3)
};

struct StartRecord {
    std::uint32_t size; // sizeof(StartRecord)
    std::uint32_t reserved[2];
};

struct Request {
    std::uint32_t type;
    std::uint32_t value;
    std::uintptr_t word1;
    std::uintptr_t word2;
    std::uint64_t total;
    std::uint64_t completed;
};

// Answers 1 to go on, 0 to stop.
using EngineCallbackFunction = int(__cdecl*)(void* context, Request* request);

struct CallbackRecord {
    EngineCallbackFunction function;
    void* context;
};

struct GlobalFormatEntry {
    std::uint32_t size;
    std::uint32_t format;
    const wchar_t* name;
    std::uintptr_t reserved1;
    const wchar_t* extensions; // "*.kob;*.k01", separated by ";"
    std::uintptr_t reserved2[9];
};

struct GlobalFormatTable {
    std::uint32_t count;
    const GlobalFormatEntry* entries;
};

struct FormatRecord {
    std::uint32_t size;
    std::uint32_t format;
    const wchar_t* name;
};

struct ArchiveInfo {
    std::int32_t solid;
    std::uint32_t reserved[3];
    const wchar_t* comment;
};

struct FileInfo {
    const wchar_t* path;
    const wchar_t* comment;
    std::uintptr_t reserved1;
    std::uint32_t encrypted;
    std::uint32_t reserved2;
    std::uint64_t packedSize;
    std::uint64_t size;
    std::uint32_t attributes;
    std::uint32_t reserved3;
    std::int32_t modificationTime; // seconds since 1970-01-01 UTC
    std::uint32_t reserved4;
};

// Functions the adapter hands the engine; each takes the context first and
// answers 1 to go on, 0 to stop.
using ReadFunction = int(__cdecl*)(void* context, void* buffer, std::uint32_t size, std::uint32_t* processed);
// Origin 2 (end) takes the distance back from the end as a positive number.
using SeekFunction = int(__cdecl*)(void* context, std::uint64_t offset, std::uint32_t origin, std::uint64_t* position);
using SizeFunction = int(__cdecl*)(void* context, std::uint64_t* size);
using OkFunction = int(__cdecl*)(void* context);
using WriteFunction = int(__cdecl*)(void* context, const void* buffer, std::uint32_t size, std::uint32_t* written);

struct InputFunctions {
    ReadFunction read;
    SeekFunction seek;
    SizeFunction size;
    OkFunction close;
    void* context;
};

struct OutputFunctions {
    WriteFunction write;
    OkFunction flush;
    OkFunction close;
    void* context;
};

using Handle = void*;

// The exports, by name.
using StartUpFunction = int(__cdecl*)(StartRecord* record);
using ShutDownFunction = void(__cdecl*)();
using CreateArchiveFunction = Handle(__cdecl*)(CallbackRecord* callbacks);
using DeleteArchiveFunction = void(__cdecl*)(Handle archive);
using GetGlobalFormatInfoFunction = const GlobalFormatTable*(__cdecl*)();
using GetFormatFromFormatFunction = const FormatRecord*(__cdecl*)(std::uint32_t format);
using CheckFormatFunction = const FormatRecord*(__cdecl*)(Handle archive, std::uint32_t flags);
using OpenFunction = int(__cdecl*)(Handle archive, std::uint32_t flags);
using GetArchiveInfoFunction = void(__cdecl*)(Handle archive, ArchiveInfo* info);
using GetFileCountFunction = std::uint32_t(__cdecl*)(Handle archive);
using GetFileInfoFunction = int(__cdecl*)(Handle archive, std::uint32_t index, FileInfo* info);
using ExtractFunction = void(__cdecl*)(Handle archive, const std::uint32_t* indices, std::uint32_t count,
                                       std::uint32_t flags);
using ExtractAllFunction = void(__cdecl*)(Handle archive, std::uint32_t flags);
using CloseFunction = int(__cdecl*)(Handle archive);

#if !defined(_WIN64)
static_assert(sizeof(StartRecord) == 12);
static_assert(sizeof(CallbackRecord) == 8);
static_assert(offsetof(Request, word1) == 8 && offsetof(Request, word2) == 12);
static_assert(offsetof(Request, total) == 16 && offsetof(Request, completed) == 24);
static_assert(sizeof(GlobalFormatEntry) == 56);
static_assert(offsetof(GlobalFormatEntry, format) == 4 && offsetof(GlobalFormatEntry, name) == 8 &&
              offsetof(GlobalFormatEntry, extensions) == 16);
static_assert(offsetof(GlobalFormatTable, entries) == 4);
static_assert(offsetof(FormatRecord, format) == 4);
static_assert(sizeof(ArchiveInfo) == 20 && offsetof(ArchiveInfo, comment) == 16);
static_assert(sizeof(FileInfo) == 56);
static_assert(offsetof(FileInfo, comment) == 4 && offsetof(FileInfo, encrypted) == 12);
static_assert(offsetof(FileInfo, packedSize) == 24 && offsetof(FileInfo, size) == 32);
static_assert(offsetof(FileInfo, attributes) == 40 && offsetof(FileInfo, modificationTime) == 48);
static_assert(sizeof(InputFunctions) == 20 && sizeof(OutputFunctions) == 16);
#endif

} // namespace NTembra
