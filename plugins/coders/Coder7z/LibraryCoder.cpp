/*
 * Runs the library's blocking codec code inside the host's step-by-step buffer calls. Begin stops
 * any earlier run, resets the state and starts the worker; each Step first hands out spilled
 * output and then resumes the worker with the room that is left. The library's stream calls arrive
 * in ReadInput and WriteOutput, which switch back to the host when input is missing or the room is
 * full. Both sides use the same fields without locks, since just one of them runs at a time.
 */
#include "plugins/coders/Coder7z/LibraryCoder.h"

#include "plugins/coders/Coder7z/SevenZipLibrary.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

constexpr SIZE_T kFiberStackReserve = 2 * 1024 * 1024;

}  // namespace

// A total below size with a success in result means the stream ended early. On a failure, the
// bytes of the earlier reads still count. For size 10 and reads giving 4, 4 and 2, the third call
// asks for just the 2 missing bytes.
std::uint32_t ReadFully(SevenZip::ISequentialInStream* in, void* data, std::uint32_t size, HRESULT& result)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::uint32_t total = 0;
    result = S_OK;
    while (total < size) {
        std::uint32_t got = 0;
        result = in->Read(bytes + total, size - total, &got);
        if (FAILED(result) || got == 0)
            break;
        total += got;
    }
    return total;
}

LibraryCoder::~LibraryCoder()
{
    End();
}

std::int32_t LibraryCoder::EntryParameter() const
{
    return decompressOption_.IsEmpty() ? 0 : decompressOption_.GetParam(Common::Helper::CompressOption::kParam1);
}

// ---- The library's streams --------------------------------------------------

HRESULT STDMETHODCALLTYPE LibraryCoder::InStream::QueryInterface(REFIID id, void** object)
{
    return SevenZipLib::AnswerQueryInterface(this, id, object, SevenZip::IID_ISequentialInStream);
}

HRESULT STDMETHODCALLTYPE LibraryCoder::InStream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    std::uint32_t got = 0;
    const bool read = owner->ReadInput(data, size, &got);
    if (processed)
        *processed = got;
    // A success with a count of 0 tells the library that the input has ended, so an abandoned run
    // must answer with a failure instead, or cut input would look complete.
    return read ? S_OK : E_ABORT;
}

HRESULT STDMETHODCALLTYPE LibraryCoder::OutStream::QueryInterface(REFIID id, void** object)
{
    return SevenZipLib::AnswerQueryInterface(this, id, object, SevenZip::IID_ISequentialOutStream);
}

HRESULT STDMETHODCALLTYPE LibraryCoder::OutStream::Write(const void* data, std::uint32_t size,
                                                         std::uint32_t* processed)
{
    const bool written = owner->WriteOutput(data, size);
    if (processed)
        *processed = written ? size : 0;
    return written ? S_OK : E_ABORT;
}

bool LibraryCoder::ReadInput(void* data, std::uint32_t size, std::uint32_t* processed)
{
    *processed = 0;
    if (!worker_.OnHostThread())
        return false;
    // This is a loop because the host may resume the worker with new output room but no new input.
    // InputEnded is asked again each time, as the host can set finishing_ while the worker waits.
    while (!worker_.Aborting() && !left_ && !InputEnded())
        worker_.ReturnToHost();
    if (worker_.Aborting())
        return false;
    const std::uint32_t count = std::min(size, left_);
    std::memcpy(data, next_, count);
    next_ += count;
    left_ -= count;
    consumed_ += count;
    *processed = count;
    return true;
}

// Takes the whole write or refuses it: what does not fit the room goes to spill_. With 4096 bytes
// of room, a write of 5000 puts 4096 there and spills 904 for the next Step.
bool LibraryCoder::WriteOutput(const void* data, std::uint32_t size)
{
    if (worker_.Aborting() || !worker_.OnHostThread())
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t direct = worker_.Fill(bytes, size);
    if (direct < size)
        spill_.insert(spill_.end(), bytes + direct, bytes + size);
    if (worker_.RoomFull())
        worker_.ReturnToHost();
    // The run may have been given up while the host was in control, so the abort is checked again
    // after the switch.
    return !worker_.Aborting();
}

bool LibraryCoder::InputEnded() const
{
    // Compression ends when the host says so; decompression ends at the announced packed size. If
    // that size is unknown, the input never counts as ended here and ReadInput keeps waiting for
    // more.
    if (compressing_)
        return finishing_;
    return packedSize_ != kUnknownSize && consumed_ >= packedSize_;
}

// ---- The fiber ---------------------------------------------------------------

