// Stand-in for the maker's Tembra engine library (tembra32.dll): it serves
// KOB archives through the engine's exports with Kestrix's own KOB reader,
// reading the archive through the input functions the host hands over and
// writing items through its output functions, and asking the host for
// passwords, item results and progress through the engine callback.
//
// Besides the engine exports it has three exports for tests: one that makes
// chosen operations fail, one that sends the host any request, and one that
// reports what was started and stopped.

#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kestrix/engine/KobArchive.h"
#include "kestrix/engine/TembraEngine.h"

using namespace NTembra;
using NKestrix::TComPtr;
using NKestrix::TUnknown;

namespace {

// Failures the tests can ask for.
enum : std::uint32_t {
    // Each failure is its own bit, so they combine: 9 makes both start-up and opening fail.
    kFailStartUp = 1,
    kFailCreateArchive = 2,
    kFailFileInfo = 4,
    kFailOpen = 8,
};

volatile LONG g_failures = 0;
volatile LONG g_started = 0;
// Counts refused start-ups too. Nothing here sets the call counters back, so a test that shares
// the loaded library should compare differences.
volatile LONG g_startCalls = 0;
volatile LONG g_shutDowns = 0;
volatile LONG g_liveArchives = 0;

constexpr std::uint32_t kFormatKzx = 3; // a format of the engine with no host class id

const GlobalFormatEntry kFormats[] = {
    {sizeof(GlobalFormatEntry), kFormatKzx, L"KZX", 0, L"*.kzx", {}},
    {sizeof(GlobalFormatEntry), kFormatKob, L"KOB", 0, L"*.kob;*.k01", {}},
};
// The count must be kept equal to the number of entries in kFormats.
const GlobalFormatTable kFormatTable = {2, kFormats};
// TEMBRA_Archive_CheckFormat returns the entry at index 1, so KOB has to stay second.
const FormatRecord kFormatRecords[] = {
    {sizeof(FormatRecord), kFormatKzx, L"KZX"},
    {sizeof(FormatRecord), kFormatKob, L"KOB"},
};

constexpr std::int64_t kUnixEpoch = 116444736000000000LL;

// Owns the text that a FileInfo only points to. The pointers are filled in when the host asks,
// after the items have reached their final place, because moving a string can change its address.
struct ItemText {
    std::wstring path;
    std::wstring comment;
    FileInfo info{};
};

// The state behind one archive handle. A set reader marks the archive as open; extraction and
// closing both test for it.
struct EngineArchive {
    CallbackRecord callbacks{};
    InputFunctions input{};
    bool inputOpen = false;
    TComPtr<NArchive::NKob::CInArchive> reader;
    std::vector<ItemText> items;
    std::wstring comment;
    std::int32_t solid = 0;

    // Password state of one extraction.
    std::wstring password;
    bool havePassword = false;
    bool lastWrong = false;

    int Send(Request& request) { return callbacks.function ? callbacks.function(callbacks.context, &request) : 0; }
    // Makes a temporary request, so whatever the host writes into the request itself is lost. Data
    // coming back travels through a pointer in word1 or word2 instead. Callers that check the
    // answer take 1 as agreement.
    int Send(std::uint32_t type, std::uint32_t value = 0, std::uintptr_t word1 = 0, std::uintptr_t word2 = 0,
             std::uint64_t total = 0, std::uint64_t completed = 0)
    {
        Request request{type, value, word1, word2, total, completed};
        return Send(request);
    }

