/*
 * Answers the 7-Zip library's questions while it writes an archive from a list of entries: whether
 * an item is new, which properties it has and where its bytes come from. Requests for streams
 * drive the item events: GetStream ends the item handed over before, begins the new one and opens
 * its source. currentItem_ links one request to the next; no method here reports the last item's
 * end, but GetCurrentItem tells which item it is. SetTotal has to come before SetCompleted, which
 * reuses the stored total. Entry records are read under entriesLock_.
 */
#include "engine/ArchiveUpdateCallback7z.h"

#include "common/InStream7z.h"

#include <new>

namespace srnd {

using Common::Helper::FileInfo;

namespace {

// Holds the section until the scope ends, so the early returns in GetProperty and GetStream
// release it too. A copy would leave the section a second time, hence the deleted copy operations.
class EntriesLock {
public:
    explicit EntriesLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~EntriesLock() { LeaveCriticalSection(&section_); }
    EntriesLock(const EntriesLock&) = delete;
    EntriesLock& operator=(const EntriesLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600ll;
// A FILETIME counts in steps of 100 nanoseconds.
constexpr std::int64_t kTicksPerSecond = 10000000ll;

}  // namespace

ArchiveUpdateCallback7z::ArchiveUpdateCallback7z(const Common::Helper::FileInfoList& entries, EventCallback* events)
    : events_(events), entries_(entries)
{
    InitializeCriticalSection(&entriesLock_);
}

ArchiveUpdateCallback7z::~ArchiveUpdateCallback7z()
{
    DeleteCriticalSection(&entriesLock_);
}

ArchiveUpdateCallback7z* ArchiveUpdateCallback7z::Create(const Common::Helper::FileInfoList& entries,
                                                         EventCallback* events)
{
    return new (std::nothrow) ArchiveUpdateCallback7z(entries, events);
}

std::uint32_t ArchiveUpdateCallback7z::EntryKind(const FileInfo& entry)
{
    return (entry.GetMarks() & 0x1) ? 3u : 5u;
}

std::uint32_t ArchiveUpdateCallback7z::WindowsAttributes(std::uint32_t attributes)
{
    // The left column is the entry's own numbering, which differs from the Windows one: 0x11
    // (folder, hidden) becomes 0x10 | 0x2 = 0x12. Bits without a row, such as 0x200, are dropped.
    static constexpr std::uint32_t kMap[][2] = {
        {0x1, FILE_ATTRIBUTE_DIRECTORY},       {0x2, FILE_ATTRIBUTE_ARCHIVE},
        {0x4, FILE_ATTRIBUTE_COMPRESSED},      {0x8, FILE_ATTRIBUTE_ENCRYPTED},
        {0x10, FILE_ATTRIBUTE_HIDDEN},         {0x20, FILE_ATTRIBUTE_NORMAL},
        {0x40, FILE_ATTRIBUTE_OFFLINE},        {0x80, FILE_ATTRIBUTE_READONLY},
        {0x100, FILE_ATTRIBUTE_REPARSE_POINT}, {0x400, FILE_ATTRIBUTE_SYSTEM},
        {0x800, FILE_ATTRIBUTE_TEMPORARY},     {0x1000, 0x10000u /* virtual */},
    };
    std::uint32_t windows = 0;
    for (const auto& bit : kMap) {
        if (attributes & bit[0])
            windows |= bit[1];
    }
    return windows;
}

FILETIME ArchiveUpdateCallback7z::FileTimeOf(std::int64_t seconds)
{
    // Before 1601 there is no FILETIME; such a time becomes the earliest one.
    std::int64_t since1601 = seconds + kEpochDifference;
    if (since1601 < 0)
        since1601 = 0;
    // For 0 seconds this gives 116444736000000000 ticks, split below into high 0x019DB1DE and low
    // 0xD53E8000.
    const std::uint64_t ticks = static_cast<std::uint64_t>(since1601) * static_cast<std::uint64_t>(kTicksPerSecond);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::QueryInterface(REFIID interfaceId, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Both bases contain an IUnknown. COM compares objects by that pointer, so a query for it must
    // give the same base each time.
    if (interfaceId == IID_IUnknown || interfaceId == SevenZip::IID_ICryptoGetTextPassword2)
        *object = static_cast<SevenZip::ICryptoGetTextPassword2*>(this);
    else if (interfaceId == SevenZip::IID_IArchiveUpdateCallback)
        *object = static_cast<SevenZip::IArchiveUpdateCallback*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ArchiveUpdateCallback7z::AddRef()
{
    return ULONG(InterlockedIncrement(&referenceCount_));
}

ULONG STDMETHODCALLTYPE ArchiveUpdateCallback7z::Release()
{
    // The count is kept in a local because no member may be read after the object has deleted
    // itself.
    const LONG remaining = InterlockedDecrement(&referenceCount_);
    if (remaining == 0)
        delete this;
    return ULONG(remaining);
}

HRESULT ArchiveUpdateCallback7z::Report(ResultWord answer) const
{
    // Only a stop becomes E_ABORT, so the library's caller can tell a cancelled job from a failed
    // one.
    if (IsSuccess(answer))
        return S_OK;
    return answer == Result::Stopped ? E_ABORT : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::SetTotal(std::uint64_t total)
{
    total_ = total;
    // With no current item, the first GetStream has no predecessor to end.
    InterlockedExchange(&currentItem_, -1);
    return events_ ? Report(events_->OnProgress(3, 0, total)) : S_OK;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::SetCompleted(const std::uint64_t* completeValue)
{
    if (!completeValue)
        return E_INVALIDARG;
    return events_ ? Report(events_->OnProgress(3, *completeValue, total_)) : S_OK;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::GetUpdateItemInfo(std::uint32_t, std::int32_t* newData,
                                                                     std::int32_t* newProperties,
                                                                     std::uint32_t* indexInArchive)
{
    if (newData)
        *newData = 1;
    if (newProperties)
        *newProperties = 1;
    // This index means that the item has no counterpart in an existing archive, so the library
    // asks for all its data and properties.
    if (indexInArchive)
        *indexInArchive = 0xFFFFFFFFu;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::GetProperty(std::uint32_t index, PROPID propID,
                                                               PROPVARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    EntriesLock lock(entriesLock_);
    if (!ValidIndex(index))
        return E_INVALIDARG;
    // Leaves the value as VT_EMPTY. A property this method does not know, or a time that is unset,
    // goes back that way together with S_OK.
    PropVariantClear(value);
    const FileInfo entry = entries_.GetAt(index);
    switch (propID) {
    case SevenZip::kpidPath: {
        const wchar_t* path = entry.GetPath();
        // The type is set only after the allocation succeeded; on failure the value still counts
        // as empty and clearing it frees nothing. The caller owns the string.
        value->bstrVal = SysAllocString(path ? path : L"");
        if (!value->bstrVal)
            return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        break;
    }
    case SevenZip::kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = (entry.GetAttributes() & 0x1) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case SevenZip::kpidSize:
        value->vt = VT_UI8;
        value->uhVal.QuadPart = static_cast<ULONGLONG>(entry.GetOriginalSize());
        break;
    case SevenZip::kpidAttrib:
        value->vt = VT_UI4;
        value->ulVal = WindowsAttributes(entry.GetAttributes());
        break;
    case SevenZip::kpidCTime:
    case SevenZip::kpidATime:
    // A write time of 0 is still handed over and reads as 1970-01-01; only the other two times can
    // stay empty.
    case SevenZip::kpidMTime: {
        const std::int64_t seconds = propID == SevenZip::kpidCTime   ? entry.GetCreationTime()
                                     : propID == SevenZip::kpidATime ? entry.GetAccessTime()
                                                                     : entry.GetWriteTime();
        // An unset creation or access time stays unset rather than becoming 1970.
        if (seconds == 0 && propID != SevenZip::kpidMTime)
            break;
        value->vt = VT_FILETIME;
        value->filetime = FileTimeOf(seconds);
        break;
    }
    default:
        break;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::GetStream(std::uint32_t index,
                                                             SevenZip::ISequentialInStream** inStream)
{
    if (!inStream)
        return E_FAIL;
    *inStream = nullptr;
    const Common::DeviceCallbackTable* table = nullptr;
    std::uint32_t item = 0;
    std::uint32_t kind = 0;
    {
        EntriesLock lock(entriesLock_);
        if (!ValidIndex(index))
            return E_FAIL;
        const FileInfo entry = entries_.GetAt(index);
        if (entry.GetAttributes() & 0x1)
            return E_FAIL;
        // Table, item and kind are copied out under the lock, so that the source can be opened
        // below without holding up other threads that want entry records.
        table = reinterpret_cast<const Common::DeviceCallbackTable*>(entry.GetDeviceTable());
        item = entry.GetSourceItem();
        kind = EntryKind(entry);
        const LONG current = currentItem_;
        // The library's request for another stream is taken as the end of the previous item, which
        // is therefore reported as a success here and not in SetOperationResult.
        if (current >= 0 && events_) {
            const FileInfo previous = entries_.GetAt(static_cast<std::uint32_t>(current));
            events_->OnItemEnd(static_cast<std::uint32_t>(current), EntryKind(previous), Result::Success);
        }
    }
    if (events_ && !IsSuccess(events_->OnItemBegin(index, kind)))
        return E_FAIL;
    InterlockedExchange(&currentItem_, static_cast<LONG>(index));
    SevenZip::IInStream* stream = nullptr;
    const ResultWord opened = Common::InStream7z::Open(table, item, &stream);
    // A successful open that yields no stream counts as a failure too, since the library would
    // otherwise get a null stream with S_OK.
    if (!IsSuccess(opened) || !stream) {
        if (events_)
            events_->OnItemEnd(index, kind, IsSuccess(opened) ? ResultWord(0) : opened);
        return E_INVALIDARG;
    }
    *inStream = stream;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::SetOperationResult(std::int32_t)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ArchiveUpdateCallback7z::CryptoGetTextPassword2(std::int32_t* passwordIsDefined,
                                                                          BSTR* password)
{
    if (!passwordIsDefined || !password)
        return E_INVALIDARG;
    *passwordIsDefined = 0;
    *password = nullptr;
    // The flag is raised only once the string exists, so a failed allocation never announces a
    // password. The caller frees the string.
    if (!password_.empty()) {
        *password = SysAllocString(password_.c_str());
        if (!*password)
            return E_OUTOFMEMORY;
        *passwordIsDefined = 1;
    }
    return S_OK;
}

}  // namespace srnd
