// "LZMA" through the coder contract beside the LZMA SDK called directly, with
// the same streams: the SDK's encoder pulls the same input blocks and its
// decoder fills the same output rooms.
#include "plugins/coders/benchmarks/CoderBenchmark.h"

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include <cstdlib>
#include <cstring>

using CoderBenchmark::Bytes;

namespace {

void* Allocate(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc g_allocator = {Allocate, Free};

// The vtable has to stay first: the SDK passes its address to ReadBlock, which casts it back to
// the whole struct.
struct MemoryIn {
    ISeqInStream vtable;
    const Bytes* data;
    std::size_t offset;
    std::uint32_t block;
};

struct MemoryOut {
    ISeqOutStream vtable;
    Bytes* output;
};

// Gives at most one block per call, even when the SDK asks for more. At the end of the data the
// count is 0, which the SDK takes as the end of the input.
SRes ReadBlock(void* stream, void* buffer, size_t* size)
{
    auto* in = static_cast<MemoryIn*>(stream);
    const std::size_t count = std::min<std::size_t>({*size, in->block, in->data->size() - in->offset});
    std::memcpy(buffer, in->data->data() + in->offset, count);
    in->offset += count;
    *size = count;
    return SZ_OK;
}

// The vector grows as needed, so the full size is always reported as written; less would stop the
// encoder.
size_t Write(void* stream, const void* data, size_t size)
{
    auto* out = static_cast<MemoryOut*>(stream);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->output->insert(out->output->end(), bytes, bytes + size);
    return size;
}

// Builds the coder's stream layout, properties first and then the encoded data. The output room is
// ignored because Write appends straight to the output.
void Compress(const Bytes& data, int level, std::uint32_t inBlock, std::uint32_t, Bytes& output)
{
    CLzmaEncHandle encoder = LzmaEnc_Create(&g_allocator);
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.reduceSize = static_cast<UInt32>(data.size());
    props.writeEndMark = 1;
    props.numThreads = 1;
    LzmaEnc_SetProps(encoder, &props);
    // Makes space for the 5 property bytes before encoding, as Write adds its data behind them.
    output.resize(LZMA_PROPS_SIZE);
    SizeT size = LZMA_PROPS_SIZE;
    LzmaEnc_WriteProperties(encoder, output.data(), &size);
    MemoryIn in{{ReadBlock}, &data, 0, inBlock};
    MemoryOut out{{Write}, &output};
    LzmaEnc_Encode(encoder, &out.vtable, &in.vtable, nullptr, &g_allocator, &g_allocator);
    LzmaEnc_Destroy(encoder, &g_allocator, &g_allocator);
}

// Expects at least the 5 property bytes in packed, which it copies so that the dictionary size can
// be changed.
void Uncompress(const Bytes& packed, std::uint64_t original, std::uint32_t inBlock, std::uint32_t room, Bytes& output)
{
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    Bytes header(packed.begin(), packed.begin() + LZMA_PROPS_SIZE);
    // Cuts the dictionary to the block with a floor of 4096, as the coder does: 10 bytes give
    // 4096, 100000 give 100000. The field is little-endian, so the plain copy relies on a machine
    // of that byte order.
    const UInt32 dictionary = static_cast<UInt32>(std::max<std::uint64_t>(original, 4096));
    std::memcpy(header.data() + 1, &dictionary, 4);
    LzmaDec_Allocate(&decoder, header.data(), LZMA_PROPS_SIZE, &g_allocator);
    LzmaDec_Init(&decoder);
    Bytes buffer(room);
    std::size_t offset = LZMA_PROPS_SIZE;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    while (offset < packed.size() && status != LZMA_STATUS_FINISHED_WITH_MARK) {
        const std::size_t end = offset + std::min<std::size_t>(inBlock, packed.size() - offset);
        while (status != LZMA_STATUS_FINISHED_WITH_MARK) {
            SizeT consumed = end - offset;
            SizeT produced = room;
            if (LzmaDec_DecodeToBuf(&decoder, buffer.data(), &produced, packed.data() + offset, &consumed,
                                    LZMA_FINISH_ANY, &status) != SZ_OK)
                break;
            offset += consumed;
            output.insert(output.end(), buffer.begin(), buffer.begin() + produced);
            // Both conditions are needed. A full room may leave output pending although the block
            // is used up, and unused input can still be decoded into a fresh room.
            if (produced < room && offset == end)
                break;
        }
    }
    LzmaDec_Free(&decoder, &g_allocator);
}

}  // namespace

int main()
{
    const CoderBenchmark::Direct direct{Compress, Uncompress};
    return CoderBenchmark::Main(L"LZMA", 5, direct, 8u << 20);
}
