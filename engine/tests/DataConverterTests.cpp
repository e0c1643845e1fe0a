/*
 * Drives the three data converters over in-memory devices and checks the status word of each step,
 * the bytes and the checksum. Compress pumps plain data through ToNormal and keeps the coded
 * blocks with the cipher header and trailer; Uncompress hands all of that to FromNormal, and the
 * round-trip tests compare both ends. The tests share one order of calls: Prepare with a job,
 * BeginRead for an entry and block, Read until the word no longer asks for more, then EndEntry.
 * Volume ends are played by free and readable sizes set on the bench's linker, so one entry can
 * cross volumes without real files.
 */
#include "DataConverterTestSupport.h"

#include "crypto/tests/support/CryptorDrive.h"
#include "engine/FromNormalDataConverter.h"
#include "engine/ToNoConvDataConverter.h"
#include "engine/ToNormalDataConverter.h"
#include "platform/Checksum.h"

#include <gtest/gtest.h>

using namespace ConverterTest;
namespace Status = srnd::ConverterStatus;

namespace {

// The whole hand-over from Compress to Uncompress. A block's position is an offset into data,
// because data becomes the content of the reader's device; header and trailer travel beside the
// coded bytes, not inside them.
struct Packed {
    Base::ResultWord answer = 0;   // the first failure, else the end answer of the last block
    Bytes data;                    // every block's output, one after the other
    std::vector<BlockPlan> blocks; // packed sizes and positions filled in
    // Empty without encryption; otherwise what GetHeader returned before the first block.
    Bytes header;
    // Stays empty without encryption, for kCryptKeyBaseXor, and when Compress returns early.
    Bytes trailer;
    // The converter's checksum as it stood after the last block. It is taken over the plain bytes,
    // so the one-block test can compare it with a CRC-32 of the input.
    std::uint32_t checksum = 0;
};

// Codes `data` as one entry of `blockCount` blocks through ToNormal's Read,
// the way the compress job does.
Packed Compress(const wchar_t* method, std::int32_t cryptType, const Bytes& data, std::uint32_t blockCount = 1)
{
    ConverterBench bench;
    ItemsDevice device({data});
    Common::DeviceHelper input(&device);
    std::uint32_t handle = 0;
    EXPECT_EQ(input.Open(0, 0, &handle), 1u);
    Packed packed;
    // Integer division; the last block takes the remainder. 300001 bytes in 3 blocks give a share
    // of 100000 and blocks of 100000, 100000 and 100001.
    const std::int64_t share = static_cast<std::int64_t>(data.size() / blockCount);
    for (std::uint32_t i = 0; i < blockCount; ++i)
        packed.blocks.push_back({0, i + 1 == blockCount ? static_cast<std::int64_t>(data.size()) - share * i : share});
    bench.AddEntry(method, 1, cryptType, packed.blocks);

    std::unique_ptr<Common::EnCryptor> encryptor;
    if (cryptType) {
        encryptor = CryptoTest::MakeEncryptor(cryptType);
        encryptor->SetType(cryptType);
        EXPECT_EQ(encryptor->InitWithPassword(L"Secret7", 7, CryptoTest::kCheckValue), 1u);
        // Room for the header; the length that comes back tells how many of these bytes count, and
        // no others are kept.
        std::uint8_t header[19] = {};
        std::uint8_t length = 0;
        encryptor->GetHeader(header, length);
        // The decryptor is later initialised from exactly these bytes, together with the same
        // password and check value.
        packed.header.assign(header, header + length);
    }
    srnd::ConverterJob job = bench.Job(&input);
    // The job borrows the raw pointer. The unique_ptr is declared before the converter, so the
    // encryptor is destroyed after it.
    job.encryptor = encryptor.get();
    srnd::ToNormalDataConverter converter;
    std::uint64_t sourceOffset = 0;
    // The converter keeps the address of sourceOffset and moves it on as it reads the source; the
    // expectation at the end of each block relies on that, so the variable must live as long as
    // the converter is in use.
    packed.answer = converter.Prepare(job, &sourceOffset);
    if (packed.answer != 1)
        return packed;
    std::uint32_t crc = 0;
    for (std::uint32_t block = 0; block < blockCount; ++block) {
        // Every block gets its own BeginRead and EndEntry, while the converter and the encryptor
        // stay the same for the whole entry.
        packed.answer = converter.BeginRead(handle, 0, block);
        if (!Base::IsSuccess(packed.answer))
            return packed;
        // Noted before the first Read of the block, so that the packed size can be taken
        // afterwards as the growth of data since this point.
        packed.blocks[block].position = static_cast<std::int64_t>(packed.data.size());
        Base::ResultWord answer = 0;
        // Reads at least once, so an empty block still gets its end from the coder. Only Chunk
        // asks for another round here: a word such as VolumeFull leaves the loop and reaches the
        // caller in answer, where the tests' check for BlockDone fails.
        do {
            const std::uint8_t* chunk = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            std::uint32_t readCount = 0;
            answer = converter.Read(handle, &chunk, &length, &consumed, &readCount);
            if (!Base::IsSuccess(answer))
                break;
            // The last chunk arrives together with the end word, so the bytes are taken before the
            // loop condition looks at the answer.
            packed.data.insert(packed.data.end(), chunk, chunk + length);
        } while (answer == Status::Chunk);
        packed.blocks[block].packed = static_cast<std::int64_t>(packed.data.size()) - packed.blocks[block].position;
        crc = converter.GetChecksum();
        packed.blocks[block].checksum = crc;
        // Called even when Read failed, so the entry is closed on both paths; the failure of Read
        // is then the one reported.
        const Base::ResultWord ended = converter.EndEntry();
        if (!Base::IsSuccess(answer)) {
            packed.answer = answer;
            return packed;
        }
        // A successful EndEntry does not hide the word of Read: the caller needs that one to tell
        // BlockDone from BlockDoneVolumeFull.
        packed.answer = Base::IsSuccess(ended) ? answer : ended;
        // The source offset runs over the whole entry, not from each block's start. For 300001
        // bytes in 3 blocks it must be 100000, 200000 and then 300000 + 1, the remainder being
        // added after the last block.
        EXPECT_EQ(sourceOffset, static_cast<std::uint64_t>(share) * (block + 1) +
                                    (block + 1 == blockCount ? data.size() - share * blockCount : 0));
    }
    packed.checksum = crc;
    // Fetched after the last block, when the encryptor has seen every byte. kCryptKeyBaseXor is
    // left out here and in Uncompress alike; the two conditions must stay the same, or a trailer
    // would be checked that was never saved.
    if (encryptor && cryptType != Common::kCryptKeyBaseXor) {
        std::uint8_t trailer[19] = {};
        std::uint8_t length = 0;
        encryptor->GetTrailer(trailer, length);
        packed.trailer.assign(trailer, trailer + length);
    }
    return packed;
}

struct Unpacked {
    // 1 when every block was read and ended well, otherwise the word of the step that stopped the
    // run.
    Base::ResultWord answer = 0;
    Bytes data;
    // Starts as true so that runs without a trailer pass the same check as the others.
    bool trailerMatched = true;
    std::uint32_t lastChecksum = 0;
};

// Decodes what Compress made, block by block, with a fresh converter and decryptor. A readable of
// 0 leaves the bench's own setting; any other value limits how much the linker says can be read
// from a volume, which makes the reader cross volume ends inside a block.
Unpacked Uncompress(const wchar_t* method, std::int32_t cryptType, const Packed& packed, std::uint64_t readable = 0)
{
    ConverterBench bench;
    if (readable)
        bench.linker.readable = readable;
    ItemsDevice device({packed.data});
    Common::DeviceHelper input(&device);
    std::uint32_t handle = 0;
    EXPECT_EQ(input.Open(0, 0, &handle), 1u);
    bench.AddEntry(method, 0, cryptType, packed.blocks);
    std::unique_ptr<Common::DeCryptor> decryptor;
    // Password, check value and header must be those of the encoding side, since the keys of both
    // sides come from them.
    if (cryptType) {
        decryptor = CryptoTest::MakeDecryptor(cryptType);
        decryptor->SetType(cryptType);
        decryptor->InitWithPassword(L"Secret7", 7, CryptoTest::kCheckValue, packed.header.data(),
                                    static_cast<std::uint32_t>(packed.header.size()), 1);
        // The decryptor is given the upper 16 bits of the 32-bit check value to compare with.
        EXPECT_TRUE(decryptor->PasswordMatched(CryptoTest::kCheckValue >> 16));
    }
    srnd::ConverterJob job = bench.Job(&input);
    job.decryptor = decryptor.get();
    srnd::FromNormalDataConverter converter;
    Unpacked unpacked;
    unpacked.answer = converter.Prepare(job);
    // The condition also covers Prepare: if that does not answer 1, no block is begun. A failed
    // block likewise keeps the next one from starting.
    for (std::uint32_t block = 0; block < packed.blocks.size() && unpacked.answer == 1; ++block) {
        unpacked.answer = converter.BeginRead(handle, 0, block);
        if (!Base::IsSuccess(unpacked.answer))
            return unpacked;
        Base::ResultWord answer = 0;
        // Unlike the loop in Compress, this one goes on after VolumeFull: for the reader the end
        // of a volume lies in the middle of the data, and the next Read continues in the next
        // volume.
        do {
            const std::uint8_t* chunk = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            answer = converter.Read(handle, &chunk, &length, &consumed, nullptr);
            if (!Base::IsSuccess(answer))
                break;
            unpacked.data.insert(unpacked.data.end(), chunk, chunk + length);
        } while (answer == Status::Chunk || answer == Status::VolumeFull);
        unpacked.lastChecksum = converter.GetChecksum();
        const Base::ResultWord ended = converter.EndEntry();
        // A failed Read comes first, then a failed EndEntry. Any success is turned into 1, because
        // EndEntry can succeed with another word (769 in the tests below) and the loop condition
        // would take that for a stop.
        unpacked.answer = !Base::IsSuccess(answer) ? answer : (Base::IsSuccess(ended) ? 1u : ended);
        // A block that ended well must have ended with BlockDone itself; another success word,
        // such as BlockDoneVolumeFull, is an error on the reading side.
        if (Base::IsSuccess(answer)) {
            EXPECT_EQ(answer, Status::BlockDone);
        }
    }
    if (decryptor && cryptType != Common::kCryptKeyBaseXor)
        unpacked.trailerMatched =
            decryptor->VerifyTrailer(packed.trailer.data(), static_cast<std::uint32_t>(packed.trailer.size())) != 0;
    return unpacked;
}

// One parameter of the round trips. A cryptType of 0 means that no cryptor is made and the job's
// pointer stays null.
struct MethodAndCrypt {
    const wchar_t* method;
    std::int32_t cryptType;
};

// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// MethodAndCrypt; without it a failing case would be printed as raw bytes. Each wide character is
// narrowed by itself, which suits the plain ASCII method names.
void PrintTo(const MethodAndCrypt& c, std::ostream* out)
{
    *out << std::string(c.method, c.method + wcslen(c.method)) << " crypt " << c.cryptType;
}

class ConverterRoundTrip : public testing::TestWithParam<MethodAndCrypt> {};

}  // namespace

