#pragma once
// What the running mode tells about the extraction under way: where its
// current archive goes, which archive of the batch it is, and the folder the
// last extraction wrote to. The antivirus hand-over reads it.

#include <cstdint>
#include <string>

class ExtractionTargets {
public:
    virtual ~ExtractionTargets() = default;
    // 0 for the first archive of a batch.
    virtual std::uint32_t GetBatchIndex() const = 0;
    virtual std::wstring GetCurrentTargetFolder() const = 0;
    virtual const std::wstring& GetLastOutputFolder() const = 0;
};
