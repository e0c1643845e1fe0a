/*
 * Builds the surroundings a converter needs, so that a test can drive it without a real archive or
 * disk. A test creates a ConverterBench, describes entries and blocks in its archive record, and
 * passes the result of Job to the converter. The job points back into the bench, which therefore
 * has to outlive the converter's work. Input bytes come from an ItemsDevice wrapped in a device
 * helper, and MakeData supplies repeatable contents for them. Volume answers can be changed
 * through the bench's linker at any time.
 */
#pragma once

// What the data converter tests share: a coder collection with the store
// coder and the coder libraries of the program's Coders folder, a format
// module whose volume answers a test sets, a device of several in-memory items,
// and archive records with entries and blocks.

#include "common/CoderCollection.h"
#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/StoreCoder.h"
#include "common/tests/support/FakeFormatLinker.h"
#include "engine/DataConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ConverterTest {

using Bytes = std::vector<std::uint8_t>;

// Answers the volume queries: free bytes from a queue (then `freeBytes`), and
// the readable bytes as min(asked, `readable`), written as the whole 16-byte
// space record.
class VolumeFormatLinker : public Common::Testing::FakeFormatLinker {
public:
    Base::ResultWord GetAvailReadSpaceInfo(Common::InstanceHandle, std::uint64_t amount, std::uint64_t* answer) override
    {
        ++readQueries;
        // Asked for 100 with readable at 40, the answer is 40; asked for 30, it is 30.
        answer[0] = amount < readable ? amount : readable;
        answer[1] = 0;
        return 1;
    }
    Base::ResultWord GetAvailWriteSpaceInfo(Common::InstanceHandle, Common::Format::WriteSpaceAnswer* answer) override
    {
        ++writeQueries;
        answer->reserved = 0;
        // Each query uses up one queued value. With 10 and 20 queued and freeBytes at 500, the
        // answers run 10, 20, 500, 500.
        if (!freeQueue.empty()) {
            answer->freeBytes = freeQueue.front();
            freeQueue.pop_front();
        } else {
            answer->freeBytes = freeBytes;
        }
        return 1;
    }

    // The largest positive signed 64-bit value, so by default space never limits a test and the
    // number stays positive even if it is read as signed.
    std::uint64_t readable = ~std::uint64_t{0} >> 1;
    std::uint64_t freeBytes = ~std::uint64_t{0} >> 1;
    std::deque<std::uint64_t> freeQueue;
    int readQueries = 0;
    int writeQueries = 0;
};

// Items 0, 1, 2 ... over byte vectors; a handle is item + 1.
class ItemsDevice : public Common::Device {
public:
    explicit ItemsDevice(std::vector<Bytes> items) : items_(std::move(items)), positions_(items_.size()) {}

    // Opening an item again gives the same handle and rewinds it, so two opens of one item share a
    // single position. Handles start at 1, which leaves 0 free to mean none.
    Base::ResultWord Open(std::uint32_t item, std::uint32_t, std::uint32_t* handle) override
    {
        if (item >= items_.size())
            return 0x1000200;
        *handle = item + 1;
        positions_[item] = 0;
        return 1;
    }
    Base::ResultWord Close(std::uint32_t) override { return 1; }
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override
    {
        // Handle 0 wraps around to a huge index, and at() throws for it as for any unknown handle.
        const Bytes& item = items_.at(handle - 1);
        std::uint64_t& at = positions_.at(handle - 1);
        const std::uint64_t left = item.size() - at;
        // A 10-byte item at position 8, asked for 4 bytes, gives 2. The next read gives 0 and
        // still answers 1, so the end shows in the count and not in the result.
        const auto n = static_cast<std::uint32_t>(left < count ? left : count);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n)
            std::memcpy(buffer, item.data() + at, n);
        at += n;
        *done = n;
        ++reads;
        return 1;
    }
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override
    {
        std::uint64_t& at = positions_.at(handle - 1);
        // Only distances from the start are accepted. The position just after the last byte is
        // allowed, and a refused seek leaves the old position as it was.
        if (origin != 0 || distance > items_.at(handle - 1).size())
            return 0x1000A00;
        at = distance;
        if (position)
            *position = at;
        return 1;
    }

    int reads = 0;

