#pragma once
// What the extraction benchmarks share: the 7-Zip library found from the
// benchmark folder, the archive's format, item count and unpacked size, and
// the least front-end an extraction needs.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/engine/ExtractInterfaces.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "platform/tests/HarnessHelpers.h"

namespace NKestrix::Benchmark {

// Benchmarks are built beside the program folder, not in it: 7za.dll is taken
// from bin beside them when it is not next to the benchmark itself.
inline void UseProgramFolderLibrary()
{
    const std::wstring folder = MektoTest::ProgramFolder();
    if (::GetFileAttributesW((folder + L"7za.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
        C7zLibrary::SetLibraryPath(folder + L"..\\bin\\7za.dll");
}

struct ArchiveSurvey {
    const CFormatInfo* format = nullptr;
    std::uint32_t count = 0;
    std::uint64_t unpacked = 0;
};

// Finds the archive's format and opens it once for its item count and sizes;
// false, with the reason printed, when either fails.
inline bool SurveyArchive(const std::wstring& archive, ArchiveSurvey& survey)
{
    HRESULT code = E_FAIL;
    survey.format = FindArchiveFormat(archive.c_str(), nullptr, &code);
    if (!survey.format) {
        std::fprintf(stderr, "no format for %ls (0x%08lX)\n", archive.c_str(), code);
        return false;
    }
    TComPtr<SevenZip::IInArchive> handler;
    auto stream = MakeObject<CInFileStream>();
    const std::uint64_t maxStart = 0x800000;
    if (CreateInArchiveForFormat(survey.format, handler.Out()) != S_OK || !stream->Open(archive.c_str()) ||
        handler->Open(stream.Get(), &maxStart, nullptr) != S_OK) {
        std::fprintf(stderr, "cannot open %ls\n", archive.c_str());
        return false;
    }
    handler->GetNumberOfItems(&survey.count);
    for (std::uint32_t i = 0; i < survey.count; ++i) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        if (handler->GetProperty(i, SevenZip::kpidSize, &value) == S_OK && value.vt == VT_UI8)
            survey.unpacked += value.uhVal.QuadPart;
        ::PropVariantClear(&value);
    }
    return true;
}

// The least a front-end must do, safe for several workers: name targets
// below the destination, give the one password and count results. With
// `plainStreams` every item is said to be of unknown size, so the engine
// writes it through the plain file stream instead of the mapped one.
class CBenchmarkFrontEnd : public TUnknown<IExtractProgress, ICryptoGetTextPasswordOfItem, IGetItemInfo, ISetItemText,
                                           ISetExtractResult> {
public:
    CBenchmarkFrontEnd(std::wstring destination, std::wstring password, bool plainStreams)
        : destination_(std::move(destination)), password_(std::move(password)), plainStreams_(plainStreams)
    {
    }

    CExtractCallbackSet Callbacks() { return CExtractCallbackSet::FromObject(static_cast<IGetItemInfo*>(this)); }

    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetProgress() override { return S_OK; }
    std::uint64_t STDMETHODCALLTYPE GetTotal() override { return 0; }
    std::uint64_t STDMETHODCALLTYPE GetCompleted() override { return 0; }
    HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        return CryptoGetTextPasswordOfItem(L"", password);
    }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t*, BSTR* password) override
    {
        *password = nullptr;
        if (password_.empty())
            return HRESULT(0x800704C7);
        // The one password was wrong: give up on the item, as the front-end
        // does after its last prompt, so the other items go on.
        if (giveUpWrongPassword && passwordWrong_)
            return HRESULT(0xA053008E);
        *password = ::SysAllocString(password_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPasswordWrong() override
    {
        passwordWrong_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetItemPath(IFileItem* item, BSTR* path) override { return item->GetPath(path); }
    HRESULT STDMETHODCALLTYPE GetNewFilePath(IFileItem* item, BSTR* path) override
    {
        BSTR name = nullptr;
        const HRESULT result = item->GetPath(&name);
        if (result != S_OK)
            return result;
        std::wstring target = destination_ + L"\\" + std::wstring(name, ::SysStringLen(name));
        ::SysFreeString(name);
        std::replace(target.begin(), target.end(), L'/', L'\\');
        *path = ::SysAllocString(target.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemSize(IFileItem* item, std::uint64_t* size) override
    {
        if (plainStreams_) {
            *size = 0; // an item of unknown size gets the plain stream
            return S_OK;
        }
        return item->GetSize(size);
    }
    HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnItemResult(IExtractResult* result) override
    {
        const auto record = result->GetResultInfo();
        std::lock_guard<std::mutex> lock(lock_);
        ++results[{record->result, record->operationResult}];
        if (record->Failed() && failedNames.size() < 10)
            failedNames.push_back(record->itemPath);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t) override { return S_OK; }

    // Prints the item counts by result (all of them, or only those that are
    // not plain success) and the first names that failed.
    void PrintResults(bool onlyFailures) const
    {
        for (const auto& [key, number] : results) {
            if (!onlyFailures || key.first != S_OK || key.second != 0)
                std::printf("  items with result 0x%08lX, operation result %d: %u\n", key.first, key.second, number);
        }
        for (const std::wstring& name : failedNames)
            std::printf("  failed: %ls\n", name.c_str());
    }

    // After a wrong password the item is given up instead of being offered
    // the same password again.
    bool giveUpWrongPassword = true;

    std::map<std::pair<HRESULT, std::int32_t>, std::uint32_t> results;
    std::vector<std::wstring> failedNames;

private:
    std::mutex lock_;
    std::wstring destination_;
    std::wstring password_;
    bool plainStreams_;
    std::atomic<bool> passwordWrong_{false};
};

}  // namespace NKestrix::Benchmark
