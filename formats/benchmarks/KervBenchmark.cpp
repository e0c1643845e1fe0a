// Kerv throughput and ratio next to zlib level 6 on the same data.
// Usage: formats_KervBenchmark [file ...]
// Without files it measures generated text, this program's own code and a mix
// with random bytes and runs.
#include <windows.h>
#include <shellapi.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/KervDecoder.h"
#include "formats/KervEncoder.h"
#include "formats/tests/KervTestStreams.h"

using KervTest::Bytes;

namespace {

Bytes ReadFile(const wchar_t* path)
{
    // A file that cannot be opened gives an empty result, which Measure skips without printing a
    // line.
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

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts in millions of bytes, not MiB: 4,194,304 bytes in 0.5 s give 8.39. A time too short for
// the clock gives 0 instead of a division by zero.
double MegabytesPerSecond(size_t bytes, double seconds)
{
    return seconds > 0 ? bytes / 1e6 / seconds : 0;
}

void Measure(const char* name, const Bytes& data, bool x86)
{
    if (data.empty())
        return;
    // Data under 4 MiB is decoded five times, larger data twice. The fastest round is reported,
    // which keeps interruptions by other processes out of the figure; encoding is timed once.
    const int rounds = data.size() < (4u << 20) ? 5 : 2;

    auto start = std::chrono::steady_clock::now();
    const Bytes packed = KervTest::Encode(data, {.x86Filter = x86});
    const double encodeSeconds = Seconds(start);

    Bytes output(data.size());
    double decodeSeconds = 1e30;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        // A new decoder for each round, so every round starts at the stream header and includes
        // the decoder's own set-up.
        KervDecoder decoder;
        const uint8_t* input = packed.data();
        size_t inputLeft = packed.size();
        start = std::chrono::steady_clock::now();
        // The extraction engine's buffers: 1 MiB of output a step.
        size_t done = 0;
        int result = KervDecoder::kOk;
        while (result == KervDecoder::kOk) {
            uint8_t* out = output.data() + done;
            size_t outputLeft = std::min<size_t>(1 << 20, output.size() - done);
            const size_t offered = outputLeft;
            result = decoder.Decode(input, inputLeft, out, outputLeft);
            // Decode lowers `outputLeft` by what it wrote, so the difference from `offered` is
            // this step's output.
            done += offered - outputLeft;
            // Without this exit a stream that stops short would loop forever. `result` stays kOk
            // then, and the check below reports the round as failed.
            if (result == KervDecoder::kOk && offered == outputLeft && inputLeft == 0)
                break;
        }
        decodeSeconds = std::min(decodeSeconds, Seconds(start));
        // Compared after the clock has been read, so the check costs the decoder nothing. One
        // failed round keeps `same` false for the rest.
        same = same && result == KervDecoder::kEnd && output == data;
    }

    // compressBound gives the largest size zlib can need for this input. compress2 takes that as
    // the capacity and replaces it with the size really used.
    uLongf deflatedSize = compressBound(static_cast<uLong>(data.size()));
    Bytes deflated(deflatedSize);
    start = std::chrono::steady_clock::now();
    compress2(deflated.data(), &deflatedSize, data.data(), static_cast<uLong>(data.size()), 6);
    const double deflateSeconds = Seconds(start);
    double inflateSeconds = 1e30;
    for (int round = 0; round < rounds; ++round) {
        // Set again in each round, because uncompress reads it as the capacity and overwrites it
        // with the size produced.
        uLongf inflatedSize = static_cast<uLongf>(output.size());
        start = std::chrono::steady_clock::now();
        uncompress(output.data(), &inflatedSize, deflated.data(), deflatedSize);
        inflateSeconds = std::min(inflateSeconds, Seconds(start));
    }

    std::printf("%-22s %10zu bytes%s\n", name, data.size(), same ? "" : "  ROUND TRIP FAILED");
    std::printf("  Kerv     %10zu (%5.1f%%)  encode %7.2f MB/s  decode %7.2f MB/s\n", packed.size(),
                100.0 * packed.size() / data.size(), MegabytesPerSecond(data.size(), encodeSeconds),
                MegabytesPerSecond(data.size(), decodeSeconds));
    std::printf("  zlib -6  %10lu (%5.1f%%)  encode %7.2f MB/s  decode %7.2f MB/s\n",
                static_cast<unsigned long>(deflatedSize), 100.0 * deflatedSize / data.size(),
                MegabytesPerSecond(data.size(), deflateSeconds), MegabytesPerSecond(data.size(), inflateSeconds));
    std::fflush(stdout);
}

}  // namespace

int main()
{
    // The narrow main of MinGW; the arguments are taken in their wide form.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1) {
        for (int i = 1; i < argc; ++i) {
            const std::wstring path = argv[i];
            // Only files with a program extension, in upper or lower case, are coded with the x86
            // filter. The length test keeps the pointer from landing before the start of a short
            // path.
            const bool code = path.size() > 4 && (_wcsicmp(path.c_str() + path.size() - 4, L".exe") == 0 ||
                                                  _wcsicmp(path.c_str() + path.size() - 4, L".dll") == 0);
            char name[64];
            // Keeps the end of a long path, where the file name is, to fit the 22-character
            // column: a path of 30 characters is printed from index 8.
            std::snprintf(name, sizeof(name), "%ls", path.c_str() + (path.size() > 22 ? path.size() - 22 : 0));
            Measure(name, ReadFile(argv[i]), code);
        }
        return 0;
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const Bytes program = ReadFile(self);
    const Bytes text = KervTest::MakeText(4 << 20, 1);
    Measure("generated text", text, false);
    Measure("own program (x86)", program, true);
    Bytes mixed = text;
    mixed.insert(mixed.end(), program.begin(), program.end());
    const Bytes random = KervTest::MakeRandom(1 << 20, 2);
    mixed.insert(mixed.end(), random.begin(), random.end());
    const Bytes runs = KervTest::MakeRuns(2 << 20, 3);
    mixed.insert(mixed.end(), runs.begin(), runs.end());
    // The filter runs over the text, random bytes and runs as well, so the round trip also shows
    // that it restores data that is not code.
    Measure("mixed", mixed, true);
    return 0;
}
