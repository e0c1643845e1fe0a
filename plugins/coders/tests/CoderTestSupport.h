#pragma once

// Drives a coder library through the real contract: the coder collection
// loads <program folder>\Coders\<Name>.dll through its linker, and every run
// below goes through the 15 exports exactly as a data converter calls them.

#include "common/CoderCollection.h"
#include "common/CoderObject.h"
#include "common/FormatInfo.h"
#include "common/StoreCoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace CoderTest {

using Bytes = std::vector<std::uint8_t>;

inline std::wstring ProgramFolder() { return std::wstring(MEKTO_BINARY_DIR) + L"\\bin"; }

inline std::wstring WideName(const char* name)
{
    return std::wstring(name, name + std::char_traits<char>::length(name));
}

// Every call answer of one run and its output.
struct RunResult {
    Base::ResultWord answer = 0;  // the first failure, else the last answer
    Bytes output;
    std::uint32_t calls = 0;      // buffer calls made
};

// How a run cuts its work: 0 takes the sizes the coder asked for at init.
struct Chunking {
    std::uint32_t inputBlock = 0;
    std::uint32_t room = 0;
};

class LoadedCoder {
public:
    explicit LoadedCoder(const char* name) : LoadedCoder(name, name) {}
    // A coder of a library that holds coders of other names.
    LoadedCoder(const char* library, const char* name) : name_(WideName(name))
    {
        collection_.RegisterLinker(std::make_unique<Common::Coder::StoreLinker>());
        const std::wstring path = ProgramFolder() + L"\\Coders\\" + WideName(library) + L".dll";
        loadAnswer_ = collection_.LoadModule(path.c_str());
    }
    ~LoadedCoder() { collection_.Clear(); }

    Base::ResultWord LoadAnswer() const { return loadAnswer_; }
    // Coder parameter 1 of the runs that follow, in both directions.
    void SetParam1(std::int32_t value) { param1_ = value; }
    Common::Coder::Collection& Collection() { return collection_; }

    // A fresh instance for one stream, as a converter gets it.
    Base::ResultWord NewInstance(Common::Coder::Object& object)
    {
        return collection_.GetCoderByName(name_.c_str(), object);
    }

    RunResult Compress(const Bytes& data, int level = 0, Chunking chunking = {},
                       std::uint64_t announcedOriginal = ~std::uint64_t{0})
    {
        const CoderBufferBlock sizes{0, 0, 0, announcedOriginal == ~std::uint64_t{0} ? data.size() : announcedOriginal};
        return Run(true, data, level, sizes, chunking);
    }