TEST_P(ConverterRoundTrip, EveryKindAndSizeComesBackThroughToNormalAndFromNormal)
{
    const auto [method, cryptType] = GetParam();
    // Every kind in the small sizes; 8 MiB (many coder blocks) once, as text,
    // to keep the case within a few seconds under Wine.
    for (DataKind kind : {DataKind::Random, DataKind::Text, DataKind::Zeros}) {
        // Ten rounds for each parameter: three kinds in three small sizes, plus the text of 8 <<
        // 20 = 8388608 bytes.
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{8} << 20}) {
            if (size > 65536 && kind != DataKind::Text)
                continue;
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", size " << size);
            const Bytes data = MakeData(kind, size);
            const Packed packed = Compress(method, cryptType, data);
            // Fatal, because decoding a stream that was not finished would only add misleading
            // failures.
            ASSERT_EQ(packed.answer, Status::BlockDone);
            // The checksum covers the bytes before coding and encryption, so the expected value is
            // the same for every method and cipher.
            EXPECT_EQ(packed.checksum, Base::Crc32Update(0, data.data(), data.size()));
            const Unpacked unpacked = Uncompress(method, cryptType, packed);
            ASSERT_EQ(unpacked.answer, 1u);
            EXPECT_TRUE(unpacked.data == data);
            EXPECT_TRUE(unpacked.trailerMatched);
            // Both converters sum the plain side, ToNormal on its way in and FromNormal on its way
            // out, so the two must agree.
            EXPECT_EQ(unpacked.lastChecksum, packed.checksum);
        }
    }
}

