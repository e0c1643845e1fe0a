// "Kerv" through the coder contract beside the Kestrix encoder and decoder
// called directly.
#include "plugins/coders/Kerv/KervCoder.h"
#include "plugins/coders/benchmarks/CoderBenchmark.h"

using CoderBenchmark::Bytes;

namespace {

// Cuts the data into blocks of inBlock bytes. The offset moves past a block before it is encoded,
// so the finish flag turns true with the last block: 250 bytes in blocks of 100 give false, false,
// true. From then on the flag stays set and the count is 0, until the encoder leaves kOk.
void Compress(const Bytes& data, int level, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    KervEncoder encoder(Plugins::Coders::KervCoder::OptionsForLevel(level));
    Bytes buffer(room);
    std::size_t offset = 0;
    int code = KervEncoder::kOk;
    while (code == KervEncoder::kOk) {
        const std::size_t count = std::min<std::size_t>(inBlock, data.size() - offset);
        const std::uint8_t* in = data.data() + offset;
        std::size_t inLeft = count;
        offset += count;
        do {
            std::uint8_t* out = buffer.data();
            std::size_t outLeft = room;
            code = encoder.Encode(in, inLeft, out, outLeft, offset == data.size());
            output.insert(output.end(), buffer.begin(), buffer.end() - outLeft);
            // Room left over is taken to mean that this block has no more output; a full room may
            // hide some, so the encoder is called again.
            if (outLeft)
                break;
        } while (code == KervEncoder::kOk);
    }
}

// The original size is ignored, because the decoder's own end code or the end of the packed bytes
// stops the loop.
void Uncompress(const Bytes& packed, std::uint64_t, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    KervDecoder decoder;
    Bytes buffer(room);
    std::size_t offset = 0;
    int code = KervDecoder::kOk;
    while (code == KervDecoder::kOk && offset < packed.size()) {
        const std::size_t count = std::min<std::size_t>(inBlock, packed.size() - offset);
        const std::uint8_t* in = packed.data() + offset;
        std::size_t inLeft = count;
        offset += count;
        for (;;) {
            std::uint8_t* out = buffer.data();
            std::size_t outLeft = room;
            const std::size_t before = inLeft;
            code = decoder.Decode(in, inLeft, out, outLeft);
            output.insert(output.end(), buffer.begin(), buffer.end() - outLeft);
            // A full room asks for another call even if no input was used, as output may still be
            // pending. Room left with no input used means the next block is needed.
            if (code != KervDecoder::kOk || (outLeft && inLeft == before))
                break;
        }
    }
}

}  // namespace

int main()
{
    const CoderBenchmark::Direct direct{Compress, Uncompress};
    return CoderBenchmark::Main(L"Kerv", 5, direct);
}
