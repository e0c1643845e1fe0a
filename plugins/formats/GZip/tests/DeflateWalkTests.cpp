// The walk of a Deflate stream against zlib's inflate on the same bytes:
// streams zlib writes with every strategy, then fixed-seed mutations and cuts
// of them. Both must agree on whether the stream ends and, when it does, on
// where and on how much it decodes to.

#include "plugins/formats/GZip/DeflateWalk.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace GZip;

namespace {

using Bytes = std::vector<std::uint8_t>;

DeflateWalk Inflated(const Bytes& stream)
{
    DeflateWalk walk;
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK)
        return walk;
    Bytes out(1 << 16);
    std::size_t at = 0;
    int status = Z_OK;
    for (;;) {
        if (z.avail_in == 0) {
            // Small pieces, as the scan reads a file.
            const std::size_t piece = std::min<std::size_t>(stream.size() - at, 4096);
            if (piece == 0)
                break;
            z.next_in = const_cast<Bytef*>(stream.data() + at);
            z.avail_in = static_cast<uInt>(piece);
            at += piece;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        walk.produced += out.size() - z.avail_out;
        if (status != Z_OK && status != Z_BUF_ERROR)
            break;
    }
    walk.ended = status == Z_STREAM_END;
    walk.consumed = at - z.avail_in;
    inflateEnd(&z);
    return walk;
}

// The walk over the bytes handed out in random pieces, so codes and stored
// blocks straddle the reads.
DeflateWalk Walked(const Bytes& stream, std::mt19937& random)
{
    std::size_t at = 0;
    return WalkDeflateStream([&](std::uint8_t* buffer, std::size_t count) {
        const std::size_t piece = std::min<std::size_t>({count, stream.size() - at, 1 + random() % 9000});
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(at + piece), buffer);
        at += piece;
        return piece;
    });
}

Bytes Deflated(const Bytes& data, int level, int strategy, int memLevel, bool flushes)
{
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy), Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    // Flushes in the middle make empty stored blocks and blocks cut short.
    const std::size_t piece = flushes ? 5000 : data.size() + 1;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const std::size_t take = std::min(piece, data.size() - at);
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = static_cast<uInt>(take);
        at += take;
        status = deflate(&z, at < data.size() ? (flushes ? Z_SYNC_FLUSH : Z_NO_FLUSH) : Z_FINISH);
        EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

std::vector<Bytes> Samples(std::mt19937& random)
{
    std::vector<Bytes> samples;
    const char* words[] = {"archive ", "member ", "stream ", "gzip ", "deflate ", "window ", "\n", "0123 "};
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{70000}}) {
        Bytes text;
        while (text.size() < size) {
            const char* word = words[random() % 8];
            text.insert(text.end(), word, word + std::char_traits<char>::length(word));
        }
        text.resize(size);
        samples.push_back(text);
        Bytes noise(size);
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>(random());
        samples.push_back(noise);
    }
    samples.push_back(Bytes(100000, 'a'));
    return samples;
}

void ExpectSame(const DeflateWalk& walked, const DeflateWalk& expected, const char* what)
{
    ASSERT_EQ(walked.ended, expected.ended) << what;
    if (expected.ended) {
        ASSERT_EQ(walked.consumed, expected.consumed) << what;
        ASSERT_EQ(walked.produced, expected.produced) << what;
    }
}

// Through a source in pieces, and held in memory (walked by one thread: the
// threads' parts are the next test's).
void ExpectSame(const Bytes& stream, std::mt19937& random, const char* what)
{
    const DeflateWalk expected = Inflated(stream);
    ExpectSame(Walked(stream, random), expected, what);
    ExpectSame(WalkDeflateBytes(stream.data(), stream.size(), 1), expected, what);
}

TEST(DeflateWalk, AgreesWithZlibOnEveryKindOfStreamAndOnDamagedOnes)
{
    std::mt19937 random(101);
    const Bytes tail = {0x1F, 0x8B, 8, 0, 1, 2, 3, 4};  // what follows a member's stream in a file
    int streams = 0;
    for (const Bytes& data : Samples(random)) {
        for (const int level : {0, 1, 6, 9}) {
            for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                for (const bool flushes : {false, true}) {
                    Bytes stream = Deflated(data, level, strategy, level == 1 ? 1 : 8, flushes);
                    ASSERT_FALSE(stream.empty());
                    ++streams;
                    const DeflateWalk whole = Inflated(stream);
                    ASSERT_TRUE(whole.ended);
                    ASSERT_EQ(whole.produced, data.size());
                    stream.insert(stream.end(), tail.begin(), tail.end());
                    ExpectSame(stream, random, "as written");
                    // Mutations, mostly near the start where the block headers are, and cuts.
                    for (int round = 0; round < 30; ++round) {
                        Bytes changed = stream;
                        const int changes = 1 + static_cast<int>(random() % 3);
                        for (int i = 0; i < changes; ++i) {
                            const std::size_t where = random() % 2 ? random() % std::min<std::size_t>(changed.size(), 40)
                                                                   : random() % changed.size();
                            changed[where] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                        }
                        if (random() % 4 == 0)
                            changed.resize(random() % changed.size());
                        ExpectSame(changed, random, "changed");
                    }
                }
            }
        }
    }
    EXPECT_EQ(streams, 9 * 4 * 5 * 2);
}