    // The first success opens the host's input and later calls only rewind it, so a format check
    // followed by an open uses one input. A refusal, or an answer without a read function, leaves
    // inputOpen false and the next call asks again.
    bool OpenInput()
    {
        if (inputOpen)
            return Send(kRequestRewindInput) == 1;
        input = {};
        if (Send(kRequestOpenInput, 0, 0, reinterpret_cast<std::uintptr_t>(&input)) != 1 || !input.read)
            return false;
        inputOpen = true;
        return true;
    }
};

// The archive as the host's input functions give it.
class CHostInStream : public TUnknown<SevenZip::IInStream, SevenZip::IStreamGetSize> {
public:
    explicit CHostInStream(const InputFunctions& input) : input_(input) {}

    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        // Starts at zero and is handed on even after a failure, so the caller learns how much
        // arrived before the host stopped.
        std::uint32_t done = 0;
        const int ok = input_.read(input_.context, data, size, &done);
        if (processed)
            *processed = done;
        return ok == 1 ? S_OK : E_ABORT;
    }
    // Seek(-20, SeekEnd) reaches the host as distance 20 with the end as origin. Offsets from
    // other origins are passed on without a change of sign.
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override
    {
        // The host takes a distance back from the end as a positive number.
        const std::uint64_t distance = origin == SevenZip::SeekEnd ? std::uint64_t(-offset) : std::uint64_t(offset);
        return input_.seek(input_.context, distance, origin, position) == 1 ? S_OK : E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* size) override
    {
        return input_.size(input_.context, size) == 1 ? S_OK : E_ABORT;
    }

private:
    InputFunctions input_;
};

class CHostOutStream : public TUnknown<SevenZip::ISequentialOutStream> {
public:
    explicit CHostOutStream(const OutputFunctions& output) : output_(output) {}

    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        std::uint32_t done = 0;
        const int ok = output_.write(output_.context, data, size, &done);
        if (processed)
            *processed = done;
        return ok == 1 ? S_OK : E_ABORT;
    }

private:
    OutputFunctions output_;
};

// Any result without a case of its own is reported as a data error.
std::uintptr_t ItemCodeOf(std::int32_t result)
{
    switch (result) {
    case SevenZip::kResultOk:
        return kItemOk;
    case SevenZip::kResultWrongPassword:
        return kItemWrongPassword;
    case SevenZip::kResultCrcError:
        return kItemCrcError;
    case SevenZip::kResultUnsupportedMethod:
        return kItemUnsupportedMethod;
    default:
        return kItemDataError;
    }
}

// The reader's extraction turned into engine requests.
class CEngineExtractCallback
    : public TUnknown<SevenZip::IArchiveExtractCallback, SevenZip::ICryptoGetTextPassword> {
public:
    // Keeps a reference, so the archive must outlive the callback.
    explicit CEngineExtractCallback(EngineArchive& archive) : archive_(archive) {}

    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override
    {
        // Kept because SetCompleted gets only the finished amount, while the host's progress
        // request carries both numbers.
        total_ = total;
        return archive_.Send(kRequestProgress, 0, kProgressStart, 0, total, 0) == 1 ? S_OK : E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* value) override
    {
        const std::uint64_t completed = value ? *value : 0;
        return archive_.Send(kRequestProgress, 0, kProgressData, 0, total_, completed) == 1 ? S_OK : E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** stream,
                                        std::int32_t) override
    {
        *stream = nullptr;
        // The index has to go first, since the request to open an output does not say which item
        // it is for.
        if (archive_.Send(kRequestItemIndex, index) != 1)
            return E_ABORT;
        OutputFunctions output{};
        // The host fills in the table through word1. Agreement without a write function is treated
        // as a refusal.
        if (archive_.Send(kRequestOpenOutput, 0, reinterpret_cast<std::uintptr_t>(&output)) != 1 || !output.write)
            return E_ABORT;
        auto out = NKestrix::MakeObject<CHostOutStream>(output);
        *stream = out.Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t result) override
    {
        // The output is closed before the result is sent, so the host no longer has it open when
        // it handles the outcome.
        if (archive_.Send(kRequestCloseOutput) != 1)
            return E_ABORT;
        // Set again by each finished item, so a later item with another result takes the mark
        // away.
        archive_.lastWrong = result == SevenZip::kResultWrongPassword;
        return archive_.Send(kRequestItemResult, 0, 0, ItemCodeOf(result)) == 1 ? S_OK : E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        *password = nullptr;
        // The host is asked at the first need and again after an item ended with a wrong password;
        // otherwise the stored text is reused. The first request carries 0 in word1. If that item
        // then fails for its password, the next request carries 1, which tells the host that its
        // last answer did not work.
        if (!archive_.havePassword || archive_.lastWrong) {
            const wchar_t* text = nullptr;
            const std::uintptr_t again = archive_.havePassword ? 1 : 0;
            if (archive_.Send(kRequestPassword, 0, again, reinterpret_cast<std::uintptr_t>(&text)) != 1)
                return E_ABORT;
            // Copied at once, so the host's text need not outlive the request. A null text counts
            // as an empty password.
            archive_.password = text ? text : L"";
            archive_.havePassword = true;
            archive_.lastWrong = false;
        }
        *password = ::SysAllocString(archive_.password.c_str());
        return *password ? S_OK : E_OUTOFMEMORY;
    }

private:
    EngineArchive& archive_;
    std::uint64_t total_ = 0;
};

