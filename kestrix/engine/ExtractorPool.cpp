/*
 * Extracts one archive on several threads. Extract opens the archive, or takes the handler the
 * caller already opened, lets the front-end refuse it, and has PartitionItems spread the item
 * indices over groups. Each group travels in a ThreadRecord to ExtractGroup, on a thread of its
 * own or, if none can be started, on the calling thread. The groups answer through one Flags
 * object on Extract's stack, so every thread must be joined before the flags are read and before
 * Extract returns.
 */
#include "kestrix/engine/ExtractorPool.h"

#include <process.h>
#include <propidl.h>

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "kestrix/engine/ExtractCallback.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"

namespace NKestrix {

namespace {

// Handlers look for an archive start within the first 8 MiB.
constexpr std::uint64_t kMaxStartPosition = 0x800000;
// PartitionItems takes this answer of GetItemSizeProperty as "size unknown"; any other failure
// ends the partitioning.
constexpr HRESULT kWrongType = HRESULT(0x8007000D);

// A binary min-heap of (total, group) pairs ordered by total alone.
class CGroupHeap {
public:
    struct Entry {
        std::uint64_t total;
        std::uint32_t group;
    };

    explicit CGroupHeap(std::size_t capacity) { entries_.reserve(capacity); }

    void Push(Entry entry)
    {
        entries_.push_back(entry);
        SiftUp(entries_.size() - 1);
    }

    // Needs a non-empty heap. The root's place is filled by moving the smaller child up level by
    // level, and the former last entry goes into the gap left at the bottom: totals 10, 20, 15, 40
    // become 15, 20, 40.
    Entry PopSmallest()
    {
        const Entry smallest = entries_.front();
        const Entry last = entries_.back();
        entries_.pop_back();
        const std::size_t m = entries_.size();
        if (m == 0)
            return smallest;
        std::size_t hole = 0;
        for (;;) {
            const std::size_t left = 2 * hole + 1;
            const std::size_t right = left + 1;
            if (right < m) {
                // The smaller child moves up; on equal totals the right one.
                const std::size_t child = entries_[left].total < entries_[right].total ? left : right;
                entries_[hole] = entries_[child];
                hole = child;
                continue;
            }
            if (left < m) {
                entries_[hole] = entries_[left];
                hole = left;
            }
            break;
        }
        entries_[hole] = last;
        // The last entry may come from another branch and be smaller than its new parent. With
        // totals 1, 5, 6, 20, 21, 7 the gap ends below 20, and 7 has to rise above it to give 5,
        // 7, 6, 20, 21.
        SiftUp(hole);
        return smallest;
    }

private:
    void SiftUp(std::size_t position)
    {
        const Entry entry = entries_[position];
        while (position > 0) {
            const std::size_t parent = (position - 1) / 2;
            if (!(entries_[parent].total > entry.total))
                break;
            entries_[position] = entries_[parent];
            position = parent;
        }
        entries_[position] = entry;
    }

    std::vector<Entry> entries_;
};

} // namespace

// Shared with the workers; only ever set to true by them and read after all
// were joined.
struct CArchiveExtractorPool::Flags {
    std::atomic<bool> anySucceeded{false};
    std::atomic<bool> anyFailed{false};
    std::atomic<bool> cancelled{false};
    // Damage of the archive a group's handler reported.
    std::atomic<HRESULT> damage{S_OK};
};

// One group's work order, owned by whoever runs the group. The raw pointers refer to objects that
// outlive it only because Extract waits for all its threads.
struct CArchiveExtractorPool::ThreadRecord {
    std::shared_ptr<const ItemIndexList> indices;
    const CArchiveExtractRequest* request;
    TComPtr<IFileArray> itemList;
    TComPtr<SevenZip::IInArchive> openedArchive; // the pool's own handler, for a sole group
    CArchiveExtractorPool* pool;
    Flags* flags;
};

CArchiveExtractorPool::CArchiveExtractorPool(std::uint32_t threadCount, const CExtractCallbackSet& callbacks)
    : threadCount_(threadCount ? threadCount : 1), callbacks_(callbacks)
{
}

HRESULT CArchiveExtractorPool::PartitionItems(SevenZip::IInArchive* handler, const CArchiveExtractRequest& request,
                                              std::uint32_t threadCount, std::vector<ItemIndexList>& groups,
                                              std::uint32_t* count)
{
    // On failure the groups may hold a partial share, while the count stays 0.
    groups.clear();
    if (count)
        *count = 0;
    if (!handler)
        return E_INVALIDARG;
    if (threadCount == 0)
        threadCount = 1;

    std::uint32_t itemCount = 0;
    if (request.indices) {
        itemCount = std::uint32_t(request.indices->size());
    } else {
        const HRESULT result = handler->GetNumberOfItems(&itemCount);
        if (FAILED(result))
            return result;
    }

    CGroupHeap heap(threadCount);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        const std::uint32_t index = request.indices ? (*request.indices)[i] : i;
        CGroupHeap::Entry entry;
        if (groups.size() < threadCount) {
            entry = {0, std::uint32_t(groups.size())};
            groups.emplace_back();
            groups.back().reserve(itemCount / threadCount + 1);
        } else {
            // Every group has its entry in the heap by now, so the pop cannot meet an empty one.
            // With two groups and sizes 100, 30, 50, 40, the third item goes to group 1 (30, then
            // 80) and so does the fourth (80, then 120); a fifth would go to group 0.
            entry = heap.PopSmallest();
        }
        groups[entry.group].push_back(index);

        std::uint64_t size = 0;
        const HRESULT result = GetItemSizeProperty(handler, index, &size);
        if (result == kWrongType)
            size = 1;
        else if (FAILED(result))
            return result;
        entry.total += size;
        // The entry goes back with its new total; a group whose entry stayed out would get no
        // further items.
        heap.Push(entry);
    }
    if (count)
        *count = itemCount;
    return S_OK;
}

