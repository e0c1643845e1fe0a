/*
 * Looks up the scanner in the registry at construction and then gathers, job by job, the paths to
 * give it. BeginJob has to come first in a job, since it fixes the target folder and decides
 * whether single items are collected. AddExtractedItem then reduces entries to top-level paths,
 * and RunScan hands the list over. The list is kept across the jobs of a batch, so one scan can
 * cover them together.
 */
#include "app/ObCheckListManager.h"

#include "app/ExtractionTargets.h"
#include "app/Mediator.h"
#include "app/ProgramLauncher.h"
#include "platform/FileNames.h"
#include "platform/RegistryHelper.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace {

constexpr wchar_t kOmbraKey[] = L"Software\\Quorbel\\Ombra";
// Each line ends with two carriage returns and a line feed: the scanner
// reads the list that way.
constexpr wchar_t kLineEnd[] = L"\r\r\n";

void AddTrailingBackslash(std::wstring& path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
}

// A 32-bit program on 64-bit Windows reads the scanner's 64-bit view.
REGSAM NativeView()
{
    using IsWow64 = BOOL(WINAPI*)(HANDLE, BOOL*);
    BOOL wow64 = FALSE;
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32"))
        if (const auto function =
                reinterpret_cast<IsWow64>(reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process"))))
            function(::GetCurrentProcess(), &wow64);
    return wow64 ? KEY_WOW64_64KEY : 0;
}

const ExtractionTargets* TheRunningMode()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetExtractionTargets() : nullptr;
}

} // namespace

ObCheckListManager::ObCheckListManager()
{
    DetectScanner();
}

// The fields are reset first, so each early return leaves the scanner marked unavailable, even
// after an earlier successful search.
void ObCheckListManager::DetectScanner()
{
    scannerPath_.clear();
    scannerAvailable_ = false;
    versionOne_ = false;

    Base::RegistryHelper key;
    key.SetRoot(HKEY_LOCAL_MACHINE);
    key.SetAccess(KEY_READ | NativeView());
    if (!key.Open(kOmbraKey, false))
        return;
    std::wstring folder = key.ReadString(L"RootDir", L"");
    if (folder.empty())
        return;
    std::wstring version = key.ReadString(L"Ver", L"");
    if (version.empty())
        version = key.ReadString(L"Version", L"");
    if (version.empty())
        return;
    std::replace(version.begin(), version.end(), L',', L'.');
    // Only the part before the first separator counts: "2,5,0" becomes "2.5.0" and gives 2. Text
    // that does not start with a number gives 0 and takes the same branch as the versions other
    // than 1.
    const int major = static_cast<int>(wcstol(version.substr(0, version.find(L'.')).c_str(), nullptr, 10));

    AddTrailingBackslash(folder);
    if (major == 1) {
        scannerPath_ = folder + L"ObScan.aye";
    } else {
        scannerPath_ = folder + L"ObShell.aye";
        if (!PathExists(scannerPath_.c_str()))
            scannerPath_ = folder + L"ObTask.aye";
    }
    if (PathExists(scannerPath_.c_str())) {
        scannerAvailable_ = true;
        versionOne_ = major == 1;
    }
}

void ObCheckListManager::BeginJob()
{
    targetFolder_.clear();
    collecting_ = true;
    const ExtractionTargets* mode = TheRunningMode();
    // Batch index 0 starts a new list; jobs with a higher index add to the one already there.
    if (!mode || mode->GetBatchIndex() == 0)
        scanList_.clear();
    if (mode)
        targetFolder_ = mode->GetCurrentTargetFolder();
    AddTrailingBackslash(targetFolder_);
    // The search behind PathExists finds no folder named with a trailing
    // backslash: asked that way, every target would look new and the scanner
    // would get the whole folder instead of what the job created.
    const std::wstring folder = targetFolder_.substr(0, targetFolder_.size() - 1);
    // A target that does not exist yet can hold only what is extracted from now on, so the folder
    // itself is listed and AddExtractedItem ignores the single entries.
    if (!PathExists(folder.c_str())) {
        collecting_ = false;
        scanList_.push_back(targetFolder_);
    }
}

void ObCheckListManager::AddExtractedItem(const std::wstring& entryPath)
{
    if (!collecting_)
        return;
    std::wstring path = entryPath;
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    // With the target "C:\Out\", the entry "docs\a\b.txt" gives "C:\Out\docs". So does
    // "docs\c.txt", which is then found in the list and not added again.
    const std::wstring item = targetFolder_ + path.substr(0, path.find(L'\\'));
    if (std::find(scanList_.begin(), scanList_.end(), item) == scanList_.end())
        scanList_.push_back(item);
}

bool ObCheckListManager::WriteListFile()
{
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    std::wstring folder = temporary;
    AddTrailingBackslash(folder);
    listFilePath_ = MakeUniqueNameWithExtension(nullptr, (folder + L"ObScanList.txt").c_str(), UniqueNameLastResort);
    if (listFilePath_.empty())
        return false;
    // CREATE_NEW fails if the name was taken after it was chosen, so an existing file is not
    // overwritten.
    HANDLE file = ::CreateFileW(listFilePath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The byte order mark shows a reader that the text is UTF-16.
    std::wstring text = L"\xFEFF";
    for (const std::wstring& path : scanList_)
        text += path + kLineEnd;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const bool ok = ::WriteFile(file, text.data(), size, &written, nullptr) && written == size;
    ::CloseHandle(file);
    return ok;
}

bool ObCheckListManager::RunScan()
{
    if (!scannerAvailable_)
        return false;
    std::wstring parameters;
    if (!versionOne_) {
        if (!WriteListFile())
            return false;
        parameters = L"/scanlist/" + listFilePath_;
    } else {
        Base::RegistryHelper key;
        key.SetRoot(HKEY_LOCAL_MACHINE);
        key.SetAccess(KEY_READ | KEY_SET_VALUE | NativeView());
        // Version 1 gets its paths through the registry and an empty command line. If the key
        // cannot be opened or written, the last output folder is passed as the parameter instead.
        if (!key.Open(kOmbraKey, false) || !key.WriteScanFileList(scanList_)) {
            if (const ExtractionTargets* mode = TheRunningMode())
                parameters = mode->GetLastOutputFolder();
            AddTrailingBackslash(parameters);
        }
    }
    ProgramStart start;
    start.file = scannerPath_;
    start.parameters = parameters;
    start.show = SW_SHOWNORMAL;
    start.mask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    const bool started = GetProgramLauncher().Start(start);
    if (start.process)
        ::CloseHandle(start.process);
    return started;
}
