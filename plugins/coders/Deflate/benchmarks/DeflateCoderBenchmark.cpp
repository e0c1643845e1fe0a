// "Deflate" through the coder contract beside zlib called directly.
#include "plugins/coders/benchmarks/CoderBenchmark.h"

#include <zlib.h>

using CoderBenchmark::Bytes;

namespace {

// Feeds the data in blocks of inBlock bytes. With 1000 bytes and blocks of 400 the counts are 400,
// 400 and 200, and only the last brings offset to the end and switches to Z_FINISH. Empty data
// gives a count of 0 and finishes in the first round.
void Compress(const Bytes& data, int level, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes buffer(room);
    std::size_t offset = 0;
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        const std::size_t count = std::min<std::size_t>(inBlock, data.size() - offset);
        stream.next_in = const_cast<Bytef*>(data.data() + offset);
        stream.avail_in = static_cast<uInt>(count);
        offset += count;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = room;
            code = deflate(&stream, offset == data.size() ? Z_FINISH : Z_NO_FLUSH);
            // avail_out is the unused tail of the buffer, so only bytes written in this call are
            // appended.
            output.insert(output.end(), buffer.begin(), buffer.end() - stream.avail_out);
        } while (stream.avail_out == 0 && code != Z_STREAM_END);
    }
    deflateEnd(&stream);
}

// The second parameter stays unnamed because output grows as needed and the size is not used.
void Uncompress(const Bytes& packed, std::uint64_t, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    z_stream stream{};
    inflateInit2(&stream, -15);
    Bytes buffer(room);
    std::size_t offset = 0;
    int code = Z_OK;
    while (code != Z_STREAM_END && offset < packed.size()) {
        const std::size_t count = std::min<std::size_t>(inBlock, packed.size() - offset);
        stream.next_in = const_cast<Bytef*>(packed.data() + offset);
        stream.avail_in = static_cast<uInt>(count);
        offset += count;
        // A full buffer may mean that inflate holds more output, so it is called again before new
        // input replaces the old.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = room;
            code = inflate(&stream, Z_NO_FLUSH);
            output.insert(output.end(), buffer.begin(), buffer.end() - stream.avail_out);
        } while (stream.avail_out == 0 && code == Z_OK);
    }
    inflateEnd(&stream);
}

}  // namespace

int main()
{
    const CoderBenchmark::Direct direct{Compress, Uncompress};
    // The bitwise | runs both levels even if the first returns nonzero, where || would skip the
    // second.
    return CoderBenchmark::Main(L"Deflate", 6, direct) | CoderBenchmark::Main(L"Deflate", 1, direct);
}