// An entry coded in several blocks: each block is a stream of its own, the
// encryptor is finished once, on the last block, and the reader crosses
// volumes of a few kilobytes.
TEST_P(ConverterRoundTrip, AnEntryOfSeveralBlocksIsFinishedOnceAndReadAcrossVolumes)
{
    const auto [method, cryptType] = GetParam();
    // One byte more than a multiple of 3, so the last block is longer than the others and the
    // remainder is exercised too.
    const Bytes data = MakeData(DataKind::Text, 300001, 3);
    const Packed packed = Compress(method, cryptType, data, 3);
    ASSERT_EQ(packed.answer, Status::BlockDone);
    // With 5000 readable bytes at a time, a stored block of 100000 bytes takes at least twenty
    // reads, so volume ends fall well inside the blocks.
    const Unpacked unpacked = Uncompress(method, cryptType, packed, 5000);
    ASSERT_EQ(unpacked.answer, 1u);
    EXPECT_TRUE(unpacked.data == data);
    EXPECT_TRUE(unpacked.trailerMatched);
}

// Five methods, each without encryption and with three ciphers: 20 parameters, and so 40 tests
// from the two bodies above. A new method or cipher needs its own rows here to be covered.
INSTANTIATE_TEST_SUITE_P(
    Coders, ConverterRoundTrip,
    testing::Values(MethodAndCrypt{L"Store", 0}, MethodAndCrypt{L"Store", Common::kCryptKeyBaseXor},
                    MethodAndCrypt{L"Store", Common::kCryptAes256}, MethodAndCrypt{L"Store", Common::kCryptLea128},
                    MethodAndCrypt{L"Deflate", 0}, MethodAndCrypt{L"Deflate", Common::kCryptKeyBaseXor},
                    MethodAndCrypt{L"Deflate", Common::kCryptAes256}, MethodAndCrypt{L"Deflate", Common::kCryptLea128},
                    MethodAndCrypt{L"BZ2", 0}, MethodAndCrypt{L"BZ2", Common::kCryptKeyBaseXor},
                    MethodAndCrypt{L"BZ2", Common::kCryptAes256}, MethodAndCrypt{L"BZ2", Common::kCryptLea128},
                    MethodAndCrypt{L"LZMA", 0}, MethodAndCrypt{L"LZMA", Common::kCryptKeyBaseXor},
                    MethodAndCrypt{L"LZMA", Common::kCryptAes256}, MethodAndCrypt{L"LZMA", Common::kCryptLea128},
                    MethodAndCrypt{L"Kerv", 0}, MethodAndCrypt{L"Kerv", Common::kCryptKeyBaseXor},
                    MethodAndCrypt{L"Kerv", Common::kCryptAes256}, MethodAndCrypt{L"Kerv", Common::kCryptLea128}));

