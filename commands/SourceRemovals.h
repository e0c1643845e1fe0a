#pragma once
// The list of sources a move into an archive stored, kept by the running
// mode and removed from disk once the job has succeeded. The adding may run
// on a background thread.

#include <cstdint>
#include <string>

class SourceRemovals {
public:
    SourceRemovals() = default;
    SourceRemovals(const SourceRemovals&) = delete;
    SourceRemovals& operator=(const SourceRemovals&) = delete;
    virtual ~SourceRemovals() = default;

    // The word is what the adding command gave the source (file or folder).
    virtual void AddSourceToRemove(const std::wstring& path, std::int32_t word) = 0;
};
