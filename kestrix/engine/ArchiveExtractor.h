// The extraction job: the request record of one archive, the extractor
// interface with the job state every caller reads, and the single-archive
// extractor that runs one list of items through one handler.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/engine/ExtractInterfaces.h"

namespace NKestrix {

class CFormatInfo;

// Job states of CArchiveClass::state.
enum ExtractState : std::int32_t {
    kStateIdle = 0,
    kStateRunning = 1,
    kStateAllExtracted = 2,
    kStatePartlyFailed = 3,
    kStateFailed = 4,
    kStateCancelled = 5,
    kStateNothingExtracted = 6,
    kStateSkipped = 7,
};

using ItemIndexList = std::vector<std::uint32_t>;

// The request of one extraction: built by the caller, read by the extractor.
class CArchiveExtractRequest {
public:
    // `indices` may be null (all items; only the pool accepts that).
    CArchiveExtractRequest(std::wstring archivePath, std::shared_ptr<const ItemIndexList> indices,
                           std::uint32_t bufferSize, std::uint32_t minimumAvailablePages);

    // A request for another list of items of the same archive, carrying
    // everything else of this one (format, destination, item list).
    CArchiveExtractRequest WithIndices(std::shared_ptr<const ItemIndexList> indices) const;

    const CFormatInfo* format = nullptr; // not owned
    std::wstring archivePath;
    std::shared_ptr<const ItemIndexList> indices;
    std::uint32_t bufferSize = 0;
    std::uint32_t minimumAvailablePages = 0;
    TComPtr<IFileArray> itemList; // parsed items of an already opened archive, or null
    // The folder everything is extracted into. When set, a target path the
    // front-end answers must lie strictly inside it; the item is refused
    // otherwise. Target paths are checked for parent references, devices and
    // streams whether or not it is set.
    std::wstring destinationFolder;
    // The archive's bytes when they do not begin a file of their own (an
    // archive behind a program); archivePath then only names it.
    TComPtr<SevenZip::IInStream> archiveStream;
    // A handler that has already opened this archive with the same start
    // limit (the front-end opened it to count its items): it is used instead
    // of opening the archive again, and closed when the extraction ends. A
    // request for other items (WithIndices) does not carry it, so no two
    // extractions share one handler.
    TComPtr<SevenZip::IInArchive> openedArchive;
};

// What a caller may read after IArchiveExtractor::Extract returned; the state
// may be read from any thread while it runs.
class CArchiveClass {
public:
    virtual ~CArchiveClass() = default;

    const CFormatInfo* format = nullptr;
    std::atomic<std::int32_t> state{kStateIdle};
};

class IArchiveExtractor : public CArchiveClass {
public:
    // Runs one extraction and leaves one of the states 2 to 7.
    virtual HRESULT Extract(const CArchiveExtractRequest& request) = 0;
    // The progress interface of the object's callback set; no reference taken.
    virtual IExtractProgress* GetExtractProgress() = 0;
};

// Extracts the request's list of items of one archive on the calling thread,
// running the extraction again from the first unfinished item after a wrong
// password.
class CArchiveExtractor : public IArchiveExtractor {
public:
    explicit CArchiveExtractor(const CExtractCallbackSet& callbacks) : callbacks_(callbacks) {}

    HRESULT Extract(const CArchiveExtractRequest& request) override;
    IExtractProgress* GetExtractProgress() override { return callbacks_.progress.Get(); }

    // Counts of the last extraction, for callers that report them.
    std::uint32_t SucceededCount() const { return succeeded_; }
    std::uint32_t FailedCount() const { return failed_; }

private:
    HRESULT Run(const CArchiveExtractRequest& request);
    // A new handler for the request's format, opened on its archive.
    HRESULT OpenArchive(const CArchiveExtractRequest& request, TComPtr<SevenZip::IInArchive>& archive);

    CExtractCallbackSet callbacks_;
    std::uint32_t succeeded_ = 0;
    std::uint32_t failed_ = 0;
};

// The state an extraction ends in from its result and its item counts.
ExtractState FinalExtractState(HRESULT result, bool anySucceeded, bool anyFailed);

// S_OK when the opened handler reports no damage of the archive (its error
// and warning flags and its error text); else the damage code that names what
// it found, so that an archive a handler read only in part is never taken
// for a whole one.
HRESULT ReadArchiveDamage(SevenZip::IInArchive* archive);

} // namespace NKestrix