TEST(DataConverter, UpdateChecksumTypes)
{
    const std::uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Type 1 adds up the bytes: '1' to '9' are 49 to 57, and their sum is 477.
    EXPECT_EQ(srnd::UpdateChecksum(1, 9, bytes, 0), 477u);
    // 0xFFFFFFFF + 477 is 476 modulo 2^32.
    EXPECT_EQ(srnd::UpdateChecksum(1, 9, bytes, 0xFFFFFFFFu), 476u);  // a 32-bit sum wraps
    EXPECT_EQ(srnd::UpdateChecksum(2, 9, bytes, 0), 0xBB3Du);       // CRC-16/ARC check value
    EXPECT_EQ(srnd::UpdateChecksum(2, 9, bytes, 0xABCD0000u), 0xBB3Du);  // only the low half carries on
    EXPECT_EQ(srnd::UpdateChecksum(3, 9, bytes, 0), 0xCBF43926u);  // CRC-32 check value
    // The result of one call is the start value of the next: "1234" followed by "56789" must give
    // the same CRC as all nine digits at once. The converters depend on this when data comes in
    // chunks.
    EXPECT_EQ(srnd::UpdateChecksum(3, 5, bytes + 4, srnd::UpdateChecksum(3, 4, bytes, 0)), 0xCBF43926u);
    // Types other than 1, 2 and 3, here 0 and 7, hand the start value back unchanged.
    EXPECT_EQ(srnd::UpdateChecksum(0, 9, bytes, 1234u), 1234u);
    EXPECT_EQ(srnd::UpdateChecksum(7, 9, bytes, 1234u), 1234u);
}

