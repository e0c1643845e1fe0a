// Input streams of the engine and the open callback that gives them to the
// archive handlers: a read-only file stream, a stream joining the volumes of a
// split archive, and the callback that opens volumes by name.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/engine/EngineInterfaces.h"

namespace NKestrix {

// printf-style formatting of wide text; "%s" and "%c" take wide arguments.
void FormatString(std::wstring& out, const wchar_t* format, ...);
void FormatStringV(std::wstring& out, const wchar_t* format, va_list arguments);

class CInFileStream : public TUnknown<SevenZip::IInStream, SevenZip::IStreamGetSize, SevenZip::IStreamGetProps,
                                      SevenZip::IStreamGetProps2> {
public:
    // Largest single ReadFile; longer reads loop.
    static constexpr std::uint32_t kMaxChunk = 0x400000;

    // Opens for reading with read sharing; false with the last error set.
    bool Open(const wchar_t* path);
    ~CInFileStream() override;

    // Reads all of `size` unless the file ends first.
    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
    // A negative target position fails instead of wrapping.
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override;
    HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* size) override;
    HRESULT STDMETHODCALLTYPE GetProps(std::uint64_t* size, FILETIME* creationTime, FILETIME* accessTime,
                                       FILETIME* writeTime, std::uint32_t* attributes) override;
    // The number of links is always given as 1.
    HRESULT STDMETHODCALLTYPE GetProps2(SevenZip::CStreamFileProps* properties) override;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

class CInMultipleStream : public TUnknown<SevenZip::IInStream> {
public:
    struct Part {
        TComPtr<SevenZip::IInStream> stream;
        std::uint64_t start;
        std::uint64_t end; // exclusive
    };

    // Appends a part covering [start, end) of the joined data; takes a reference.
    void AddPart(SevenZip::IInStream* stream, std::uint64_t start, std::uint64_t end);
    // Makes the first part current at the given position of it.
    void Begin(std::uint64_t position);
    std::uint64_t Total() const { return parts_.empty() ? 0 : parts_.back().end; }
    std::size_t PartCount() const { return parts_.size(); }

    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
    // Targets are clamped to [0, total]; a negative offset from the start fails.
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override;

private:
    std::vector<Part> parts_;
    std::size_t current_ = 0;
    std::uint64_t position_ = 0;
};

class COpenCallback : public TUnknown<SevenZip::IArchiveOpenCallback, SevenZip::ICryptoGetTextPassword,
                                      SevenZip::IArchiveOpenVolumeCallback> {
public:
    explicit COpenCallback(ICryptoGetTextPasswordOfItem* passwordSource = nullptr) : passwords_(passwordSource) {}

    HRESULT STDMETHODCALLTYPE SetTotal(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;
    HRESULT STDMETHODCALLTYPE GetProperty(PROPID id, PROPVARIANT* value) override;
    // A path sets the folder and name, a bare name only the name. S_FALSE and
    // no stream when the file cannot be opened.
    HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, SevenZip::IInStream** stream) override;
    // Sets the folder and name as GetStream does, for a stream opened
    // elsewhere (one stream shared by the tests of a format look-up).
    void SetArchivePath(const wchar_t* path);

    const std::wstring& Folder() const { return folder_; }
    const std::wstring& Name() const { return name_; }
    // Whether the handler asked for a password while opening, and what the
    // password source answered the last time.
    bool PasswordAsked() const { return passwordAsked_; }
    HRESULT PasswordAnswer() const { return passwordAnswer_; }

private:
    TComPtr<ICryptoGetTextPasswordOfItem> passwords_;
    bool passwordAsked_ = false;
    HRESULT passwordAnswer_ = S_OK;
    std::wstring folder_;
    std::wstring name_;
    std::wstring archiveName_;  // the file name the password question shows
};

} // namespace NKestrix