EngineArchive* ArchiveOf(Handle handle) { return static_cast<EngineArchive*>(handle); }

// A failed call or a value that is not a string gives empty text. With `archive` set, the index is
// ignored.
std::wstring TextProperty(SevenZip::IInArchive* reader, std::uint32_t index, PROPID id, bool archive = false)
{
    PROPVARIANT value;
    ::PropVariantInit(&value);
    const HRESULT result = archive ? reader->GetArchiveProperty(id, &value) : reader->GetProperty(index, id, &value);
    std::wstring text;
    if (SUCCEEDED(result) && value.vt == VT_BSTR && value.bstrVal)
        text.assign(value.bstrVal, ::SysStringLen(value.bstrVal));
    ::PropVariantClear(&value);
    return text;
}

// The value is returned without being cleared by the callers, so this suits only types that own no
// memory, such as numbers, flags and times. Strings go through TextProperty, which clears them.
PROPVARIANT Property(SevenZip::IInArchive* reader, std::uint32_t index, PROPID id)
{
    PROPVARIANT value;
    ::PropVariantInit(&value);
    // Emptied again after a failure, so the type checks of the callers fail and they use their
    // defaults.
    if (FAILED(reader->GetProperty(index, id, &value)))
        ::PropVariantInit(&value);
    return value;
}

} // namespace

#define TEMBRA_EXPORT extern "C" __declspec(dllexport)

// The record's size must match exactly. Starts do not nest: after two of them, one TEMBRA_ShutDown
// ends the started state.
TEMBRA_EXPORT int __cdecl TEMBRA_StartUp(StartRecord* record)
{
    ::InterlockedIncrement(&g_startCalls);
    if ((g_failures & kFailStartUp) || !record || record->size != sizeof(StartRecord))
        return 0;
    ::InterlockedExchange(&g_started, 1);
    return 1;
}

TEMBRA_EXPORT void __cdecl TEMBRA_ShutDown()
{
    ::InterlockedIncrement(&g_shutDowns);
    ::InterlockedExchange(&g_started, 0);
}

// Works only between start-up and shutdown and needs a callback function. The callback record is
// copied, so the host may drop its own. The handle must go back through TEMBRA_DeleteArchive, or
// it stays in the count of live archives.
TEMBRA_EXPORT Handle __cdecl TEMBRA_CreateArchive(CallbackRecord* callbacks)
{
    if (!g_started || (g_failures & kFailCreateArchive) || !callbacks || !callbacks->function)
        return nullptr;
    auto* archive = new (std::nothrow) EngineArchive();
    if (!archive)
        return nullptr;
    archive->callbacks = *callbacks;
    ::InterlockedIncrement(&g_liveArchives);
    return archive;
}

// A null handle is ignored and does not lower the count.
TEMBRA_EXPORT void __cdecl TEMBRA_DeleteArchive(Handle handle)
{
    if (!handle)
        return;
    delete ArchiveOf(handle);
    ::InterlockedDecrement(&g_liveArchives);
}

// Null until start-up has succeeded, and again after shutdown; the lookup by format number below
// works at any time.
TEMBRA_EXPORT const GlobalFormatTable* __cdecl TEMBRA_GetGlobalFormatInfo()
{
    return g_started ? &kFormatTable : nullptr;
}

TEMBRA_EXPORT const FormatRecord* __cdecl TEMBRA_GetFormatFromFormat(std::uint32_t format)
{
    for (const auto& record : kFormatRecords) {
        if (record.format == format)
            return &record;
    }
    return nullptr;
}