private:
    // Must stay declared before positions_, whose initializer takes its length from this vector
    // after the items have been moved in.
    std::vector<Bytes> items_;
    std::vector<std::uint64_t> positions_;
};

// The macro has to be a wide string literal, since it initializes a std::wstring.
inline std::wstring CodersFolder() { return std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Coders"; }

enum class DataKind { Random, Text, Zeros };

// The same kind, size and seed give the same bytes on each run, because the generator's sequence
// is fixed by the C++ standard.
inline Bytes MakeData(DataKind kind, std::size_t size, std::uint32_t seed = 1)
{
    // The vector starts out zero-filled, which is already the finished result for Zeros.
    Bytes data(size);
    std::mt19937 random(seed);
    static const char* const kWords[] = {"archive ", "entry ", "volume ", "block ", "coder ", "\r\n"};
    if (kind == DataKind::Random) {
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
    } else if (kind == DataKind::Text) {
        std::size_t at = 0;
        // Whole words are drawn until the size is reached, and the last one is cut off wherever
        // the data ends.
        while (at < size)
            for (const char* word = kWords[random() % 6]; *word && at < size; ++word)
                data[at++] = static_cast<std::uint8_t>(*word);
    }
    return data;
}

// Tests fill this by position, so the field order matters: {0, 10, 0} means packed 0, original 10,
// position 0, with the checksum left at 0.
struct BlockPlan {
    std::int64_t packed = 0;
    std::int64_t original = 0;
    std::int64_t position = 0;
    std::uint32_t checksum = 0;
};

// The environment of one converter: coders, a format instance, an archive.
class ConverterBench {
public:
    ConverterBench()
    {
        coders.RegisterLinker(std::make_unique<Common::Coder::StoreLinker>());
        coders.LoadFolder(CodersFolder().c_str());
        format.SetLinker(&linker);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(format.Create(0), 1u);
        archive.Create();
        archive.SetInt(Common::Helper::ArchiveInfo::kChecksumKind, srnd::kChecksumCrc32);
    }
    ~ConverterBench()
    {
        // The format instance is released first, while the linker it was created through still
        // exists.
        format.Reset();
        coders.Clear();
    }

    Common::Helper::FileInfo AddEntry(const wchar_t* method, std::int32_t level, std::int32_t cryptType,
                                      const std::vector<BlockPlan>& blocks, std::int32_t bufferMode = 1)
    {
        Common::Helper::FileInfo entry;
        entry.Create();
        entry.SetPath(L"entry");
        entry.SetMethodName(method);
        entry.SetCoderParam2(level);
        entry.SetBufferMode(bufferMode);
        entry.SetCryptType(cryptType);
        Common::Helper::BlockInfoList list = entry.GetBlockList();
        for (const BlockPlan& plan : blocks)
            list.Add(MakeBlock(plan));
        archive.GetFileList().Add(entry);
        return entry;
    }

    static Common::Helper::BlockInfo MakeBlock(const BlockPlan& plan)
    {
        Common::Helper::BlockInfo block;
        block.Create();
        block.SetPackedSize(plan.packed);
        block.SetOriginalSize(plan.original);
        block.SetDataPosition(plan.position);
        block.SetChecksum(plan.checksum);
        return block;
    }

    // Input may be null for converters that never read from a device. The coders are passed as a
    // pointer to the bench's own collection.
    srnd::ConverterJob Job(Common::DeviceHelper* input)
    {
        srnd::ConverterJob job;
        job.archive = archive;
        job.format = format;
        job.input = input;
        job.coders = &coders;
        return job;
    }

    Common::Coder::Collection coders;
    VolumeFormatLinker linker;
    Common::Format::Object format;
    Common::Helper::ArchiveInfo archive;
};

}  // namespace ConverterTest
