/*
 * Builds deterministic test data, compresses it into fixtures, and drives archive readers while
 * recording what they report. Input reaches a reader through an in-memory stream; output comes
 * back through a callback that hands out a vector stream per item and copies its bytes when the
 * reader reports that item's result. The extraction and mutation helpers join these two ends, so
 * the order of GetStream and then SetOperationResult is what fills the recorded outputs. Generated
 * data and mutations share one small number generator whose state the caller holds, which makes a
 * run repeatable from its seed.
 */
#include "kestrix/engine/tests/support/EngineTestSupport.h"

#include <bzlib.h>
#include <zlib.h>

#include <LzmaEnc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/tests/KervTestStreams.h"
#include "platform/tests/HarnessHelpers.h"

#include <gtest/gtest.h>

namespace EngineTest {

namespace {
// Advances a linear congruential generator modulo 2^32 and returns its upper 24 bits. The low bits
// of such a generator repeat after short periods, and callers take small remainders, so the shift
// drops them. From state 1 the new state is 1015568748 and the result 3967065.
std::uint32_t Next(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
} // namespace

Bytes PatternBytes(std::size_t size, std::uint32_t seed)
{
    Bytes bytes(size);
    std::uint32_t state = seed;
    // Keeps the low byte of each draw, so seed 1 starts with 89 (3967065 mod 256). A shorter
    // request with the same seed is a prefix of a longer one.
    for (auto& byte : bytes)
        byte = std::uint8_t(Next(state));
    return bytes;
}

Bytes TextBytes(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {"archive ", "volume ", "block ", "header ", "stream ", "kestrix ",
                                        "decoder ", "the ",     "of ",    "and ",    "\r\n",     "data "};
    Bytes bytes;
    bytes.reserve(size);
    std::uint32_t state = seed;
    while (bytes.size() < size) {
        const char* word = words[Next(state) % 12];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    // The last word can run past the requested size, so the tail is cut off here, possibly in
    // mid-word.
    bytes.resize(size);
    return bytes;
}

// A file that can't be opened gives an empty vector, the same answer as an empty file.
Bytes ReadHostFile(const std::wstring& path)
{
    Bytes bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        std::uint8_t buffer[65536];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), file)) != 0)
            bytes.insert(bytes.end(), buffer, buffer + count);
        std::fclose(file);
    }
    return bytes;
}

bool WriteHostFile(const std::wstring& path, const Bytes& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

Bytes RawDeflate(const Bytes& data, int level)
{
    z_stream stream{};
    // Negative window bits select raw deflate, with no zlib header or checksum around the data.
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Its worst-case size lets the single Z_FINISH call
    // below complete without a loop to enlarge the output.
    Bytes packed(deflateBound(&stream, uLong(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = packed.data();
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

Bytes Bzip2(const Bytes& data, int blockSize100k)
{
    // Room for incompressible input, which grows slightly: 1000 bytes get 1000 + 10 + 600 = 1610.
    // The variable carries the capacity into the call and the packed length out of it.
    unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
    Bytes packed(size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &size,
                             reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data())), unsigned(data.size()),
                             blockSize100k, 0, 0);
    packed.resize(size);
    return packed;
}

namespace {
// Adapters to the LZMA encoder's allocator table; the first parameter is the table itself and
// isn't needed by malloc and free.
void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
} // namespace

Bytes LzmaWithHeader(const Bytes& data, std::uint32_t dictionarySize)
{
    ISzAlloc allocator = {Alloc, Free};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = dictionarySize;
    props.level = 5;
    Bytes packed(data.size() + data.size() / 2 + 4096);
    // The first 9 bytes are kept for the header, 4 fixed bytes and 5 of properties, so the encoder
    // sees a capacity reduced by 9 and writes from offset 9. For 1000 input bytes the buffer is
    // 5596 and the capacity 5587.
    SizeT packedSize = packed.size() - 9;
    Byte properties[LZMA_PROPS_SIZE];
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    // The 0 after the properties size asks for no end marker, so a decoder has to learn the
    // unpacked size from elsewhere.
    LzmaEncode(packed.data() + 9, &packedSize, data.data(), data.size(), &props, properties, &propertiesSize, 0,
               nullptr, &allocator, &allocator);
    packed[0] = 9; // version bytes, not interpreted
    packed[1] = 20;
    // Bytes 2 and 3 hold the length of the properties, 5, in little-endian order.
    packed[2] = 5;
    packed[3] = 0;
    std::memcpy(packed.data() + 4, properties, LZMA_PROPS_SIZE);
    packed.resize(packedSize + 9);
    return packed;
}

Bytes Kerv(const Bytes& data) { return KervTest::Encode(data); }

// Counts the call even when it is set to fail. The end of the data is reported as S_OK with zero
// bytes processed.
HRESULT CMemoryInStream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    ++readCalls;
    if (processed)
        *processed = 0;
    if (FAILED(failReads))
        return failReads;
    const std::uint64_t left = position < bytes_.size() ? bytes_.size() - position : 0;
    // The smallest of three limits wins, so maxRead_ can force short reads. With 10 bytes,
    // position 8, a request for 5 and maxRead_ 1, the result is 1 byte although 2 are left.
    const auto count = std::uint32_t(std::min<std::uint64_t>({left, size, maxRead_}));
    if (count)
        std::memcpy(data, bytes_.data() + position, count);
    position += count;
    if (processed)
        *processed = count;
    return S_OK;
}

// A position beyond the end is accepted, and Read then returns nothing. One before the start is
// refused and leaves the position alone: over 10 bytes, -4 from the end gives 6, while -11 fails.
HRESULT CMemoryInStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition)
{
    std::int64_t base = 0;
    if (origin == SevenZip::SeekCurrent)
        base = std::int64_t(position);
    else if (origin == SevenZip::SeekEnd)
        base = std::int64_t(bytes_.size());
    else if (origin != SevenZip::SeekSet)
        return STG_E_INVALIDFUNCTION;
    if (base + offset < 0)
        return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
    position = std::uint64_t(base + offset);
    if (newPosition)
        *newPosition = position;
    return S_OK;
}

HRESULT CMemoryInStream::GetSize(std::uint64_t* size)
{
    *size = bytes_.size();
    return S_OK;
}

HRESULT CVectorOutStream::Write(const void* data, std::uint32_t size, std::uint32_t* processed)
{
    if (processed)
        *processed = 0;
    // A failing write adds nothing to the vector and reports zero bytes processed.
    if (FAILED(failWrites))
        return failWrites;
    const auto* bytesIn = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), bytesIn, bytesIn + size);
    if (processed)
        *processed = size;
    return S_OK;
}

