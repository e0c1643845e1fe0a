// Kerv's decoder against the LZMA SDK's on the same mixed data: decoding
// speed, and the binary decisions each codes per output byte, so the cost of
// one decision can be compared.
// Usage: formats_KervLzmaBenchmark [megabytes]
#include <windows.h>

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/KervDecoder.h"
#include "formats/tests/KervTestStreams.h"

using KervTest::Bytes;

// Defined outside the unnamed namespace so that other source files can reach them. main reads both
// only after the timed rounds, and the counting runs are separate calls, so counting does not slow
// the measured decoders.
unsigned long long g_countedDecisions = 0;
unsigned long long g_countedKervDecisions = 0;

extern "C" {
// Takes the same arguments as the SDK's LzmaDecode, so both can be called on the same stream. C
// linkage keeps the name unmangled.
SRes Counted_LzmaDecode(Byte* dest, SizeT* destLen, const Byte* src, SizeT* srcLen, const Byte* propData,
                        unsigned propSize, ELzmaFinishMode finishMode, ELzmaStatus* status, ISzAlloc* alloc);
}

// Whole-stream decoding with the counting copy of the Kerv decoder.
bool CountedKervDecodeAll(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t outputSize);

namespace {

// The SDK passes the allocator itself as the first argument; malloc and free need no state, so
// both functions ignore it.
void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc allocator = {Alloc, Free};

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Bytes ReadFile(const wchar_t* path)
{
    Bytes bytes;
    if (FILE* file = _wfopen(path, L"rb")) {
        uint8_t buffer[65536];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) != 0)
            bytes.insert(bytes.end(), buffer, buffer + count);
        fclose(file);
    }
    return bytes;
}

// Decodes a whole Kerv stream through 1 MiB output steps, as the engine does.
bool DecodeKerv(const Bytes& packed, Bytes& output)
{
    KervDecoder decoder;
    const uint8_t* input = packed.data();
    size_t inputLeft = packed.size();
    size_t done = 0;
    for (;;) {
        uint8_t* out = output.data() + done;
        // The last step offers only what is left of `output`, so the decoder cannot write past its
        // end.
        size_t outputLeft = std::min<size_t>(1 << 20, output.size() - done);
        const size_t offered = outputLeft;
        const int result = decoder.Decode(input, inputLeft, out, outputLeft);
        done += offered - outputLeft;
        // An end that comes early, with part of the output still unfilled, counts as a failure.
        if (result == KervDecoder::kEnd)
            return done == output.size();
        // With the input used up, a step that was offered space and delivered nothing can make no
        // further progress, so the stream is incomplete.
        if (result != KervDecoder::kOk || (offered == outputLeft && inputLeft == 0 && offered != 0))
            return false;
    }
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const size_t megabytes = argc > 1 ? size_t(_wtoi(argv[1])) : 32;

    // Mixed data: text, x86 code, random bytes and runs, in turns.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const Bytes program = ReadFile(self);
    Bytes data;
    // Each turn adds 4.5 MiB of generated data and one copy of this program, so the default 32 MiB
    // take at most eight turns. The round number goes into the generators to vary their data from
    // turn to turn.
    for (uint32_t round = 1; data.size() < megabytes << 20; ++round) {
        const Bytes text = KervTest::MakeText(3 << 20, round);
        data.insert(data.end(), text.begin(), text.end());
        data.insert(data.end(), program.begin(), program.end());
        const Bytes random = KervTest::MakeRandom(512 << 10, round);
        data.insert(data.end(), random.begin(), random.end());
        const Bytes runs = KervTest::MakeRuns(1 << 20, round);
        data.insert(data.end(), runs.begin(), runs.end());
    }
    // The last turn usually overshoots; this cuts the data to the requested size.
    data.resize(megabytes << 20);
    std::printf("mixed data: %zu bytes (text, x86 code, random, runs)\n", data.size());

    const Bytes kerv = KervTest::Encode(data, {.x86Filter = true});

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    // A 16 MiB dictionary, set explicitly so that it does not depend on what the SDK derives from
    // the level.
    props.dictSize = 1 << 24;
    // Data that does not compress grows a little when coded, so the buffer is larger than the
    // input.
    Bytes lzma(data.size() + data.size() / 2 + 4096);
    SizeT lzmaSize = lzma.size();
    // LzmaEncode returns the stream's properties apart from the packed data, and the decoder
    // cannot start without them.
    Byte properties[LZMA_PROPS_SIZE];
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    LzmaEncode(lzma.data(), &lzmaSize, data.data(), data.size(), &props, properties, &propertiesSize, 0, nullptr,
               &allocator, &allocator);
    // `lzmaSize` went in as the capacity and came back as the packed size; cutting the buffer to
    // it makes `lzma.size()` the true input length below.
    lzma.resize(lzmaSize);

    Bytes output(data.size());
    const int rounds = 3;
    double kervSeconds = 1e30;
    double lzmaSeconds = 1e30;
    bool kervSame = true;
    bool lzmaSame = true;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        // `kervSame` stands last so that the decoder still runs, and is still timed, after a
        // failed round.
        kervSame = DecodeKerv(kerv, output) && output == data && kervSame;
        kervSeconds = std::min(kervSeconds, Seconds(start));

        // Clears what the Kerv decoder left, since those correct bytes could otherwise hide a
        // failure of the LZMA decoder.
        std::fill(output.begin(), output.end(), 0);
        start = std::chrono::steady_clock::now();
        // Both sizes are read and overwritten by the call, so each round sets them afresh.
        SizeT outSize = output.size();
        SizeT inSize = lzma.size();
        ELzmaStatus status;
        const SRes result = LzmaDecode(output.data(), &outSize, lzma.data(), &inSize, properties, LZMA_PROPS_SIZE,
                                       LZMA_FINISH_END, &status, &allocator);
        lzmaSeconds = std::min(lzmaSeconds, Seconds(start));
        lzmaSame = result == SZ_OK && outSize == data.size() && output == data && lzmaSame;
    }

    // Decision counts from the counting copies.
    CountedKervDecodeAll(kerv.data(), kerv.size(), output.data(), output.size());
    {
        SizeT outSize = output.size();
        SizeT inSize = lzma.size();
        ELzmaStatus status;
        Counted_LzmaDecode(output.data(), &outSize, lzma.data(), &inSize, properties, LZMA_PROPS_SIZE,
                           LZMA_FINISH_END, &status, &allocator);
    }

    const double size = double(data.size());
    // Speed comes from the fastest timed round, the decisions from the separate counting run. For
    // 33,554,432 bytes in 0.5 s with 67,108,864 decisions it prints 67.11 MB/s, 2.000 decisions
    // per byte and 7.45 ns per decision.
    auto line = [&](const char* name, size_t packed, double seconds, unsigned long long decisions, bool same) {
        std::printf("  %-9s %10zu (%5.1f%%)  decode %7.2f MB/s  %6.3f decisions/byte  %6.2f ns/decision%s\n", name,
                    packed, 100.0 * packed / size, size / 1e6 / seconds, decisions / size,
                    seconds * 1e9 / double(decisions), same ? "" : "  ROUND TRIP FAILED");
    };
    line("Kerv", kerv.size(), kervSeconds, g_countedKervDecisions, kervSame);
    line("LZMA SDK", lzma.size(), lzmaSeconds, g_countedDecisions, lzmaSame);
    std::fflush(stdout);
    return 0;
}
