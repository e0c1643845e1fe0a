// "BZ2" through the coder contract beside libbzip2 called directly.
#include "plugins/coders/benchmarks/CoderBenchmark.h"

#include <bzlib.h>

using CoderBenchmark::Bytes;

namespace {

// Compresses in pieces of inBlock bytes. With 2500 bytes and blocks of 1000 the counts are 1000,
// 1000 and 500; the last brings offset to the end and switches the action to BZ_FINISH. Empty data
// finishes at once.
void Compress(const Bytes& data, int level, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    bz_stream stream{};
    BZ2_bzCompressInit(&stream, level, 0, 0);
    Bytes buffer(room);
    std::size_t offset = 0;
    int code = BZ_RUN_OK;
    while (code != BZ_STREAM_END) {
        const std::size_t count = std::min<std::size_t>(inBlock, data.size() - offset);
        stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data() + offset));
        stream.avail_in = static_cast<unsigned>(count);
        offset += count;
        // Empties the output buffer until libbzip2 leaves room in it and has no finishing work
        // left; new input before that would replace next_in too early.
        do {
            stream.next_out = reinterpret_cast<char*>(buffer.data());
            stream.avail_out = room;
            code = BZ2_bzCompress(&stream, offset == data.size() ? BZ_FINISH : BZ_RUN);
            output.insert(output.end(), buffer.begin(), buffer.end() - stream.avail_out);
        } while ((stream.avail_out == 0 || code == BZ_FINISH_OK) && code != BZ_STREAM_END);
    }
    BZ2_bzCompressEnd(&stream);
}

// Decodes one member: the loops end at BZ_STREAM_END, at an error or when the input runs out.
void Uncompress(const Bytes& packed, std::uint64_t, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    bz_stream stream{};
    BZ2_bzDecompressInit(&stream, 0, 0);
    Bytes buffer(room);
    std::size_t offset = 0;
    int code = BZ_OK;
    while (code == BZ_OK && offset < packed.size()) {
        const std::size_t count = std::min<std::size_t>(inBlock, packed.size() - offset);
        stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(packed.data() + offset));
        stream.avail_in = static_cast<unsigned>(count);
        offset += count;
        do {
            stream.next_out = reinterpret_cast<char*>(buffer.data());
            stream.avail_out = room;
            code = BZ2_bzDecompress(&stream);
            // Only the filled part is kept, room minus avail_out bytes.
            output.insert(output.end(), buffer.begin(), buffer.end() - stream.avail_out);
        } while (stream.avail_out == 0 && code == BZ_OK);
    }
    BZ2_bzDecompressEnd(&stream);
}

}  // namespace

int main()
{
    const CoderBenchmark::Direct direct{Compress, Uncompress};
    return CoderBenchmark::Main(L"BZ2", 9, direct, 8u << 20);
}
