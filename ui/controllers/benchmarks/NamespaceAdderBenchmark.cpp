// Times the virtual folder tree adder on the sizes a user drops on the
// new-archive dialog: 20,000 file paths at once, and one folder of 100,000
// files. The files are made on the first run in the folder given as the
// argument (default: the system temporary folder), or beforehand on the
// host, which is much faster than making them under Wine.

#include "ui/controllers/NamespaceAdder.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kDroppedFiles = 20000;
constexpr int kFolderFiles = 100000;

std::wstring FileName(int index)
{
    wchar_t name[32];
    std::swprintf(name, 32, L"file%06d.txt", index);
    return name;
}

// Makes the files that are missing; false when one cannot be made.
bool MakeFiles(const std::wstring& folder, int count)
{
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        const std::wstring path = folder + L"\\" + FileName(i);
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        ::WriteFile(file.get(), "benchmark\n", 10, &written, nullptr);
    }
    return true;
}

double RunAdder(NamespaceAdderRequest& request, Base::ResultWord& result)
{
    NamespaceAdder adder;
    const double start = MektoTest::Now();
    adder.Start(&request);
    adder.Resume();
    adder.WaitForEnd();
    const double seconds = MektoTest::Now() - start;
    result = adder.GetResult();
    return seconds;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::wstring base;
    if (argv && argc > 1) {
        base = argv[1];
    } else {
        wchar_t temp[MAX_PATH + 1] {};
        ::GetTempPathW(MAX_PATH, temp);
        base = std::wstring(temp) + L"mekto-adder-benchmark";
    }
    ::CreateDirectoryW(base.c_str(), nullptr);
    const std::wstring dropped = base + L"\\dropped";
    const std::wstring folder = base + L"\\folder";
    if (!MakeFiles(dropped, kDroppedFiles) || !MakeFiles(folder, kFolderFiles)) {
        std::fwprintf(stderr, L"cannot make the files in %ls\n", base.c_str());
        return 1;
    }

    {
        VirtualNameSpace root;
        NamespaceAdderRequest request;
        request.operation = NamespaceAdderRequest::kAddPaths;
        request.target = &root;
        for (int i = 0; i < kDroppedFiles; ++i)
            request.paths.push_back(dropped + L"\\" + FileName(i));
        Base::ResultWord result = 0;
        const double seconds = RunAdder(request, result);
        std::wprintf(L"%d dropped file paths: %.3f s (%.0f paths/s), %zu nodes, result %u\n", kDroppedFiles, seconds,
                     kDroppedFiles / seconds, root.GetChildren().size(), result);
    }
    {
        VirtualNameSpace root;
        NamespaceAdderRequest request;
        request.operation = NamespaceAdderRequest::kAddPaths;
        request.target = &root;
        request.paths.push_back(folder);
        Base::ResultWord result = 0;
        const double seconds = RunAdder(request, result);
        const BaseNameSpace* added = root.GetChildren().empty() ? nullptr : root.GetChildren().front();
        std::wprintf(L"a folder of %d files: %.3f s (%.0f files/s), %zu nodes, result %u\n", kFolderFiles, seconds,
                     kFolderFiles / seconds, added ? added->GetChildren().size() : 0u, result);
    }
    return 0;
}
