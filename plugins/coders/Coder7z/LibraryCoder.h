#pragma once

// What the coders over the 7-Zip library share: the library pulls its input
// through a stream and pushes its output through another, while the coder
// contract pushes input blocks and pulls output. The library's work therefore
// runs on a fiber of its own: when it reads past the current input block or
// fills the host's room it switches back to the host, which answers the
// buffer call and later resumes it. Everything stays on the host's thread, one
// side at a time; a stream call that arrives on another thread is refused.
//
// Without the library (7za.dll missing from the program folder) every run is
// refused at its init call with the collection's word for a coder that cannot
// load.

#include "common/CoderStaticLinker.h"
#include "common/SevenZipInterfaces.h"
#include "plugins/coders/StreamCoder.h"
#include "plugins/coders/WorkerFiber.h"

#include <cstdint>
#include <vector>

namespace Plugins::Coders {

class LibraryCoder : public StreamCoder {
public:
    static constexpr std::uint32_t kBufferSize = 256 * 1024;

    ~LibraryCoder() override;

protected:
    std::uint32_t InBufferSize() const override { return kBufferSize; }
    std::uint32_t OutBufferSize() const override { return kBufferSize; }
    Base::ResultWord StartCompress(int level, const CoderBufferBlock& announced) override;
    Base::ResultWord StartUncompress(const CoderBufferBlock& announced) override;
    Base::ResultWord StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended) override;
    Base::ResultWord StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state) override;
    void EndCompress() override;
    void EndUncompress() override;

    // Whether the library offers what a run needs; checked at each init.
    virtual bool CanCompress() const = 0;
    virtual bool CanUncompress() const = 0;
    // The library's work, run on the fiber: all input read through in, all
    // output written through out. A success or a failure word.
    virtual Base::ResultWord RunCompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out) = 0;
    virtual Base::ResultWord RunUncompress(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out) = 0;

    // Called from the fiber: the next input bytes, at most size of them,
    // switching to the host while none are there. False when the run is being
    // abandoned or called on a foreign thread; a count of 0 is the end of the input.
    bool ReadInput(void* data, std::uint32_t size, std::uint32_t* processed);
    // Called from the fiber: bytes for the host.
    bool WriteOutput(const void* data, std::uint32_t size);

    int Level() const { return level_; }
    std::uint64_t PackedSize() const { return packedSize_; }  // kUnknownSize when not announced
    // The decompression option's parameter 1 (what a format passes on from its entry).
    std::int32_t EntryParameter() const;

private:
    struct InStream final : public SevenZip::ISequentialInStream {
        LibraryCoder* owner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
    };
    struct OutStream final : public SevenZip::ISequentialOutStream {
        LibraryCoder* owner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
    };

    static void WorkerMain(void* parameter);
    Base::ResultWord Begin(bool compressing, const CoderBufferBlock& announced);
    Base::ResultWord Step(std::uint8_t*& out, std::size_t& outLeft, bool& done);
    bool InputEnded() const;
    void Deliver(std::uint8_t*& out, std::size_t& outLeft);
    void End();

    InStream inStream_;
    OutStream outStream_;
    WorkerFiber worker_;
    bool compressing_ = false;
    bool finishing_ = false;
    Base::ResultWord workerResult_ = 0;
    int level_ = 0;
    std::uint64_t packedSize_ = kUnknownSize;
    std::uint64_t consumed_ = 0;
    // Output the library wrote beyond the room of the current buffer call.
    std::vector<std::uint8_t> spill_;
    std::size_t spillRead_ = 0;
};

// Reads at most size bytes from a library stream into data, looping over short
// reads; the count read.
std::uint32_t ReadFully(SevenZip::ISequentialInStream* in, void* data, std::uint32_t size, HRESULT& result);

}  // namespace Plugins::Coders
