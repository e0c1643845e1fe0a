// Where the time of writing many small files goes: creates files of one size
// through the plain stream and through the mapped stream, in alternating
// rounds, then times each system call of the mapped stream's life on its own,
// and the stream choice for a new folder and for a folder already asked about.
//
//   kestrix_engine_OutputStreamBenchmark <folder> [files] [size] [rounds]
//
// Defaults: 500 files of 1,900 bytes, 3 rounds. The folder is emptied before
// each round (outside the timing).
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrix/engine/OutputStreams.h"
#include "platform/tests/HarnessHelpers.h"

using namespace NKestrix;

namespace {

using MektoTest::Now;

// Clears the files directly inside the folder and leaves subfolders alone. A folder that does not
// exist yet gives INVALID_HANDLE_VALUE, so the loop is skipped and the CreateDirectoryW at the end
// makes it; for an existing folder that last call fails without effect.
void EmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW((folder + L"\\" + data.cFileName).c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

std::wstring FileName(const std::wstring& folder, int index)
{
    return folder + L"\\f" + std::to_wstring(index) + L".bin";
}

// The steps of one mapped file, as the mapped stream and the extract callback
// make them.
enum Step { kCreate, kSetLength, kMapping, kMapView, kCopy, kSetTime, kUnmap, kCloseMapping, kRewrite, kSetTimeAgain,
            kClose, kStepCount };
// Indexed by Step, so the order here has to follow the enum exactly. A step added to the enum
// without a name would leave a null pointer at the end of the table, which printf would then be
// given.
const char* const kStepNames[kStepCount] = {"CreateFileW",      "SetFilePointerEx+SetEndOfFile", "CreateFileMappingW",
                                            "MapViewOfFile",    "copy",                          "SetFileTime",
                                            "UnmapViewOfFile",  "CloseHandle(mapping)",          "4-byte read+write",
                                            "SetFileTime again", "CloseHandle(file)"};

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %ls <folder> [files] [size] [rounds]\n", argv[0]);
        return 2;
    }
    const std::wstring folder = argv[1];
    // _wtoi gives 0 for text that is no number. The lower bound of 1 turns that into one file,
    // which also keeps the later divisions by files away from zero.
    const int files = argc > 2 ? std::max(1, _wtoi(argv[2])) : 500;
    const std::uint32_t size = argc > 3 ? std::uint32_t(std::max(1, _wtoi(argv[3]))) : 1900;
    const int rounds = argc > 4 ? std::max(1, _wtoi(argv[4])) : 3;
    // The fill is a repeating pattern that wraps at 256: byte 0 is 3, byte 1 is 10, byte 36 is 255
    // and byte 37 is 262 - 256 = 6.
    std::vector<std::uint8_t> data(size);
    for (std::uint32_t i = 0; i < size; ++i)
        data[i] = std::uint8_t(i * 7 + 3);
    FILETIME time{0xD53E8000, 0x01D9A1B2};

    std::printf("%d files of %u bytes per round\n", files, size);
    for (int round = 1; round <= rounds; ++round) {
        EmptyFolder(folder);
        double start = Now();
        for (int i = 0; i < files; ++i) {
            // Declared inside the loop, so the stream goes out of scope in every iteration and the
            // cost of releasing it counts towards the round's time.
            auto stream = MakeObject<COutFileStream>();
            if (stream->Open(FileName(folder, i).c_str(), CREATE_NEW) != S_OK)
                return 1;
            std::uint32_t written = 0;
            stream->Write(data.data(), size, &written);
            ::SetFileTime(stream->Handle(), nullptr, nullptr, &time);
        }
        const double plain = (Now() - start) / files;

        // The mapped half uses the same file names with CREATE_NEW, which fails on an existing
        // file, so the plain half's files must go first. The clock restarts after that, which
        // keeps the deletion out of the result.
        EmptyFolder(folder);
        start = Now();
        for (int i = 0; i < files; ++i) {
            auto stream = MakeObject<COutMappingFileStream>(0x1900000, 0);
            if (stream->Open(FileName(folder, i).c_str(), CREATE_NEW, size) != S_OK)
                return 1;
            std::uint32_t written = 0;
            stream->Write(data.data(), size, &written);
            stream->SetModifiedTime(&time);
        }
        const double mapped = (Now() - start) / files;
        std::printf("round %d: plain stream %.3f ms per file, mapped stream %.3f ms per file\n", round, plain * 1e3,
                    mapped * 1e3);
    }