TEMBRA_EXPORT const FormatRecord* __cdecl TEMBRA_Archive_CheckFormat(Handle handle, std::uint32_t)
{
    EngineArchive* archive = ArchiveOf(handle);
    if (!archive || !archive->OpenInput())
        return nullptr;
    archive->Send(kRequestProgress, 0, kProgressCheckStep);
    // Uses a reader of its own, so the check leaves the items and reader of the handle untouched.
    auto reader = NKestrix::MakeObject<NArchive::NKob::CInArchive>();
    auto stream = NKestrix::MakeObject<CHostInStream>(archive->input);
    const bool kob = reader->Open(stream.Get(), nullptr, nullptr) == S_OK;
    // Sent whether or not the open succeeded, as the reader has moved the host's position.
    archive->Send(kRequestRewindInput);
    return kob ? &kFormatRecords[1] : nullptr;
}

// Items, comment and reader are replaced only after the new reader has opened, so a failed open
// leaves the earlier ones in place.
TEMBRA_EXPORT int __cdecl TEMBRA_Archive_Open(Handle handle, std::uint32_t)
{
    EngineArchive* archive = ArchiveOf(handle);
    if (!archive || (g_failures & kFailOpen) || !archive->OpenInput())
        return 0;
    archive->Send(kRequestProgress, 0, kProgressOpenStep);
    auto reader = NKestrix::MakeObject<NArchive::NKob::CInArchive>();
    auto stream = NKestrix::MakeObject<CHostInStream>(archive->input);
    if (reader->Open(stream.Get(), nullptr, nullptr) != S_OK)
        return 0;
    std::uint32_t count = 0;
    reader->GetNumberOfItems(&count);
    std::vector<ItemText> items(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ItemText& item = items[i];
        item.path = TextProperty(reader.Get(), i, SevenZip::kpidPath);
        item.comment = TextProperty(reader.Get(), i, SevenZip::kpidComment);
        PROPVARIANT value = Property(reader.Get(), i, SevenZip::kpidSize);
        // A property that is missing or of another type counts as zero, here and for the fields
        // below.
        item.info.size = value.vt == VT_UI8 ? value.uhVal.QuadPart : 0;
        value = Property(reader.Get(), i, SevenZip::kpidPackSize);
        item.info.packedSize = value.vt == VT_UI8 ? value.uhVal.QuadPart : 0;
        value = Property(reader.Get(), i, SevenZip::kpidAttrib);
        item.info.attributes = value.vt == VT_UI4 ? value.ulVal : 0;
        value = Property(reader.Get(), i, SevenZip::kpidEncrypted);
        item.info.encrypted = value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE ? 1 : 0;
        value = Property(reader.Get(), i, SevenZip::kpidMTime);
        if (value.vt == VT_FILETIME) {
            const std::int64_t ticks =
                std::int64_t(std::uint64_t(value.filetime.dwHighDateTime) << 32 | value.filetime.dwLowDateTime);
            std::int64_t seconds = (ticks - kUnixEpoch) / 10000000;
            // Integer division rounds towards zero, but times before the epoch must round down.
            // Half a second before it is -5000000 ticks: the quotient is 0, the remainder is
            // negative, and the result becomes -1.
            if ((ticks - kUnixEpoch) % 10000000 < 0)
                --seconds;
            item.info.modificationTime = std::int32_t(seconds);
        }
    }
    archive->comment = TextProperty(reader.Get(), 0, SevenZip::kpidComment, true);
    PROPVARIANT solid;
    ::PropVariantInit(&solid);
    archive->solid = SUCCEEDED(reader->GetArchiveProperty(SevenZip::kpidSolid, &solid)) && solid.vt == VT_BOOL &&
                     solid.boolVal != VARIANT_FALSE;
    archive->items = std::move(items);
    archive->reader = reader;
    return 1;
}

TEMBRA_EXPORT void __cdecl TEMBRA_Archive_GetArchiveInfo(Handle handle, ArchiveInfo* info)
{
    EngineArchive* archive = ArchiveOf(handle);
    if (!archive || !info)
        return;
    *info = {};
    info->solid = archive->solid;
    // Points into the archive, so it holds only until the handle is opened again or deleted.
    info->comment = archive->comment.c_str();
}

