// Codes one Kerv block operation by operation with the decoder's own models, so
// that the decoder retraces every decision. The match finder of KervEncoder
// drives it; it also prices operations from the current model state.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/KervModel.h"

class KervBlockEncoder {
public:
    KervBlockEncoder();
    ~KervBlockEncoder();
    KervBlockEncoder(const KervBlockEncoder&) = delete;
    KervBlockEncoder& operator=(const KervBlockEncoder&) = delete;

    // False when the model area could not be allocated.
    bool IsValid() const { return models_ != nullptr; }

    // Starts a block over its unpacked bytes; packed bytes go to `packed`, at most
    // `capacity` of them (at least 1).
    void Begin(const uint8_t* block, uint32_t size, uint8_t* packed, uint32_t capacity);

    // Operations at the current position. Literal codes the byte there; Match and
    // Repeat code what they are given and advance by the match's length, leaving
    // it to the caller that the bytes agree.
    void Literal();
    void Match(uint32_t distance, uint32_t length);
    void Repeat(uint32_t index);

    // Ends the block: the packed size, or 0 when the packed data outgrew the
    // capacity. The decoder consumes exactly that many bytes.
    uint32_t Finish();

    uint32_t Position() const { return position_; }
    bool Overflowed() const;
    const NKerv::BlockModels& Models() const { return *models_; }

    // Prices in sixteenths of a bit under the current models.
    uint32_t LiteralPrice() const;
    uint32_t MatchPrice(uint32_t distance, uint32_t length) const;
    uint32_t RepeatPrice(uint32_t index) const;

private:
    class RangeEncoder;

    const uint8_t* block_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    NKerv::BlockModels* models_ = nullptr;
    std::unique_ptr<RangeEncoder> encoder_;
};