Bytes FromHex(const char* text)
{
    Bytes bytes;
    for (; text[0] && text[1]; text += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text, 2), nullptr, 16)));
    return bytes;
}

// Long streams of many blocks, shared out among threads: the parts join and
// give what one walk gives; damage anywhere, in a part or where parts meet,
// gives zlib's verdict too.
TEST(DeflateWalk, StreamsSharedOutAmongThreadsJoinToZlibsCount)
{
    std::mt19937 random(202);
    Bytes data;
    const char* words[] = {"archive ", "member ", "stream ", "gzip ", "deflate ", "window ", "\n", "0123 "};
    while (data.size() < 1500000) {
        if (random() % 50 == 0) {
            for (int i = 0; i < 3000; ++i)
                data.push_back(static_cast<std::uint8_t>(random()));
        }
        const char* word = words[random() % 8];
        data.insert(data.end(), word, word + std::char_traits<char>::length(word));
    }
    unsigned joined = 0;
    for (const int level : {1, 6, 9}) {
        Bytes stream = Deflated(data, level, Z_DEFAULT_STRATEGY, 8, level == 6);
        stream.insert(stream.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        const DeflateWalk expected = Inflated(stream);
        ASSERT_TRUE(expected.ended);
        for (unsigned parts = 1; parts <= 4; ++parts) {
            const DeflateWalk walked = WalkDeflateBytes(stream.data(), stream.size(), parts);
            ExpectSame(walked, expected, "sound");
            joined += walked.joined;
        }
        for (int round = 0; round < 12; ++round) {
            Bytes changed = stream;
            changed[random() % changed.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            if (round % 4 == 0)
                changed.resize(changed.size() / 2 + random() % (changed.size() / 2));
            ExpectSame(WalkDeflateBytes(changed.data(), changed.size(), 2 + random() % 3), Inflated(changed),
                       "changed");
        }
    }
    // The threads' parts were taken, not walked again from the start.
    EXPECT_GT(joined, 0u);
}

// Streams made by hand for the refusals a writer never makes. The dynamic
// blocks hold only an end-of-block code, with complete codes of 286 or 287
// literal/length and 2, 30 or 32 distance lengths.
TEST(DeflateWalk, RefusesWhatZlibRefuses)
{
    const struct {
        const char* what;
        Bytes stream;
        bool ends;
    } cases[] = {
        {"286 literal/length codes (taken)",
         FromHex(
         "ede101902449922449666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "66666666666666666666666666666666666666666666666666666666666666666666666666666666669a999999999999"
         "99999999999999a92222"), true},
        {"287 literal/length codes",
         FromHex(
         "f5e101902449922449666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "66666666666666666666666666666666666666666666666666666666666666666666666666666666669a999999999999"
         "9999999999999999292204"), false},
        {"32 distance codes",
         FromHex(
         "edff01902449922449666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "66666666666666666666666666666666666666666666666666666666666666666666666666666666669a999999999999"
         "99999999999999a9aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa22"), false},
        {"an incomplete set of 30 distance codes",
         FromHex(
         "edfd01902449922449666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666"
         "66666666666666666666666666666666666666666666666666666666666666666666666666666666669a999999999999"
         "99999999999999a9aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa22"), false},
        {"a repeat before any length",
         FromHex(
         "ede15b9024499224493c3233333333333333333333333333333333333333333333333333333333333333333333333333"
         "333333333333333333333333333333333333333333333333333333333333333333333333333333333333333333333333"
         "333333333333333333333333333333333333333333333333333333333333333333333333333333333333cdcccccccccc"
         "cccccccccccccccc541111"), false},
        {"a stored block whose length and its complement disagree", {0x01, 0x05, 0x00, 0xFA, 0xFE, 'a', 'b', 'c', 'd', 'e'}, false},
        {"the reserved block type", {0x07, 0x00}, false},
        // Fixed codes: literal 'a', then length 3 (code 257) at distance 2 with only one byte made.
        {"a distance before the stream's start", {0x4B, 0x04, 0x42, 0x00}, false},
        // Fixed codes: literal/length symbol 286, which no stream may use.
        {"an unused literal/length code", {0x1B, 0x03, 0x00}, false},
        {"the empty stream of fixed codes", {0x03, 0x00}, true},
        {"an empty stored block, final", {0x01, 0x00, 0x00, 0xFF, 0xFF}, true},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Inflated(c.stream).ended, c.ends);
        ExpectSame(c.stream, random, c.what);
    }
}

}  // namespace