TEST(DataConverter, NothingWorksBeforePrepareAndEntryMinusOneIsRefused)
{
    // Made first so it goes last: the converter's copy of the job holds the
    // bench's format instance, released through the bench's linker.
    ConverterBench bench;
    srnd::FromNormalDataConverter converter;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(converter.BeginRead(1, 0, 0), Status::NotReady);
    EXPECT_EQ(converter.Read(1, &data, &length, nullptr, nullptr), Status::NotReady);
    EXPECT_EQ(converter.EndEntry(), Status::NotReady);
    // No format instance: not ready.
    srnd::ConverterJob job = bench.Job(nullptr);
    // Replaces the bench's format instance with an empty object, the one thing this job lacks
    // compared with the next.
    job.format = Common::Format::Object();
    EXPECT_EQ(converter.Prepare(job), Status::NotReady);
    EXPECT_FALSE(converter.IsReady());
    // A job without an input device passes Prepare. The two refusals that follow come from
    // BeginRead, before a byte of input is needed.
    ASSERT_EQ(converter.Prepare(bench.Job(nullptr)), 1u);
    EXPECT_EQ(converter.BeginRead(1, 0xFFFFFFFFu, 0), Status::NoEntry);
    // An unknown method is the collection's answer.
    bench.AddEntry(L"NoSuchMethod", 0, 0, {{10, 10, 0}});
    // Prepare may be called again on the same converter, and it does not look at the method; the
    // unknown name comes to light in BeginRead, which passes on the coder collection's own code.
    ASSERT_EQ(converter.Prepare(bench.Job(nullptr)), 1u);
    EXPECT_EQ(converter.BeginRead(1, 0, 0), Common::Coder::Collection::kNoSuchCoder);
}

