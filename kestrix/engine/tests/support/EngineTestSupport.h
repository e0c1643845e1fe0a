// Streams and callbacks of the engine tests: a seekable stream over bytes in
// memory, an output stream into a vector, and an extract callback that records
// what the reader reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestrix/engine/ReaderFramework.h"

namespace EngineTest {

using Bytes = std::vector<std::uint8_t>;

Bytes PatternBytes(std::size_t size, std::uint32_t seed = 1);     // random-looking
Bytes TextBytes(std::size_t size, std::uint32_t seed = 1);        // compressible words
Bytes ReadHostFile(const std::wstring& path);
bool WriteHostFile(const std::wstring& path, const Bytes& bytes);

// Compressors for fixtures.
Bytes RawDeflate(const Bytes& data, int level = 6);
Bytes Bzip2(const Bytes& data, int blockSize100k = 9);
Bytes LzmaWithHeader(const Bytes& data, std::uint32_t dictionarySize = 1 << 20); // 4 bytes, 5 properties, data
Bytes Kerv(const Bytes& data);

class CMemoryInStream : public NKestrix::TUnknown<SevenZip::IInStream, SevenZip::IStreamGetSize> {
public:
    explicit CMemoryInStream(Bytes bytes, std::uint32_t maxRead = UINT32_MAX)
        : bytes_(std::move(bytes)), maxRead_(maxRead)
    {
    }
    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override;
    HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* size) override;

    std::uint64_t position = 0;
    HRESULT failReads = S_OK; // when set, every read fails with it
    std::uint32_t readCalls = 0;

private:
    Bytes bytes_;
    std::uint32_t maxRead_;
};

class CVectorOutStream : public NKestrix::TUnknown<SevenZip::ISequentialOutStream> {
public:
    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
    Bytes bytes;
    HRESULT failWrites = S_OK;
};

// Records every call; items are written to vectors by index.
class CRecordingExtractCallback
    : public NKestrix::TUnknown<SevenZip::IArchiveExtractCallback, SevenZip::ICryptoGetTextPassword> {
public:
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* value) override;
    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** stream,
                                        std::int32_t mode) override;
    HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t mode) override;
    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t result) override;
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

    // Settings.
    std::vector<std::uint32_t> skip;           // indices answered with no stream
    HRESULT getStreamFailure = S_OK;           // returned by GetStream for `failIndex`
    std::uint32_t failIndex = UINT32_MAX;
    HRESULT operationResultAnswer = S_OK;      // returned by SetOperationResult
    std::vector<std::wstring> passwords;       // answered in turn; none left: cancel
    HRESULT passwordFailure = HRESULT(0x800704C7);

    // Records.
    bool totalSet = false;
    std::uint64_t total = 0;
    std::vector<std::uint64_t> completed;
    std::vector<std::uint32_t> indices;        // in GetStream order
    std::vector<std::int32_t> results;         // in SetOperationResult order
    std::vector<Bytes> outputs;                // by item, for streamed items
    std::uint32_t passwordRequests = 0;
    std::uint32_t current = 0;
    NKestrix::TComPtr<CVectorOutStream> currentStream;
};

} // namespace EngineTest

namespace EngineTest {

// A fresh folder under the temporary folder, removed with its files when the
// object goes.
class TempFolder {
public:
    explicit TempFolder(const wchar_t* name);
    ~TempFolder();
    std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }
    const std::wstring& Path() const { return path_; }
    std::wstring Write(const std::wstring& name, const Bytes& bytes) const;

private:
    std::wstring path_;
};

// Everything one extraction reported, by item.
struct ExtractRun {
    HRESULT result = E_FAIL;
    std::vector<std::int32_t> results;
    std::vector<Bytes> outputs;
    std::uint32_t passwordRequests = 0;
};
ExtractRun ExtractAll(SevenZip::IInArchive* archive, std::vector<std::wstring> passwords = {},
                      HRESULT passwordFailure = HRESULT(0x800704C7));

// Item and archive properties as text or numbers; empty when absent.
std::wstring StringProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id);
std::uint64_t NumberProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id);
bool BoolProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id);
FILETIME TimeProperty(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id);
std::uint32_t ItemCount(SevenZip::IInArchive* archive);

} // namespace EngineTest

namespace EngineTest {

// Runs `count` fixed-seed mutations of `base` (bytes flipped, overwritten,
// cut off or repeated) through a fresh reader each: open, list every
// property, extract everything with a password at hand. Returns how many
// mutations opened; a crash or hang fails the test by itself. Each item's
// output must stay within `maxOutput` bytes.
std::uint32_t RunMutations(const Bytes& base, std::uint32_t count, std::uint32_t seed,
                           NKestrix::TComPtr<SevenZip::IInArchive> (*make)(), std::uint64_t maxOutput);

} // namespace EngineTest
