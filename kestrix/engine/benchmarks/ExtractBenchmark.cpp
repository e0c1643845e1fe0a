// Extracts one archive with the single-archive extractor and prints the
// throughput in MB/s of unpacked data, files per second and the item results.
//
//   kestrix_engine_ExtractBenchmark <archive> <destination> [password] [runs] [plain]
//
// With "plain" every file is written through the plain file stream instead of
// the memory-mapped one (the engine takes the plain stream for size 0).
// The destination folder is emptied before each run (outside the timing).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/benchmarks/BenchmarkArchive.h"

using namespace NKestrix;

namespace {

// The least a front-end must do: name targets below the destination, give
// the one password, and count results.
class CBenchmarkFrontEnd : public TUnknown<IExtractProgress, ICryptoGetTextPasswordOfItem, IGetItemInfo, ISetItemText,
                                           ISetExtractResult> {
public:
    CBenchmarkFrontEnd(std::wstring destination, std::wstring password, bool plainStreams)
        : destination_(std::move(destination)), password_(std::move(password)), plainStreams_(plainStreams)
    {
    }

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
        if (passwordWrong_)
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
        for (wchar_t& c : target) {
            if (c == L'/')
                c = L'\\';
        }
        *path = ::SysAllocString(target.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemSize(IFileItem* item, std::uint64_t* size) override
    {
        if (plainStreams_) {
            *size = 0;
            return S_OK;
        }
        return item->GetSize(size);
    }
    HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnItemResult(IExtractResult* result) override
    {
        const auto record = result->GetResultInfo();
        ++results[{record->result, record->operationResult}];
        if (record->Failed() && failedNames.size() < 10)
            failedNames.push_back(record->itemPath);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t) override { return S_OK; }

    std::map<std::pair<HRESULT, std::int32_t>, std::uint32_t> results;
    std::vector<std::wstring> failedNames;

private:
    std::wstring destination_;
    std::wstring password_;
    bool plainStreams_;
    bool passwordWrong_ = false;
};

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %ls <archive> <destination> [password] [runs] [plain]\n", argv[0]);
        return 2;
    }
    const std::wstring archive = argv[1];
    const std::wstring destination = argv[2];
    const std::wstring password = argc > 3 ? argv[3] : L"";
    const int runs = argc > 4 ? std::max(1, _wtoi(argv[4])) : 3;
    const bool plainStreams = argc > 5 && std::wstring(argv[5]) == L"plain";

    Benchmark::UseProgramFolderLibrary();
    Benchmark::ArchiveSurvey survey;
    if (!Benchmark::SurveyArchive(archive, survey))
        return 1;
    const CFormatInfo* format = survey.format;
    const std::uint32_t count = survey.count;
    const std::uint64_t unpacked = survey.unpacked;
    auto indices = std::make_shared<ItemIndexList>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        (*indices)[i] = i;

    std::printf("archive %ls: format %ls, %u items, %.1f MiB unpacked\n", archive.c_str(), format->name.c_str(), count,
                double(unpacked) / 1048576.0);
    for (int run = 0; run < runs; ++run) {
        RemoveTree(destination);
        ::CreateDirectoryW(destination.c_str(), nullptr);
        auto frontEnd = MakeObject<CBenchmarkFrontEnd>(destination, password, plainStreams);
        CArchiveExtractRequest request(archive, indices, 0x1900000, 0);
        request.format = format;
        request.destinationFolder = destination;
        CArchiveExtractor extractor(CExtractCallbackSet::FromObject(static_cast<IGetItemInfo*>(frontEnd.Get())));
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        ::QueryPerformanceCounter(&start);
        const HRESULT result = extractor.Extract(request);
        ::QueryPerformanceCounter(&end);
        const double seconds = Seconds(start, end);
        std::printf("run %d: %.3f s, %.1f MB/s, %.0f files/s, result 0x%08lX, state %d\n", run + 1, seconds,
                    double(unpacked) / 1e6 / seconds, double(count) / seconds, result, int(extractor.state));
        for (const auto& [key, number] : frontEnd->results)
            std::printf("  items with result 0x%08lX, operation result %d: %u\n", key.first, key.second, number);
        for (const std::wstring& name : frontEnd->failedNames)
            std::printf("  failed: %ls\n", name.c_str());
    }
    RemoveTree(destination);
    return 0;
}
