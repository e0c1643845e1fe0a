// Times what the main window does with a large archive: opening it through
// the engine, building its folder tree, the rows of its largest folder sorted
// by name and by size (the texts of a screenful read as the list would), and
// a search view over every entry; and, as the peer, "7z.exe l" listing the
// same archive. Make the archive with make_browsing_archive.py beside this file.
//
//   ui_controllers_BrowsingBenchmark [--rounds=3] [--7z=<exe>] <archive>
//
// 7z.exe defaults to ..\tools\7z.exe beside this program; the format and
// coder modules come from ..\bin.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/ListRows.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

namespace {

double Now()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\'));
}

// Reads the texts of the first rows, as a list showing a screenful asks for them.
void ReadScreenful(MektoListItems& rows)
{
    constexpr int kShown = 40;
    for (int row = 0; row < rows.GetCount() && row < kShown; ++row) {
        for (int column = 0; column < kColumnCount; ++column)
            rows.GetAt(row)->GetText(column);
        rows.GetAt(row)->GetIcon();
    }
}

// The peer's listing goes to a file of this process's temporary folder: Wine
// writes to its NUL device one slow call per line, which for 200,000 lines
// took longer than the listing itself by far.
double RunPeer(const std::wstring& peer, const std::wstring& archive)
{
    std::wstring command = L"\"" + peer + L"\" l \"" + archive + L"\"";
    SECURITY_ATTRIBUTES inherit {sizeof(inherit), nullptr, TRUE};
    wchar_t folder[MAX_PATH] {};
    wchar_t listing[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"bbl", 0, listing);
    HANDLE nothing = ::CreateFileW(listing, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (nothing == INVALID_HANDLE_VALUE)
        return -1;
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nothing;
    PROCESS_INFORMATION process {};
    const double start = Now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process)) {
        ::CloseHandle(nothing);
        return -1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = Now() - start;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(nothing);
    return seconds;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    int rounds = 3;
    std::wstring peer = ProgramFolder() + L"\\..\\tools\\7z.exe";
    std::wstring archivePath;
    for (int index = 1; index < argc; ++index) {
        if (std::wcsncmp(argv[index], L"--rounds=", 9) == 0)
            rounds = _wtoi(argv[index] + 9);
        else if (std::wcsncmp(argv[index], L"--7z=", 5) == 0)
            peer = argv[index] + 5;
        else
            archivePath = argv[index];
    }
    if (archivePath.empty()) {
        std::fwprintf(stderr, L"usage: %ls [--rounds=3] [--7z=<exe>] <archive>\n", argv[0]);
        return 2;
    }

    srnd::Dezodora engine;
    engine.Initialize();
    const std::wstring bin = ProgramFolder() + L"\\..\\bin";
    engine.GetFormats().LoadFolder((bin + L"\\Formats").c_str());
    engine.GetCoders().LoadFolder((bin + L"\\Coders").c_str());

    std::wprintf(L"%-34ls %10ls\n", L"step (best of rounds)", L"ms");
    double best[7] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
    unsigned entries = 0;
    int largestRows = 0;
    int searchRows = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        auto space = std::make_unique<srnd::WorkSpace>(&engine);
        space->BeginSession();
        Common::FileListDevice device;
        device.AddName(Base::PathString(archivePath));
        if (!srnd::IsSuccess(space->OpenFromDevice(*device.GetCallbackTable()))
            || !srnd::IsSuccess(space->RunPendingOpen())) {
            std::fwprintf(stderr, L"cannot open %ls\n", archivePath.c_str());
            return 1;
        }
        const Common::Helper::FileInfoList list = space->GetFileList();
        entries = list.GetCount();
        best[0] = std::min(best[0], Now() - start);
        std::wprintf(L"round %d: opened %u entries in %.1f ms\n", round + 1, entries, (Now() - start) * 1000);
        std::fflush(stdout);

        start = Now();
        ArchiveNameSpace root;
        root.SetArchive(list, L"browse.zip");
        if (root.AreFoldersLoaded() || Base::IsSuccess(root.LoadChildren(BaseNameSpace::kFolders)))
            root.SortChildren();
        best[1] = std::min(best[1], Now() - start);

        // The archive's largest folder, as make_browsing_archive.py makes it.
        BaseNameSpace* top = root.FindChild(L"t000");
        BaseNameSpace* largest = top ? top->FindChild(L"s00") : nullptr;
        MektoListItems rows;
        start = Now();
        rows.BuildFolderRows(largest);
        rows.Sort(kColumnName, true);
        ReadScreenful(rows);
        best[2] = std::min(best[2], Now() - start);
        largestRows = rows.GetCount();

        start = Now();
        rows.Sort(kColumnPackedSize, false);
        ReadScreenful(rows);
        best[3] = std::min(best[3], Now() - start);

        start = Now();
        rows.BuildFolderRows(largest);
        rows.Sort(kColumnName, true);
        best[4] = std::min(best[4], Now() - start);

        MektoListItems search;
        search.AddFilter(new FirstCharFilter(L'f'));
        search.AddFilter(new ExtensionFilter(L"*.txt"));
        start = Now();
        search.BuildFromFilters(&list);
        search.Sort(kColumnName, true);
        ReadScreenful(search);
        best[5] = std::min(best[5], Now() - start);
        searchRows = search.GetCount();

        best[6] = std::min(best[6], RunPeer(peer, archivePath));
    }
    const wchar_t* names[] = {L"open (engine, entry list)", L"folder tree (all levels)",
        L"largest folder, rows by name", L"largest folder, re-sort by size", L"largest folder again (loaded)",
        L"search view (all entries)", L"peer: 7z.exe l"};
    for (int step = 0; step < 7; ++step)
        std::wprintf(L"%-34ls %10.1f\n", names[step], best[step] * 1000);
    std::wprintf(L"entries %u, rows of the largest folder %d, search rows %d\n", entries, largestRows, searchRows);
    return 0;
}
