#pragma once
// Where the self-extracting archive builder reports: the mode controller
// implements it and shows the progress. Called on the builder's thread. It has
// no behaviour of its own.

#include <cstdint>

class SfxIntf {
public:
    SfxIntf() = default;
    SfxIntf(const SfxIntf&) = delete;
    SfxIntf& operator=(const SfxIntf&) = delete;
    virtual ~SfxIntf() = default;

    // Before the first byte is written.
    virtual void BeginSfxProgress() = 0;
    // After the last write, whether it succeeded or not.
    virtual void EndSfxProgress() = 0;
    // After a chunk was written: the bytes of stub and archive copied so far
    // of their total (the information block is not counted).
    virtual void ReportSfxProgress(std::uint64_t done, std::uint64_t total) = 0;
    // Asked after every chunk; true ends the build with nothing left behind.
    virtual bool IsSfxCancelled() = 0;
    virtual void SetSfxCancelled(bool cancelled) = 0;
};
