// Resumable decoder of a Kerv stream: a 2-byte stream header, then blocks of a
// 12-byte big-endian header {unpacked size, packed size, check} and their packed
// data, ended by a header with a zero size. The caller hands over input and
// output in pieces of any size, zlib-style, and steps until the end or an error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NKerv {
struct BlockModels;
}

class KervDecoder {
public:
    // Results of Decode and DecodeBlock.
    static constexpr int kEnd = 1;               // end marker read, all output delivered
    static constexpr int kOk = 0;                // progress made or none possible yet
    static constexpr int kNoMemory = -2;         // the model area or a staging buffer could not be allocated
    static constexpr int kInvalidBlock = -4;     // a block's sizes or data do not decode
    static constexpr int kInvalidSignature = -5;
    static constexpr int kInvalidHeader = -6;

    KervDecoder() = default;
    ~KervDecoder() { Free(); }
    KervDecoder(const KervDecoder&) = delete;
    KervDecoder& operator=(const KervDecoder&) = delete;

    // Takes input and delivers output as far as both allow, advancing the pointers
    // and lowering the counts. Input it takes but cannot use yet is kept, so the
    // caller never presents the same bytes twice. A state that returned an error
    // must not be stepped again.
    int Decode(const uint8_t*& input, size_t& inputLeft, uint8_t*& output, size_t& outputLeft);

    // Bounds the whole stream's output: a block header that claims more than
    // is left of the bound is refused as an invalid header before anything is
    // reserved for it. Without a bound any block size is taken.
    void LimitOutput(uint64_t bytes) { outputLimit_ = bytes; }

    // Releases every buffer and returns the state to its initial, all-zero form.
    void Free();

    // Decodes one block held whole in memory: stored when packedSize equals
    // unpackedSize, coded when packedSize + 8 is at most unpackedSize.
    int DecodeBlock(const uint8_t* packed, uint32_t packedSize, uint8_t* output, uint32_t unpackedSize);

private:
    struct Staging {
        uint8_t* memory = nullptr;
        size_t capacity = 0;
        size_t fill = 0;
        size_t read = 0;

        size_t Unread() const { return fill - read; }
        bool Reserve(size_t size);
        void Release();
    };

    const uint8_t* Obtain(size_t size, const uint8_t*& input, size_t& inputLeft);
    // After Obtain gave nothing: still waiting for input, or kNoMemory when the
    // staging buffer could not grow to `size`.
    int InputMissing(size_t size) const { return input_.capacity < size ? kNoMemory : kOk; }
    void Consume(size_t size, const uint8_t*& input, size_t& inputLeft);
    void DeliverStaged(uint8_t*& output, size_t& outputLeft);
    int DecodeCoded(const uint8_t* packed, uint32_t packedSize, uint8_t* output, uint32_t unpackedSize);

    bool streamHeaderRead_ = false;
    bool x86Filter_ = false;
    bool endSeen_ = false;
    bool blockHeaderRead_ = false;
    uint32_t unpackedSize_ = 0;
    uint32_t packedSize_ = 0;
    uint64_t outputLimit_ = UINT64_MAX;
    Staging input_;
    Staging output_;
    NKerv::BlockModels* models_ = nullptr;
};