// Volume ends while coding: a chunk fits only when the free space is strictly
// larger, so free space equal to the chunk ends the volume.
TEST(ToNormalDataConverter, VolumeStatusWordsAtTheEndOfTheFreeSpace)
{
    // Each free value is the room of one volume. Store hands out 0x10000 bytes as two chunks of
    // 0x8000: with 0x10001 free, the first leaves 0x8001 and the second still fits, but with
    // 0x8000 free the first chunk already fills the volume and the next value is fetched. An empty
    // entry follows the same rule: 0 is not larger than 0, so the volume counts as full.
    const struct {
        std::size_t size;
        std::vector<std::uint64_t> free;
        std::vector<Base::ResultWord> answers;
    } cases[] = {
        {100, {101}, {Status::BlockDone}},
        {100, {100}, {Status::BlockDoneVolumeFull}},
        {100, {40}, {Status::BlockDoneVolumeFull}},
        {0x10000, {0x10001}, {Status::Chunk, Status::BlockDone}},
        {0x10000, {0x8000, 0x8001}, {Status::VolumeFull, Status::BlockDone}},
        {0x10000, {0x8000, 0x8000}, {Status::VolumeFull, Status::BlockDoneVolumeFull}},
        {0, {0}, {Status::BlockDoneVolumeFull}},
        {0, {5}, {Status::BlockDone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", free " << c.free.front());
        ConverterBench bench;
        // The linker hands these out one by one as the converter asks for the free space of a
        // volume.
        bench.linker.freeQueue.assign(c.free.begin(), c.free.end());
        const Bytes data = MakeData(DataKind::Random, c.size);
        ItemsDevice device({data});
        Common::DeviceHelper input(&device);
        bench.AddEntry(L"Store", 0, 0, {{0, static_cast<std::int64_t>(c.size)}}, 0);
        srnd::ToNormalDataConverter converter;
        std::uint64_t sourceOffset = 0;
        ASSERT_EQ(converter.Prepare(bench.Job(&input), &sourceOffset), 1u);
        ASSERT_EQ(converter.BeginRead(1, 0, 0), 1u);
        std::vector<Base::ResultWord> answers;
        Bytes out;
        // Reads exactly as often as answers are expected, so the loop ends even if the converter
        // never reports the end of the block.
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            const std::uint8_t* chunk = nullptr;
            std::uint32_t length = 0;
            answers.push_back(converter.Read(1, &chunk, &length, nullptr, nullptr));
            out.insert(out.end(), chunk, chunk + length);
        }
        EXPECT_EQ(answers, c.answers);
        // The chunk that fills a volume is still handed out whole: with 40 bytes free, one Read
        // returns all 100. Splitting it over the volumes is up to the caller.
        EXPECT_TRUE(out == data);
        // The free space is asked for once per volume, not once per chunk: the 0x10001 case takes
        // two reads and one query.
        EXPECT_EQ(bench.linker.writeQueries, static_cast<int>(c.free.size()));
        EXPECT_EQ(converter.EndEntry(), 769u);
        EXPECT_EQ(sourceOffset, c.size);
    }
}

// Runs the caller decoded elsewhere, coded again: the status tells whether
// the coder holds more, wants the next run, or is done, plus 0x300 when the
// output reaches the end of the free space.
TEST(ToNormalDataConverter, ConvertAnswersFollowTheCoderAndTheVolume)
{
    // Both buffer modes must give the same answers, bytes and checksum.
    for (std::int32_t bufferMode : {0, 1}) {
        SCOPED_TRACE(bufferMode);
        ConverterBench bench;
        bench.linker.freeQueue = {0x5000, 0x4000, 0x10000};
        const Bytes data = MakeData(DataKind::Random, 0x9000);
        bench.AddEntry(L"Store", 0, 0, {{0, 0x9000}}, bufferMode);
        srnd::ToNormalDataConverter converter;
        std::uint64_t sourceOffset = 0;
        // No input device: in this mode the caller passes the source bytes to Convert itself.
        ASSERT_EQ(converter.Prepare(bench.Job(nullptr), &sourceOffset), 1u);
        ASSERT_EQ(converter.BeginConvert(0, 0), 1u);
        const std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        // 0x4000 of the 0x5000 free bytes are used, so the volume stays open. Store holds nothing
        // back, which is why the output is as long as the run.
        EXPECT_EQ(converter.Convert(data.data(), 0x4000, &out, &length, nullptr), Status::ConvertNextRun);
        EXPECT_EQ(length, 0x4000u);
        EXPECT_EQ(std::memcmp(out, data.data(), 0x4000), 0);
        // 0x1000 left of the first volume's 0x5000: this run passes it.
        EXPECT_EQ(converter.Convert(data.data() + 0x4000, 0x4000, &out, &length, nullptr),
                  Status::ConvertNextRun + Status::ConvertVolumeFull);
        // The second volume holds exactly the last run.
        EXPECT_EQ(converter.Convert(data.data() + 0x8000, 0x1000, &out, &length, nullptr), Status::ConvertDone);
        EXPECT_EQ(length, 0x1000u);
        EXPECT_EQ(converter.EndEntry(), 769u);
        // Still readable after EndEntry, and taken over all three runs: 0x4000 + 0x4000 + 0x1000 =
        // 0x9000 bytes.
        EXPECT_EQ(converter.GetChecksum(), Base::Crc32Update(0, data.data(), data.size()));
    }
}