    // The mapped stream's calls one by one.
    EmptyFolder(folder);
    double steps[kStepCount] = {};
    for (int i = 0; i < files; ++i) {
        double t = Now();
        // Charges the time since the previous lap to one step and restarts from the same reading.
        // The steps therefore follow each other without gaps and their sum is the time of the
        // whole sequence. A lap left out would add its time to the step after it.
        auto lap = [&](Step step) {
            const double now = Now();
            steps[step] += now - t;
            t = now;
        };
        // Read access is needed besides write access, both for the PAGE_READWRITE mapping and for
        // reading the first bytes back later. Building the file name is part of this step's time.
        HANDLE file = ::CreateFileW(FileName(folder, i).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        lap(kCreate);
        // SetEndOfFile sets the length at the current file pointer, so the pointer has to be moved
        // to size first.
        LARGE_INTEGER end;
        end.QuadPart = size;
        ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        lap(kSetLength);
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
        lap(kMapping);
        auto* view = static_cast<std::uint8_t*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size));
        lap(kMapView);
        if (view)
            std::memcpy(view, data.data(), size);
        lap(kCopy);
        ::SetFileTime(file, nullptr, nullptr, &time);
        lap(kSetTime);
        ::UnmapViewOfFile(view);
        lap(kUnmap);
        ::CloseHandle(mapping);
        lap(kCloseMapping);
        // Writes the file's first bytes back unchanged. Reading moves the pointer, so it is set to
        // 0 again before the write. The write takes the count that was read, so a file of 2 bytes
        // gets 2 bytes back and does not grow.
        std::uint8_t head[4];
        DWORD read = 0;
        DWORD written = 0;
        LARGE_INTEGER zero{};
        ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
        ::ReadFile(file, head, sizeof(head), &read, nullptr);
        ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
        ::WriteFile(file, head, read, &written, nullptr);
        lap(kRewrite);
        ::SetFileTime(file, nullptr, nullptr, &time);
        lap(kSetTimeAgain);
        ::CloseHandle(file);
        lap(kClose);
    }
    double total = 0;
    for (double value : steps)
        total += value;
    std::printf("mapped file, call by call (ms per file):\n");
    for (int step = 0; step < kStepCount; ++step)
        std::printf("  %-30s %.3f\n", kStepNames[step], steps[step] / files * 1e3);
    std::printf("  %-30s %.3f\n", "total", total / files * 1e3);

    // The stream choice: the first file of a folder asks the system, the
    // others take the folder's answer.
    EmptyFolder(folder);
    // At most 50 folders, and at least one because files is at least 1, so the averages below have
    // a divisor.
    const int folders = std::min(files, 50);
    double firstInFolder = 0;
    double later = 0;
    for (int i = 0; i < folders; ++i) {
        const std::wstring sub = folder + L"\\d" + std::to_wstring(i);
        ::CreateDirectoryW(sub.c_str(), nullptr);
        double start = Now();
        // The answer is dropped, as just the time of the call matters. A new folder in each
        // iteration makes this the first question about it, and b.bin below the second.
        IsMappedOutputSuitable((sub + L"\\a.bin").c_str(), size);
        firstInFolder += Now() - start;
        start = Now();
        IsMappedOutputSuitable((sub + L"\\b.bin").c_str(), size);
        later += Now() - start;
        ::RemoveDirectoryW(sub.c_str());
    }
    std::printf("stream choice: first file of a folder %.3f ms, later files %.4f ms\n", firstInFolder / folders * 1e3,
                later / folders * 1e3);
    // RemoveDirectoryW removes an empty folder and nothing else, so a folder that held subfolders
    // before the run stays.
    EmptyFolder(folder);
    ::RemoveDirectoryW(folder.c_str());
    return 0;
}
