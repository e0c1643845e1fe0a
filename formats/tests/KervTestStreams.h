// Helpers of the Kerv tests: whole-buffer encoding and decoding with the input
// and output handed over in pieces of a chosen size, and deterministic data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/KervDecoder.h"
#include "formats/KervEncoder.h"

namespace KervTest {

using Bytes = std::vector<uint8_t>;

inline constexpr int kStalled = 100;  // the decoder stopped with input left untaken

struct DecodeOutcome {
    int result = 0;  // the decoder's last result; 0 when it ran out of input
    // Filled after each call before its result is looked at, so it also holds what was decoded up
    // to an error.
    Bytes output;
    size_t inputLeft = 0;  // bytes the decoder did not take
};

// Relies on the encoder moving input and output forward and lowering inputLeft by what it took: a
// new piece is handed over only when the last one is used up, so untaken bytes are offered again.
// An empty return means failure, since even empty data encodes to some bytes.
inline Bytes Encode(const Bytes& data, const KervEncoderOptions& options = {}, size_t inputPiece = SIZE_MAX,
                    size_t outputPiece = 1 << 20)
{
    KervEncoder encoder(options);
    Bytes packed;
    Bytes piece(outputPiece);
    const uint8_t* input = data.data();
    const uint8_t* const end = input + data.size();
    size_t inputLeft = 0;
    for (;;) {
        if (inputLeft == 0)
            inputLeft = std::min<size_t>(inputPiece, end - input);
        uint8_t* output = piece.data();
        size_t outputLeft = piece.size();
        // The last argument turns true once the piece on offer reaches the end of the data. Ten
        // bytes in pieces of four go out as 4, 4 and 2, with the flag set for the 2; empty data
        // sets it on the first call.
        const int result = encoder.Encode(input, inputLeft, output, outputLeft, input + inputLeft == end);
        packed.insert(packed.end(), piece.data(), output);
        if (result == KervEncoder::kEnd)
            return packed;
        if (result != KervEncoder::kOk)
            return {};
    }
}

inline DecodeOutcome Decode(const uint8_t* data, size_t size, size_t inputPiece = SIZE_MAX,
                            size_t outputPiece = 1 << 20)
{
    KervDecoder decoder;
    DecodeOutcome outcome;
    Bytes piece(outputPiece);
    const uint8_t* input = data;
    const uint8_t* const end = data + size;
    size_t inputLeft = 0;
    for (;;) {
        if (inputLeft == 0)
            inputLeft = std::min<size_t>(inputPiece, end - input);
        uint8_t* output = piece.data();
        size_t outputLeft = piece.size();
        const uint8_t* before = input;
        outcome.result = decoder.Decode(input, inputLeft, output, outputLeft);
        outcome.output.insert(outcome.output.end(), piece.data(), output);
        // Measured to the end of the whole buffer, so pieces not yet handed over count too.
        outcome.inputLeft = static_cast<size_t>(end - input);
        if (outcome.result != KervDecoder::kOk)
            return outcome;
        // A call that moves neither pointer ends the loop, which could otherwise spin forever.
        // Once the input is used up, calls go on with none until no more output comes. kStalled
        // needs bytes beyond the current piece; if the piece reaches the end, the result stays kOk
        // and inputLeft tells what was not taken.
        if (input == before && output == piece.data()) {
            if (input + inputLeft != end)
                outcome.result = kStalled;
            return outcome;
        }
    }
}

inline DecodeOutcome Decode(const Bytes& packed, size_t inputPiece = SIZE_MAX, size_t outputPiece = 1 << 20)
{
    return Decode(packed.data(), packed.size(), inputPiece, outputPiece);
}

// Fixed-seed generator, so every run sees the same data.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    // Xorshift step on 32 bits. Zero maps to zero, so seed 0 returns only zeros; no other seed
    // ever reaches 0.
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives 0 to bound - 1; bound must not be 0.
    uint32_t Below(uint32_t bound) { return Next() % bound; }

private:
    uint32_t state_;
};

// Word-salad prose with a skewed vocabulary: compresses like ordinary text.
inline Bytes MakeText(size_t size, uint32_t seed)
{
    static const char* const syllables[] = {"the", "an", "re", "ing", "ex", "tra", "ct", "ion", "ar", "chi",
                                            "ve", "fi", "le", "s", "en", "co", "de", "d", "in", "to", "of",
                                            "pro", "gram", "win", "dow", "set", "al", "un", "der", "ly"};
    Random random(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 600; ++i) {
        std::string word;
        // Runs one to three times, so no word is empty and word[0] below exists.
        for (uint32_t n = 1 + random.Below(3); n-- > 0;)
            word += syllables[random.Below(sizeof(syllables) / sizeof(syllables[0]))];
        words.push_back(word);
    }
    Bytes text;
    size_t sentence = 0;
    while (text.size() < size) {
        // Squaring skews the choice towards the first words, as in real prose.
        const uint32_t pick = random.Below(600);
        // Pick 300 gives index 150, so half the picks fall in the first quarter of the list; 599
        // gives 598. Working on a copy keeps the capital letter out of the vocabulary.
        std::string word = words[pick * pick / 600];
        if (sentence == 0)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text.insert(text.end(), word.begin(), word.end());
        // The limit is drawn anew after each word, so a sentence has 7 to 18 words: 18 exceeds
        // even 6 + 11.
        if (++sentence > 6 + random.Below(12)) {
            text.push_back('.');
            text.push_back(random.Below(4) == 0 ? '\n' : ' ');
            sentence = 0;
        } else {
            text.push_back(random.Below(10) == 0 ? ',' : ' ');
            if (text.back() == ',')
                text.push_back(' ');
        }
    }
    // The loop stops after a whole word and its punctuation, so the surplus is cut off.
    text.resize(size);
    return text;
}

inline Bytes MakeRandom(size_t size, uint32_t seed)
{
    Random random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random.Next() >> 24);
    return bytes;
}

// Runs of one byte, from a single byte to several thousand.
inline Bytes MakeRuns(size_t size, uint32_t seed)
{
    Random random(seed);
    Bytes bytes;
    // About one run in eight draws its length from 1 to 40000, the others from 1 to 300.
    while (bytes.size() < size)
        bytes.insert(bytes.end(), 1 + random.Below(random.Below(8) == 0 ? 40000 : 300),
                     static_cast<uint8_t>(random.Next() >> 24));
    bytes.resize(size);
    return bytes;
}

}  // namespace KervTest
