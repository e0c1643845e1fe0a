#pragma once
// The files an extract-and-run job placed in a temporary folder, each with
// its size and time right after extraction, so that the program that opened
// them can be checked afterwards for files it changed. The job that fills the
// registry and the thread that checks it share it.

#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct TemporaryFileEntry {
    std::wstring path;            // target folder + the entry's output name
    FILETIME lastWriteTime {};    // right after extraction
    std::uint64_t size = 0;
    std::int32_t entryId = -1;    // the entry's identifier: the registry's key
};

class TemporaryFiles {
public:
    using EntryPointer = std::shared_ptr<TemporaryFileEntry>;

    explicit TemporaryFiles(const std::wstring& baseFolder = {});
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    virtual ~TemporaryFiles();

    // 1, or 512 for a missing entry or one without identifier (-1). An entry
    // of the same identifier is replaced.
    Base::ResultWord Add(const EntryPointer& entry);
    EntryPointer Find(std::int32_t entryId);
    std::wstring GetBaseFolder() const { return baseFolder_; }
    void SetBaseFolder(const std::wstring& folder) { baseFolder_ = folder; }

    // Iteration: with the lock held, Rewind, then TakeNext until it answers
    // none, then Finish before the lock is released. TakeNext does not lock.
    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }
    void Rewind() { cursor_ = entries_.begin(); }
    EntryPointer TakeNext();
    void Finish() { cursor_ = entries_.end(); }

    std::size_t GetCount();

private:
    std::map<std::int32_t, EntryPointer> entries_;
    std::map<std::int32_t, EntryPointer>::iterator cursor_;
    std::wstring baseFolder_;
    Base::WinCriticalSectionImpl lock_;
};

// Holds the registry's lock for one iteration: rewound at the start, the
// cursor at the end again when it goes.
class TemporaryFilesIteration {
public:
    explicit TemporaryFilesIteration(TemporaryFiles& files) : files_(files)
    {
        files_.Lock();
        files_.Rewind();
    }
    ~TemporaryFilesIteration()
    {
        files_.Finish();
        files_.Unlock();
    }
    TemporaryFilesIteration(const TemporaryFilesIteration&) = delete;
    TemporaryFilesIteration& operator=(const TemporaryFilesIteration&) = delete;

    TemporaryFiles::EntryPointer Next() { return files_.TakeNext(); }

private:
    TemporaryFiles& files_;
};