    // The packed size is announced as the block's unless told otherwise;
    // packed 0 and original ~0 announce no sizes.
    RunResult Uncompress(const Bytes& packed, std::uint64_t original, Chunking chunking = {},
                         std::uint64_t announcedPacked = ~std::uint64_t{0})
    {
        // An original size of ~0 is announced as none at all.
        const CoderBufferBlock sizes{0, 0, announcedPacked == ~std::uint64_t{0} ? packed.size() : announcedPacked,
                                     original == ~std::uint64_t{0} ? 0 : original};
        return Run(false, packed, 0, sizes, chunking);
    }

private:
    // One run in either direction over a fresh instance: init with the sizes,
    // the input in blocks, the output drained after each, and the final call.
    // The last block of a compression is followed by the flush call.
    RunResult Run(bool compressing, const Bytes& input, int level, CoderBufferBlock sizes, Chunking chunking)
    {
        Common::Coder::Object object;
        RunResult result;
        result.answer = NewInstance(object);
        if (!Base::IsSuccess(result.answer))
            return result;
        Common::Coder::LinkerIntf& linker = *object.GetCoderLinker();
        const Common::InstanceHandle instance = object.GetInstance();
        Common::Helper::CompressOption option;
        option.Create();
        if (compressing)
            option.SetParam(Common::Helper::CompressOption::kParam2, level);
        if (param1_ != 0)
            option.SetParam(Common::Helper::CompressOption::kParam1, param1_);
        result.answer = compressing ? linker.InitCompress(instance, option.GetRaw(), &sizes)
                                    : linker.InitUncompress(instance, option.GetRaw(), &sizes);
        if (!Base::IsSuccess(result.answer))
            return result;
        const std::uint32_t block = chunking.inputBlock ? chunking.inputBlock : static_cast<std::uint32_t>(sizes.readSize);
        const std::uint32_t room = chunking.room ? chunking.room : sizes.outBufferSize;
        Bytes buffer(room);
        std::size_t offset = 0;
        do {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(block, input.size() - offset));
            if (count) {
                result.answer = compressing ? linker.PrepareCompressBuffer(instance, input.data() + offset, count)
                                            : linker.PrepareUncompressBuffer(instance, input.data() + offset, count);
                if (!Base::IsSuccess(result.answer))
                    break;
                offset += count;
                if (compressing && offset == input.size())
                    linker.FlushCompressBuffer(instance);
            }
            if (!Drain(result, [&](std::uint32_t* produced) {
                    return compressing ? linker.CompressBuffer(instance, buffer.data(), room, produced)
                                       : linker.UncompressBuffer(instance, buffer.data(), room, produced);
                }, buffer))
                break;
        } while (offset < input.size());
        const Base::ResultWord final = compressing ? linker.FinalCompress(instance) : linker.FinalUncompress(instance);
        if (Base::IsSuccess(result.answer) && !Base::IsSuccess(final))
            result.answer = final;
        return result;
    }

    // Buffer calls until the block is used up (769) or a failure; a coder that
    // answers 1 without end is stopped and reported.
    template <typename Call>
    static bool Drain(RunResult& result, Call call, const Bytes& buffer)
    {
        constexpr std::uint32_t kCallLimit = 20'000'000;
        for (;;) {
            std::uint32_t produced = 0;
            result.answer = call(&produced);
            ++result.calls;
            if (!Base::IsSuccess(result.answer))
                return false;
            if (produced > buffer.size()) {
                ADD_FAILURE() << "the coder produced more than the room";
                result.answer = 0;
                return false;
            }
            result.output.insert(result.output.end(), buffer.begin(), buffer.begin() + produced);
            if (result.answer == Base::Result::SuccessUsedUp)
                return true;
            if (result.answer != Base::Result::Success || result.calls > kCallLimit) {
                ADD_FAILURE() << "unexpected buffer answer " << result.answer << " after " << result.calls << " calls";
                result.answer = 0;
                return false;
            }
        }
    }

    std::int32_t param1_ = 0;
    std::wstring name_;
    Base::ResultWord loadAnswer_ = 0;
    Common::Coder::Collection collection_;
};

// Sample data of the three kinds the coders meet.
enum class DataKind { Random, Text, Zeros };

inline Bytes MakeData(DataKind kind, std::size_t size, std::uint32_t seed = 1)
{
    Bytes data(size);
    std::mt19937 random(seed);
    static const char* const kWords[] = {"archive ", "entry ",  "volume ", "block ", "coder ",
                                         "stream ",  "header ", "the ",    "of ",    "\r\n"};
    switch (kind) {
    case DataKind::Random:
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
        break;
    case DataKind::Text: {
        std::size_t at = 0;
        while (at < size) {
            const char* word = kWords[random() % 10];
            for (; *word && at < size; ++word)
                data[at++] = static_cast<std::uint8_t>(*word);
        }
        break;
    }
    case DataKind::Zeros:
        break;
    }
    return data;
}

}  // namespace CoderTest

namespace CoderTest {

// Files the host interop steps share with the Wine tests.
inline std::wstring InteropPath(const wchar_t* relative)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\coder-interop\\" + relative;
}

inline Bytes ReadWholeFile(const std::wstring& path)
{
    Bytes bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        ADD_FAILURE() << "cannot open a sample of the interop step";
        return bytes;
    }
    std::uint8_t chunk[65536];
    for (std::size_t count; (count = fread(chunk, 1, sizeof chunk, file)) != 0;)
        bytes.insert(bytes.end(), chunk, chunk + count);
    fclose(file);
    return bytes;
}

inline bool WriteWholeFile(const std::wstring& path, const Bytes& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

}  // namespace CoderTest