TEST(FromNormalDataConverter, EdgeCasesOfTheReader)
{
    // A block of packed size 0: nothing is read, the coder is asked once.
    {
        ConverterBench bench;
        // The device does hold bytes, so a read made by mistake would succeed and show up in the
        // counter.
        ItemsDevice device({Bytes(10, 0)});
        Common::DeviceHelper input(&device);
        bench.AddEntry(L"Store", 0, 0, {{0, 0, 0}});
        srnd::FromNormalDataConverter converter;
        ASSERT_EQ(converter.Prepare(bench.Job(&input)), 1u);
        ASSERT_EQ(converter.BeginRead(1, 0, 0), 1u);
        const std::uint8_t* chunk = nullptr;
        // Not 0 at the start, so the check below proves that Read sets the length even when there
        // is no output.
        std::uint32_t length = 7;
        EXPECT_EQ(converter.Read(1, &chunk, &length, nullptr, nullptr), Status::BlockDone);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(device.reads, 0);
        EXPECT_EQ(bench.linker.readQueries, 0);
    }
    // A device that runs short, and a pending run handed out first.
    {
        ConverterBench bench;
        // The block claims 200 packed bytes, the device has 100.
        ItemsDevice device({Bytes(100, 7)});
        Common::DeviceHelper input(&device);
        bench.AddEntry(L"Store", 0, 0, {{200, 200, 0}});
        srnd::FromNormalDataConverter converter;
        ASSERT_EQ(converter.Prepare(bench.Job(&input)), 1u);
        ASSERT_EQ(converter.BeginRead(1, 0, 0), 1u);
        const std::uint8_t pending[] = {1, 2, 3};
        // Set after BeginRead. The next Read hands out these three bytes without touching the
        // device; the one after it goes to the device and finds too little there.
        converter.SetPending(pending, 3);
        const std::uint8_t* chunk = nullptr;
        std::uint32_t length = 0;
        EXPECT_EQ(converter.Read(1, &chunk, &length, nullptr, nullptr), Status::Chunk);
        ASSERT_EQ(length, 3u);
        EXPECT_EQ(chunk[2], 3);
        EXPECT_EQ(device.reads, 0);
        EXPECT_EQ(converter.Read(1, &chunk, &length, nullptr, nullptr), Status::ShortRead);
    }
    // Reads never pass the block's packed bytes, whatever the volume holds.
    {
        ConverterBench bench;
        Bytes archive = MakeData(DataKind::Random, 300);
        ItemsDevice device({archive});
        Common::DeviceHelper input(&device);
        // 100 packed bytes from offset 50, with 150 more bytes of the archive behind them that
        // must not be read.
        bench.AddEntry(L"Store", 0, 0, {{100, 100, 50}});
        srnd::FromNormalDataConverter converter;
        ASSERT_EQ(converter.Prepare(bench.Job(&input)), 1u);
        ASSERT_EQ(converter.BeginRead(1, 0, 0), 1u);
        converter.SetKeepCopy(false);
        const std::uint8_t* chunk = nullptr;
        std::uint32_t length = 0;
        EXPECT_EQ(converter.Read(1, &chunk, &length, nullptr, nullptr), Status::BlockDone);
        ASSERT_EQ(length, 100u);
        EXPECT_EQ(std::memcmp(chunk, archive.data() + 50, 100), 0);
    }
}

