/*
 * Works out the paths of the running program and the libraries beside it, and hands a job to an
 * elevated copy of the program. The hand-over first writes the job into a named section, then
 * computes a digest over that name and the same values, and last starts the program with both on
 * its command line. The section must therefore be complete before the new process starts.
 */
#include "kestrix/frontend/ProgramInstance.h"

#include "kestrix/frontend/ApplicationText.h"

#include <shellapi.h>

#include <cwchar>
#include <string>
#include <mutex>

// Both strings are assigned only after a whole name has been read, so a failure leaves them as
// they were.
BOOL GetModulePath(HMODULE module, std::wstring& file, std::wstring& folder)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return FALSE;
        // A truncated name fills the buffer, so a length of 260 in 260 characters means another
        // try. The error was cleared before the call, so a stale code can't pass for truncation.
        const DWORD error = ::GetLastError();
        if (length < buffer.size() && error != ERROR_INSUFFICIENT_BUFFER) {
            file.assign(buffer.data(), length);
            break;
        }
        // The size grows 260, 520 and so on; the last try has 33280 characters, the first multiple
        // of 260 above this limit.
        if (buffer.size() >= 32768 + MAX_PATH) {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        buffer.resize(buffer.size() + MAX_PATH);
    }
    const size_t slash = file.find_last_of(L'\\');
    folder = slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
}

KestrixProgramPaths MakeKestrixProgramPaths(const std::wstring& programFile)
{
    KestrixProgramPaths paths;
    paths.programFile = programFile;
    const size_t slash = programFile.find_last_of(L'\\');
    // "C:\k.exe" gives the folder "C:" and the library "C:\7za.dll"; a name without a backslash
    // gives an empty folder.
    paths.programFolder = slash == std::wstring::npos ? std::wstring() : programFile.substr(0, slash);
    paths.sevenZipLibrary = paths.programFolder + L"\\7za.dll";
    paths.bannerLibrary = paths.programFolder + L"\\VyAd.dll";
    paths.statisticsLibrary = paths.programFolder + L"\\VySTS.dll";
    paths.updateLibrary = paths.programFolder + L"\\VyUpdate.dll";
    return paths;
}

const KestrixProgramPaths& GetKestrixProgramPaths()
{
    static std::once_flag once;
    static KestrixProgramPaths paths;
    // Concurrent first callers wait here for one lookup. A failed lookup isn't repeated: the paths
    // then stay empty.
    std::call_once(once, [] {
        std::wstring file;
        std::wstring folder;
        if (GetModulePath(nullptr, file, folder))
            paths = MakeKestrixProgramPaths(file);
    });
    return paths;
}

std::wstring MakeHandOverSectionName(const SYSTEMTIME& time)
{
    wchar_t name[64] = {};
    std::swprintf(name, 64, L"%04d_%02d_%02d_%02d_%02d_%02d_%03d", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond, time.wMilliseconds);
    return name;
}

namespace {

// No name is tried more often than this before a hand-over gives up.
constexpr int kSectionNameAttempts = 1000;

HRESULT Report(HRESULT result, bool show)
{
    if (show) {
        std::wstring text;
        FormatErrorText(result, text, TRUE);
        ::MessageBoxW(nullptr, text.c_str(), L"Kestrix", MB_OK | MB_ICONERROR);
    }
    return result;
}

} // namespace

HRESULT RelaunchElevated(const ExtractJobOptions& options, const std::vector<std::wstring>& files,
                         const HandOverStart& start)
{
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const std::wstring base = MakeHandOverSectionName(now);
    std::wstring section = base;
    if (start.process)
        *start.process = nullptr;

    // A section of that name may be another request of the same millisecond,
    // still unread: it is left alone and the next free name taken.
    bool written = false;
    // Starts as "already exists" only to let the loop run its first attempt.
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 1; attempt <= kSectionNameAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
        // The second attempt appends "_2", the last "_1000".
        section = attempt == 1 ? base : base + L"_" + std::to_wstring(attempt);
        written = CommandLineOptions::WriteSection(section, options, files) != FALSE;
        error = written ? ERROR_SUCCESS : ::GetLastError();
    }
    if (start.sectionName)
        *start.sectionName = section;
    if (!written) {
        // A name that is still taken belongs to another request, whose job a deletion would
        // destroy. After any other error the section may be a partly written one of our own.
        if (error != ERROR_ALREADY_EXISTS)
            CommandLineOptions::DeleteSection(section);
        // Zero would turn into S_OK and report a failed write as success, hence the substitute.
        return Report(HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT), start.showFailure);
    }
    const std::wstring digest = Base::ComputeRequestDigest(section, BuildRequestSectionValues(options, files));
    if (digest.empty()) {
        CommandLineOptions::DeleteSection(section);
        return Report(HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION), start.showFailure);
    }

    const std::wstring program = start.program.empty() ? GetKestrixProgramPaths().programFile : start.program;
    const std::wstring parameters = L"--section=" + section + L" --" + KestrixOption::kRequestDigest + L"=" + digest;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The process handle is requested only when the caller takes it, and the caller then has to
    // close it.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (start.process ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        // Read before the section is deleted, since that call may change the last error.
        DWORD error = ::GetLastError();
        CommandLineOptions::DeleteSection(section);
        if (error == ERROR_CANCELLED)
            return HRESULT_FROM_WIN32(ERROR_CANCELLED);  // the user declined: like a cancel
        if (error == ERROR_SUCCESS)
            error = ERROR_FILE_NOT_FOUND;
        return Report(HRESULT_FROM_WIN32(error), start.showFailure);
    }
    if (start.process)
        *start.process = info.hProcess;
    return S_OK;
}
