#pragma once

// Walks a raw Deflate stream to its end without making its bytes: it decodes
// every code, counts what the stream would produce and finds where it ends,
// with the same verdict on every stream as zlib's inflate (a stream zlib
// refuses or that is cut short does not end here either). Opening a gzip
// file measures each member this way: making no output, a walk needs no
// window of the bytes before, so a long stream is walked in parts at once.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace GZip {

// Gives up to `count` further bytes of the stream into `buffer`; 0 at the end.
using DeflateSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t count)>;

struct DeflateWalk {
    bool ended = false;         // the final block ended: the stream is whole
    std::uint64_t consumed = 0; // bytes up to and with the one holding the last bit (when ended)
    std::uint64_t produced = 0; // bytes the stream decodes to (when ended)
    unsigned joined = 0;        // parts walked on other threads and joined (bytes in memory)
};

DeflateWalk WalkDeflateStream(const DeflateSource& source);

// The same walk over bytes held in memory (the stream and whatever follows
// it), shared out among `parts` threads: each walks from a block start it
// finds in its share of the bytes, and the parts are joined where the walk
// before reaches that start.
DeflateWalk WalkDeflateBytes(const std::uint8_t* data, std::size_t size, unsigned parts);

}  // namespace GZip