TEST(FromNormalDataConverter, KeepCopyHoldsEachRawRead)
{
    const Bytes data = MakeData(DataKind::Text, 100000, 2);
    const Packed packed = Compress(L"Deflate", 0, data);
    ConverterBench bench;
    ItemsDevice device({packed.data});
    Common::DeviceHelper input(&device);
    bench.AddEntry(L"Deflate", 0, 0, packed.blocks);
    srnd::FromNormalDataConverter converter;
    ASSERT_EQ(converter.Prepare(bench.Job(&input)), 1u);
    converter.SetKeepCopy(true);
    ASSERT_EQ(converter.BeginRead(1, 0, 0), 1u);
    Bytes raw;
    Base::ResultWord answer = 0;
    do {
        const std::uint8_t* chunk = nullptr;
        std::uint32_t length = 0;
        answer = converter.Read(1, &chunk, &length, nullptr, nullptr);
        // A Read may also just drain output the coder still holds. The copy then has nothing new,
        // and adding it again would double those bytes.
        if (converter.MadeRawRead())
            raw.insert(raw.end(), converter.GetCopy().data, converter.GetCopy().data + converter.GetLastRawRead());
    } while (answer == Status::Chunk);
    EXPECT_EQ(answer, Status::BlockDone);
    // The copy holds the coded bytes as they came from the device, not the decoded output of Read.
    EXPECT_TRUE(raw == packed.data);
    EXPECT_EQ(converter.EndEntry(), 769u);
}

TEST(ToNoConvDataConverter, CopiesStoredBytesAndKeepsTheStoredChecksum)
{
    ConverterBench bench;
    const Bytes archive = MakeData(DataKind::Random, 0x9000);
    ItemsDevice device({archive});
    Common::DeviceHelper input(&device);
    // Here a chunk is cut to the room that is left, unlike in ToNormal: after 0x4000 of the first
    // 0x6000 bytes, the second chunk is 0x2000 long and closes the volume.
    bench.linker.freeQueue = {0x6000, 0x100000};
    // Packed size, plain size, position and stored checksum. The bytes are random and no Deflate
    // stream, which does no harm because this converter never decodes them.
    bench.AddEntry(L"Deflate", 0, 0, {{0x8000, 0x12345, 0x800, 0xCAFEF00D}});
    srnd::ToNoConvDataConverter converter;
    ASSERT_EQ(converter.Prepare(bench.Job(&input)), 1u);
    ASSERT_EQ(converter.BeginRead(1, 0, 0), 1u);
    // Known before the first Read, since it comes from the entry's record and is not computed.
    EXPECT_EQ(converter.GetChecksum(), 0xCAFEF00Du);
    Bytes out;
    std::vector<Base::ResultWord> answers;
    Base::ResultWord answer = 0;
    do {
        const std::uint8_t* chunk = nullptr;
        std::uint32_t length = 0;
        answer = converter.Read(1, &chunk, &length, nullptr, nullptr);
        answers.push_back(answer);
        out.insert(out.end(), chunk, chunk + length);
    } while (answer == Status::Chunk || answer == Status::VolumeFull);
    // 0x4000, then 0x2000 up to the end of the first volume, then the rest.
    EXPECT_EQ(answers, (std::vector<Base::ResultWord>{Status::Chunk, Status::VolumeFull, Status::BlockDone}));
    EXPECT_TRUE(out == Bytes(archive.begin() + 0x800, archive.begin() + 0x8800));
    // Plain 1, where the two coding converters answer 769.
    EXPECT_EQ(converter.EndEntry(), 1u);
    EXPECT_EQ(converter.Finish(), 1u);
}