HRESULT CRecordingExtractCallback::SetTotal(std::uint64_t value)
{
    totalSet = true;
    total = value;
    return S_OK;
}

HRESULT CRecordingExtractCallback::SetCompleted(const std::uint64_t* value)
{
    if (value)
        completed.push_back(*value);
    return S_OK;
}

HRESULT CRecordingExtractCallback::GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** stream,
                                             std::int32_t)
{
    *stream = nullptr;
    // Recorded before the failure and skip checks, so refused and skipped items appear in the list
    // too.
    indices.push_back(index);
    current = index;
    if (index == failIndex)
        return getStreamFailure;
    if (std::find(skip.begin(), skip.end(), index) != skip.end())
        return S_OK;
    // Grows only as far as the highest streamed index; slots of items passed over stay empty.
    if (outputs.size() <= index)
        outputs.resize(index + 1);
    currentStream = NKestrix::MakeObject<CVectorOutStream>();
    // This reference belongs to the caller. The callback keeps its own, so the bytes can still be
    // read after the reader has released the stream.
    currentStream->AddRef();
    *stream = currentStream.Get();
    return S_OK;
}

HRESULT CRecordingExtractCallback::PrepareOperation(std::int32_t) { return S_OK; }

HRESULT CRecordingExtractCallback::SetOperationResult(std::int32_t result)
{
    results.push_back(result);
    // Output is collected only here, so an item whose result is never reported keeps an empty
    // slot. A skipped item has a result recorded but no stream to copy.
    if (currentStream) {
        outputs[current] = currentStream->bytes;
        currentStream.Reset();
    }
    return operationResultAnswer;
}

// Each request uses up one password. With two in the list, a third request gets passwordFailure,
// and the count is then 3. The returned BSTR is the caller's to free.
HRESULT CRecordingExtractCallback::CryptoGetTextPassword(BSTR* password)
{
    ++passwordRequests;
    *password = nullptr;
    if (passwords.empty())
        return passwordFailure;
    *password = ::SysAllocString(passwords.front().c_str());
    passwords.erase(passwords.begin());
    return S_OK;
}

} // namespace EngineTest

