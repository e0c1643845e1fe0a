// Kerv stream encoder: gathers input into blocks, optionally applies the x86 call
// filter, codes each block with a lazy hash-chain match finder and stores it when
// coding does not save at least 8 bytes. Input and output are handed over in
// pieces of any size, like KervDecoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class KervBlockEncoder;

struct KervEncoderOptions {
    uint32_t blockSize = 1u << 20;  // the decoder needs this much output room to skip staging
    bool x86Filter = false;
    uint32_t chainDepth = 64;       // hash-chain candidates tried per position
    uint32_t niceLength = 96;       // a match this long ends the search
};

class KervEncoder {
public:
    static constexpr int kEnd = 1;        // the end marker has been delivered
    static constexpr int kOk = 0;         // call again with more input, output space or `finish`
    static constexpr int kNoMemory = -2;

    static constexpr uint32_t kMaxBlockSize = 64u << 20;

    explicit KervEncoder(const KervEncoderOptions& options = {});
    ~KervEncoder();
    KervEncoder(const KervEncoder&) = delete;
    KervEncoder& operator=(const KervEncoder&) = delete;

    // Takes input and delivers output as far as both allow, advancing the
    // pointers and lowering the counts. `finish` says no input follows what is
    // offered now; the stream then ends once everything has been delivered.
    int Encode(const uint8_t*& input, size_t& inputLeft, uint8_t*& output, size_t& outputLeft, bool finish);

private:
    struct Candidate {
        int32_t score = 0;
        uint32_t length = 0;
        uint32_t distance = 0;
        uint32_t repeatIndex = 0;
        bool repeat = false;
    };

    bool Allocate();
    void EncodeBlock();
    uint32_t CodeBlock(const uint8_t* data, uint32_t size, uint8_t* packed, uint32_t capacity);
    Candidate FindBest(const uint8_t* data, uint32_t size, uint32_t pos);
    void InsertUpTo(const uint8_t* data, uint32_t size, uint32_t pos);
    void Consider(Candidate& best, int32_t score, uint32_t length, uint32_t distance, bool repeat, uint32_t index);
    void CodeLiteral();
    void CodeCandidate(const Candidate& candidate);

    KervEncoderOptions options_;
    bool allocated_ = false;
    bool headerQueued_ = false;
    bool ended_ = false;
    std::unique_ptr<uint8_t[]> block_;
    uint32_t blockFill_ = 0;
    std::unique_ptr<uint8_t[]> out_;
    size_t outFill_ = 0;
    size_t outRead_ = 0;

    // Match finder of the block being coded.
    std::unique_ptr<KervBlockEncoder> coder_;
    std::unique_ptr<uint32_t[]> head_;
    std::unique_ptr<uint32_t[]> chain_;
    std::unique_ptr<uint8_t[]> historyMarks_;  // per position: history entries starting there
    uint32_t inserted_ = 0;
    uint32_t literalPrice_ = 0;               // running average, sixteenths of a bit
};