void LibraryCoder::WorkerMain(void* parameter)
{
    auto* self = static_cast<LibraryCoder*>(parameter);
    if (self->compressing_) {
        self->workerResult_ = self->RunCompress(&self->inStream_, &self->outStream_);
    } else {
        self->workerResult_ = self->RunUncompress(&self->inStream_, &self->outStream_);
        // The library may stop reading at the end of its stream; the rest of
        // the block is taken, so the host's input ends with the run.
        // Bytes it never asked for lie after the end of its stream: damage.
        if (Base::IsSuccess(self->workerResult_) && self->packedSize_ != kUnknownSize) {
            std::uint8_t sink[4096];
            std::uint32_t got = 0;
            bool unread = false;
            while (self->ReadInput(sink, sizeof(sink), &got) && got)
                unread = true;
            // An abort also ends the drain loop, possibly after unread was set, so it is tested
            // first.
            if (self->worker_.Aborting())
                self->workerResult_ = Result::Cancelled;
            else if (unread)
                self->workerResult_ = kDamagedData;
        }
    }
}

ResultWord LibraryCoder::Begin(bool compressing, const CoderBufferBlock& announced)
{
    End();
    // Tested before the capabilities, so that a missing library is answered with CoderLoadFailed
    // and not with NotAllowed.
    if (!SevenZipLib::Library())
        return Result::CoderLoadFailed;
    if (compressing ? !CanCompress() : !CanUncompress())
        return Result::NotAllowed;
    compressing_ = compressing;
    finishing_ = false;
    workerResult_ = 0;
    consumed_ = 0;
    // Two zero sizes mean nothing was announced. A readSize of 0 with an originalSize of 500 is a
    // known, empty packed stream, whose input has ended at the first read.
    packedSize_ = compressing || (!announced.readSize && !announced.originalSize) ? kUnknownSize : announced.readSize;
    spill_.clear();
    spillRead_ = 0;
    inStream_.owner = this;
    outStream_.owner = this;
    return worker_.Start(&LibraryCoder::WorkerMain, this, kFiberStackReserve) ? Result::Success
                                                                              : Result::OutOfMemory;
}

ResultWord LibraryCoder::StartCompress(int level, const CoderBufferBlock& announced)
{
    level_ = level;
    return Begin(true, announced);
}

ResultWord LibraryCoder::StartUncompress(const CoderBufferBlock& announced)
{
    level_ = 0;
    return Begin(false, announced);
}

// Moves as much spilled output as fits; spillRead_ marks the part already handed out. Of 904
// bytes, a room of 500 takes the first 500, and the next call takes 404 and empties the buffer.
void LibraryCoder::Deliver(std::uint8_t*& out, std::size_t& outLeft)
{
    const std::size_t count = std::min(spill_.size() - spillRead_, outLeft);
    if (count) {
        std::memcpy(out, spill_.data() + spillRead_, count);
        out += count;
        outLeft -= count;
        spillRead_ += count;
    }
    if (spillRead_ == spill_.size()) {
        spill_.clear();
        spillRead_ = 0;
    }
}

ResultWord LibraryCoder::Step(std::uint8_t*& out, std::size_t& outLeft, bool& done)
{
    if (!worker_.Started())
        return Result::NotInitialised;
    Deliver(out, outLeft);
    // Room left at this point means the spill is drained, so what the worker writes straight into
    // the room cannot overtake older bytes.
    if (!outLeft)
        return Result::Success;
    if (!worker_.Done() && !worker_.ResumeInto(out, outLeft))
        return Result::OutOfMemory;
    if (worker_.Done()) {
        if (!Base::IsSuccess(workerResult_))
            return workerResult_;
        // The worker may finish with its last bytes still spilled; the end is then reported by a
        // later call, once they are delivered.
        done = spill_.empty();
    }
    return Result::Success;
}

ResultWord LibraryCoder::StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended)
{
    // Set before Step, because the resumed worker reads it through InputEnded to learn that no
    // more input follows.
    finishing_ = finish;
    return Step(out, outLeft, ended);
}

ResultWord LibraryCoder::StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state)
{
    bool done = false;
    const ResultWord stepped = Step(out, outLeft, done);
    if (done)
        state = StreamState::Ended;
    return stepped;
}

void LibraryCoder::End()
{
    // Work stopped halfway ends with failing streams.
    worker_.Stop();
    // Cleared after the worker has stopped, since its work uses these fields until then. Unlike
    // the clear in Deliver, this also asks for the memory to be released.
    spill_.clear();
    spill_.shrink_to_fit();
    spillRead_ = 0;
}

void LibraryCoder::EndCompress()
{
    End();
}

void LibraryCoder::EndUncompress()
{
    End();
}

}  // namespace Plugins::Coders