namespace EngineTest {

TempFolder::TempFolder(const wchar_t* name)
{
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    // GetTempPathW returns a path ending in a backslash, so none is added. Within one process,
    // live objects need different names, because the constructor clears the folder it is about to
    // use.
    path_ = std::wstring(base) + L"kestrix-" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    // Process ids come round again: an earlier run's process may have left
    // this folder, with what its test made, when it was killed.
    MektoTest::RemoveTree(path_);
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder()
{
    // Folders a test made inside go too.
    MektoTest::RemoveTree(path_);
}

std::wstring TempFolder::Write(const std::wstring& name, const Bytes& bytes) const
{
    const std::wstring path = Path(name);
    WriteHostFile(path, bytes);
    return path;
}

ExtractRun ExtractAll(SevenZip::IInArchive* archive, std::vector<std::wstring> passwords, HRESULT passwordFailure)
{
    auto callback = NKestrix::MakeObject<CRecordingExtractCallback>();
    callback->passwords = std::move(passwords);
    callback->passwordFailure = passwordFailure;
    ExtractRun run;
    run.result = archive->Extract(nullptr, 0, 0, callback.Get());
    run.results = callback->results;
    run.outputs = callback->outputs;
    // Pads the outputs so that a test can index them by any item: if only item 1 of 5 was
    // streamed, 2 entries become 5. The results are not padded and stay in reporting order.
    run.outputs.resize(ItemCount(archive));
    run.passwordRequests = callback->passwordRequests;
    return run;
}

namespace {
// Clears the value on every way out of the property functions, which frees a string the reader
// returned.
struct Variant {
    PROPVARIANT value;
    Variant() { ::PropVariantInit(&value); }
    ~Variant() { ::PropVariantClear(&value); }
};
} // namespace

std::wstring StringProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id)
{
    Variant v;
    if (archive->GetProperty(index, id, &v.value) != S_OK || v.value.vt != VT_BSTR)
        return {};
    // The stored length is used instead of a terminator search, so embedded null characters
    // survive. A null BSTR is a valid empty string.
    return v.value.bstrVal ? std::wstring(v.value.bstrVal, ::SysStringLen(v.value.bstrVal)) : std::wstring();
}

// UINT64_MAX stands for a failed call or another value type, which keeps 0 usable as a real
// answer.
std::uint64_t NumberProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id)
{
    Variant v;
    if (archive->GetProperty(index, id, &v.value) != S_OK)
        return UINT64_MAX;
    if (v.value.vt == VT_UI8)
        return v.value.uhVal.QuadPart;
    if (v.value.vt == VT_UI4)
        return v.value.ulVal;
    return UINT64_MAX;
}

bool BoolProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id)
{
    Variant v;
    return archive->GetProperty(index, id, &v.value) == S_OK && v.value.vt == VT_BOOL &&
           v.value.boolVal != VARIANT_FALSE;
}

FILETIME TimeProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id)
{
    Variant v;
    if (archive->GetProperty(index, id, &v.value) != S_OK || v.value.vt != VT_FILETIME)
        return {};
    return v.value.filetime;
}

std::uint32_t ItemCount(SevenZip::IInArchive* archive)
{
    // Stays 0 if the call fails without writing a count.
    std::uint32_t count = 0;
    archive->GetNumberOfItems(&count);
    return count;
}

} // namespace EngineTest

namespace EngineTest {

std::uint32_t RunMutations(const Bytes& base, std::uint32_t count, std::uint32_t seed,
                           NKestrix::TComPtr<SevenZip::IInArchive> (*make)(), std::uint64_t maxOutput)
{
    // The state runs on through all rounds, so an added or removed draw changes every mutation
    // after it.
    std::uint32_t state = seed;
    std::uint32_t opened = 0;
    const PROPID ids[] = {3, 6, 7, 8, 9, 12, 13, 15, 28, 54, 90};
    for (std::uint32_t round = 0; round < count; ++round) {
        Bytes bytes = base;
        const std::uint32_t edits = 1 + Next(state) % 4;
        // A cut at offset 0 empties the data; the loop must then stop, since the next offset is
        // taken modulo the size.
        for (std::uint32_t e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = Next(state) % bytes.size();
            switch (Next(state) % 6) {
            case 0:
                bytes[at] ^= std::uint8_t(1u << (Next(state) % 8));
                break;
            case 1:
            case 2:
                bytes[at] = std::uint8_t(Next(state));
                break;
            case 3:
                bytes[at] = (Next(state) & 1) ? 0xFF : 0x00;
                break;
            case 4:
                bytes.resize(at);
                break;
            case 5:
                bytes.insert(bytes.begin() + at, bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 8));
                break;
            }
        }
        NKestrix::TComPtr<SevenZip::IInArchive> archive = make();
        auto stream = NKestrix::MakeObject<CMemoryInStream>(bytes);
        if (archive->Open(stream.Get(), nullptr, nullptr) != S_OK)
            continue;
        ++opened;
        const std::uint32_t items = ItemCount(archive.Get());
        for (std::uint32_t i = 0; i < items; ++i)
            for (PROPID id : ids) {
                PROPVARIANT value;
                ::PropVariantInit(&value);
                // The result is ignored because a damaged archive may refuse a property. The value
                // was initialised first, so clearing it is valid either way.
                archive->GetProperty(i, id, &value);
                ::PropVariantClear(&value);
            }
        auto callback = NKestrix::MakeObject<CRecordingExtractCallback>();
        // Eight copies, since each request removes one; a ninth request is refused.
        callback->passwords.assign(8, L"pass word");
        archive->Extract(nullptr, 0, 0, callback.Get());
        // The limit is inclusive and is checked after extraction has ended. The first item above
        // it ends the whole run, and the count returned covers the rounds so far.
        for (const Bytes& output : callback->outputs)
            if (output.size() > maxOutput) {
                ADD_FAILURE() << "round " << round << " wrote " << output.size() << " bytes";
                return opened;
            }
    }
    return opened;
}

} // namespace EngineTest
