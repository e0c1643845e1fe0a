// The extractor the front-end runs for every archive of a job: it opens the
// archive once, lets the front-end check it, shares the requested items out
// into groups of similar unpacked size, and extracts each group on a thread
// of its own with a single-archive extractor. Readers that can hand over
// their parsed item records give them to the groups, so the archive's
// headers are read only once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "kestrix/engine/ArchiveExtractor.h"

namespace NKestrix {

// The result of an archive the front-end chose to skip (state 7): a failure,
// so that callers testing for one do not take the skip for an extraction.
inline constexpr HRESULT kArchiveSkipped = HRESULT(0x800704D3); // ERROR_REQUEST_ABORTED

class CArchiveExtractorPool : public IArchiveExtractor {
public:
    // At most `threadCount` groups and threads per archive; 0 counts as 1.
    CArchiveExtractorPool(std::uint32_t threadCount, const CExtractCallbackSet& callbacks);

    // The request's index list may be absent (all items).
    HRESULT Extract(const CArchiveExtractRequest& request) override;
    IExtractProgress* GetExtractProgress() override { return callbacks_.progress.Get(); }

    std::uint32_t ThreadCount() const { return threadCount_; }

    // Shares the items out: each of the first `threadCount` items opens a
    // group of its own, every later item goes to the group with the least
    // unpacked data so far (an item of unknown size weighs 1 byte). Groups
    // come in creation order, each with its items in the order assigned.
    static HRESULT PartitionItems(SevenZip::IInArchive* handler, const CArchiveExtractRequest& request,
                                  std::uint32_t threadCount, std::vector<ItemIndexList>& groups,
                                  std::uint32_t* count);

private:
    struct Flags;
    struct ThreadRecord;

    static unsigned __stdcall ExtractThreadProc(void* record);
    static void ExtractGroup(ThreadRecord& record);

    std::uint32_t threadCount_;
    CExtractCallbackSet callbacks_;
};

} // namespace NKestrix