TEMBRA_EXPORT std::uint32_t __cdecl TEMBRA_Archive_GetFileCount(Handle handle)
{
    EngineArchive* archive = ArchiveOf(handle);
    return archive ? std::uint32_t(archive->items.size()) : 0;
}

TEMBRA_EXPORT int __cdecl TEMBRA_Archive_GetFileInfo(Handle handle, std::uint32_t index, FileInfo* info)
{
    EngineArchive* archive = ArchiveOf(handle);
    if (!archive || !info || index >= archive->items.size() || (g_failures & kFailFileInfo))
        return 0;
    ItemText& item = archive->items[index];
    *info = item.info;
    // Both texts belong to the stored item. They stay valid until the archive is closed, opened
    // again or deleted, so a host that needs them longer must copy them.
    info->path = item.path.c_str();
    info->comment = item.comment.c_str();
    return 1;
}

namespace {

void RunExtraction(EngineArchive* archive, const std::uint32_t* indices, std::uint32_t count)
{
    if (!archive || !archive->reader)
        return;
    // Password state is cleared for each run, so a new extraction asks the host again even if the
    // last one found the right password.
    archive->havePassword = false;
    archive->lastWrong = false;
    archive->password.clear();
    auto callback = NKestrix::MakeObject<CEngineExtractCallback>(*archive);
    // The return value is dropped, since the exports return nothing; the host follows the outcome
    // through the requests it receives.
    archive->reader->Extract(indices, count, 0, callback.Get());
    archive->password.clear();
}

} // namespace

TEMBRA_EXPORT void __cdecl TEMBRA_Archive_Extract(Handle handle, const std::uint32_t* indices, std::uint32_t count,
                                                  std::uint32_t)
{
    // An empty list must stop here, because null with a count of 0 is how
    // TEMBRA_Archive_ExtractAll asks for the whole archive.
    if (indices && count)
        RunExtraction(ArchiveOf(handle), indices, count);
}

TEMBRA_EXPORT void __cdecl TEMBRA_Archive_ExtractAll(Handle handle, std::uint32_t)
{
    RunExtraction(ArchiveOf(handle), nullptr, 0);
}

// Returns 1 only if an archive was open, so a second call gives 0. The handle itself stays valid
// and can be opened again.
TEMBRA_EXPORT int __cdecl TEMBRA_Archive_Close(Handle handle)
{
    EngineArchive* archive = ArchiveOf(handle);
    if (!archive)
        return 0;
    const bool wasOpen = bool(archive->reader);
    if (archive->reader)
        archive->reader->Close();
    archive->reader.Reset();
    archive->items.clear();
    // Makes the next open ask the host for a new input instead of rewinding the old one.
    archive->inputOpen = false;
    return wasOpen ? 1 : 0;
}

// ---- For tests ----

struct StandInCounters {
    // Filled by position in TEMBRA_StandIn_GetCounters, so the order of the fields there and here
    // must agree.
    std::uint32_t startCalls;
    std::uint32_t shutDowns;
    std::uint32_t liveArchives;
    std::uint32_t started;
};

// Replaces the whole set of failures; 0 turns them all off.
TEMBRA_EXPORT void __cdecl TEMBRA_StandIn_SetFailures(std::uint32_t failures)
{
    ::InterlockedExchange(&g_failures, LONG(failures));
}

TEMBRA_EXPORT int __cdecl TEMBRA_StandIn_SendRequest(Handle handle, Request* request)
{
    EngineArchive* archive = ArchiveOf(handle);
    // The caller's own request is passed on, so anything the host writes into it is visible to the
    // test. A null handle or request gives 0 without reaching the host.
    return archive && request ? archive->Send(*request) : 0;
}

TEMBRA_EXPORT void __cdecl TEMBRA_StandIn_GetCounters(StandInCounters* counters)
{
    if (counters)
        *counters = {std::uint32_t(g_startCalls), std::uint32_t(g_shutDowns), std::uint32_t(g_liveArchives),
                     std::uint32_t(g_started)};
}