HRESULT CArchiveExtractorPool::Extract(const CArchiveExtractRequest& request)
{
    state = kStateRunning;
    // Stored before any worker starts, since ExtractGroup reads the format from the pool.
    format = request.format;

    std::int32_t failedState = -1; // a state the front-end's check chose
    HRESULT openDamage = S_OK;
    std::vector<ItemIndexList> groups;
    TComPtr<IFileArray> itemList;
    TComPtr<SevenZip::IInArchive> handOver;
    HRESULT result = S_OK;
    try {
        TComPtr<SevenZip::IInArchive> archive(request.openedArchive);
        const bool openedBefore = bool(archive);
        if (!openedBefore) {
            result = CreateInArchiveForFormat(request.format, archive.Out());
            if (result == S_OK && !archive)
                result = E_NOINTERFACE;
        }
        TComPtr<SevenZip::IInStream> stream;
        if (openedBefore) {
            openDamage = ReadArchiveDamage(archive.Get());
        } else if (result == S_OK) {
            auto openCallback = MakeObject<COpenCallback>(callbacks_.passwords.Get());
            ::SetLastError(ERROR_SUCCESS);
            // The last error is cleared just before, so that a code left by an earlier call is not
            // reported for this one.
            result = openCallback->GetStream(request.archivePath.c_str(), stream.Out());
            if (result != S_OK || !stream) {
                // A missing or locked archive is a failure, never S_FALSE.
                const DWORD error = ::GetLastError();
                // If GetStream gives no failure code of its own, the last error supplies one:
                // error 2 becomes 0x80070002, and no error at all becomes ERROR_OPEN_FAILED.
                result = FAILED(result) ? result : HRESULT_FROM_WIN32(error ? error : ERROR_OPEN_FAILED);
            } else {
                const std::uint64_t maxStart = kMaxStartPosition;
                result = archive->Open(stream.Get(), &maxStart, openCallback.Get());
                // S_FALSE passes for success under FAILED, so a refusal by the handler is turned
                // into an error code of its own.
                if (result != S_OK && !FAILED(result))
                    result = kBadFormat;
                if (result == S_OK)
                    openDamage = ReadArchiveDamage(archive.Get());
            }
        }
        // The front-end sees the opened archive before any item is shared out; anything but S_OK
        // from it stops the extraction here.
        if (result == S_OK && callbacks_.archiveInfo) {
            const HRESULT answer = callbacks_.archiveInfo->PrepareArchive(archive.Get());
            if (answer == S_FALSE) {
                failedState = kStateSkipped;
                result = kArchiveSkipped;
            } else if (answer == kCancelled) {
                failedState = kStateCancelled;
                result = answer;
            } else if (answer != S_OK) {
                failedState = kStateFailed;
                result = answer;
            }
        }
        if (result == S_OK) {
            // A solid archive is one stream: a worker of its own for each
            // group would decode everything before its items again.
            PROPVARIANT solid;
            ::PropVariantInit(&solid);
            // A property that is missing or not a VT_BOOL counts as "not solid".
            const bool isSolid = archive->GetArchiveProperty(SevenZip::kpidSolid, &solid) == S_OK &&
                                 solid.vt == VT_BOOL && solid.boolVal != VARIANT_FALSE;
            ::PropVariantClear(&solid);
            result = PartitionItems(archive.Get(), request, isSolid ? 1 : threadCount_, groups, nullptr);
        }
        if (result == S_OK) {
            TComPtr<IFileArrayOwner> owner;
            // Having no item list is no error: the result stays S_OK and the workers are given an
            // empty pointer.
            if (archive.QueryInterface(owner) == S_OK && owner) {
                if (owner->DetachFileArray(itemList.Out()) != S_OK)
                    itemList.Reset();
            }
        }
        if (result == S_OK && groups.size() == 1 && !itemList) {
            // One group: its extractor goes on with this handler instead of
            // opening the archive once more (a solid archive's headers are
            // read only once).
            handOver = archive;
        } else if (archive && (stream || openedBefore)) {
            // A handler that is not handed over is closed before any worker starts, also when a
            // step above answered with a failure. Without a stream or an earlier open there is
            // nothing to close.
            archive->Close();
        }
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_FAIL;
    }

    if (result != S_OK) {
        // A state chosen by the front-end's check goes first, because the code alone does not tell
        // a skipped archive from a failed one.
        state = failedState >= 0 ? failedState : (result == kCancelled ? kStateCancelled : kStateFailed);
        return result;
    }

    Flags flags;
    std::vector<HANDLE> threads;
    // Reserved in advance so that storing a handle needs no memory once its thread is running.
    threads.reserve(groups.size());
    for (ItemIndexList& group : groups) {
        auto record = std::unique_ptr<ThreadRecord>(new (std::nothrow) ThreadRecord{
            std::make_shared<const ItemIndexList>(std::move(group)), &request, itemList, handOver, this, &flags});
        if (!record) {
            // A group without a record is left out and counts as failed; the other groups go on.
            flags.anyFailed = true;
            continue;
        }
        // _beginthreadex answers 0 on failure, and its handle has to be closed by the caller, as
        // is done after the wait.
        const std::uintptr_t thread = ::_beginthreadex(nullptr, 0, &CArchiveExtractorPool::ExtractThreadProc,
                                                       record.get(), 0, nullptr);
        if (thread) {
            // The thread may already have freed the record; release() only forgets the pointer and
            // does not touch the object.
            record.release(); // the thread frees it
            threads.push_back(reinterpret_cast<HANDLE>(thread));
        } else {
            // No thread to be had: the group is extracted here instead of
            // being left out.
            ExtractGroup(*record);
        }
    }
    for (HANDLE thread : threads) {
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
    itemList.Reset();

    // Cancelling outranks damage, and damage outranks the results of single items. Damage seen at
    // opening goes before damage a group reported.
    if (flags.cancelled) {
        state = kStateCancelled;
        return kCancelled;
    }
    // A damaged archive fails as a whole, whatever its items did.
    const HRESULT damage = openDamage != S_OK ? openDamage : flags.damage.load();
    if (damage != S_OK) {
        state = kStateFailed;
        return damage;
    }
    // S_OK is returned even if items failed, so callers must read the state to learn the outcome.
    state = FinalExtractState(S_OK, flags.anySucceeded, flags.anyFailed);
    return S_OK;
}

unsigned __stdcall CArchiveExtractorPool::ExtractThreadProc(void* record)
{
    std::unique_ptr<ThreadRecord> owned(static_cast<ThreadRecord*>(record));
    ExtractGroup(*owned);
    return 0; // the run time ends the thread on return
}

// Runs one group and reports through the flags alone. No exception may leave it: on a worker
// thread that would end the process. The record's indices and handler are moved out, so a record
// serves for one call.
void CArchiveExtractorPool::ExtractGroup(ThreadRecord& record)
{
    HRESULT result = E_FAIL;
    std::int32_t finalState = kStateFailed;
    try {
        CArchiveExtractRequest request = record.request->WithIndices(std::move(record.indices));
        request.format = record.pool->format;
        request.itemList = record.itemList;
        request.openedArchive = std::move(record.openedArchive);
        CArchiveExtractor extractor(record.pool->callbacks_);
        result = extractor.Extract(request);
        finalState = extractor.state;
    } catch (...) {
        result = E_FAIL;
    }
    if (FAILED(result)) {
        if (result == kCancelled) {
            record.flags->cancelled = true;
            return;
        }
        record.flags->anyFailed = true;
        if (IsArchiveDamage(result)) {
            HRESULT none = S_OK;
            // The exchange succeeds only while the value is still S_OK, so the first damage
            // reported is kept and later ones are dropped.
            record.flags->damage.compare_exchange_strong(none, result);
        }
        return;
    }
    // The extractor can return a success code although items failed, so its state decides. A
    // partly failed group sets both flags; a state not listed sets none.
    switch (finalState) {
    case kStateAllExtracted:
        record.flags->anySucceeded = true;
        break;
    case kStatePartlyFailed:
        record.flags->anySucceeded = true;
        record.flags->anyFailed = true;
        break;
    case kStateFailed:
        record.flags->anyFailed = true;
        break;
    case kStateCancelled:
        record.flags->cancelled = true;
        break;
    default:
        break;
    }
}

} // namespace NKestrix
