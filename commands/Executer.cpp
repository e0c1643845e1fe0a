/*
 * Starts a program on one target file or on a playlist built from entry identifiers, waits for it
 * to exit, and then compares the temporary files with the facts recorded for them. The run happens
 * on the executer's thread, and its outcome and changed files stay in the object, which is posted
 * by address to the window. Results must therefore be complete before the post. A stop during the
 * wait ends the run without any message.
 */
#include "commands/Executer.h"

#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"

#include <shellapi.h>

namespace {

// Started without error boxes, the call returning only when the start is
// done, with the process handle kept for the wait.
bool StartProgram(const wchar_t* program, const wchar_t* parameters, Base::UniqueHandle& process, bool& started)
{
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    // The no-async flag matters because the calling thread may have no message loop or may end
    // soon after. A start can succeed and still yield no process handle, for instance when a
    // running program takes the document over, so the start and the handle are reported
    // separately.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = program;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    started = ::ShellExecuteExW(&info) != FALSE;
    process.reset(started ? info.hProcess : nullptr);
    return started;
}

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so neither call counts or
    // writes a terminating null.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length, nullptr,
                              nullptr);
    return out;
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    // A write that succeeds but stores fewer bytes counts as a failure.
    return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
}

bool ReadFileFacts(const std::wstring& path, FILETIME& lastWrite, std::uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA facts {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts))
        return false;
    lastWrite = facts.ftLastWriteTime;
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    size = (std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    return true;
}

} // namespace

Executer::~Executer()
{
    // The thread is ended here, while the request and result members it uses still exist; they are
    // destroyed after this body.
    EndThread();
}

void Executer::SetRequest(const void* request)
{
    // A null request keeps the previous one, while the results of the last run are cleared either
    // way.
    if (request)
        request_ = *static_cast<const ExecuteRequest*>(request);
    changedFiles_.clear();
    playlistPath_.clear();
}

void Executer::Report(std::int32_t outcome)
{
    // The outcome is stored before posting, since the receiver reads it from the object and may
    // delete the object from then on. Nothing may touch members after this call.
    request_.outcome = outcome;
    if (request_.window)
        ::PostMessageW(request_.window, JobMessage::ExecuterFinished, reinterpret_cast<WPARAM>(this), 0);
}

std::uint32_t Executer::Run()
{
    const std::int32_t notStarted = request_.firstOption ? kNotStarted : kNotStartedQuiet;
    std::wstring parameter = request_.targetPath.Get();
    // An explicit target wins; the identifiers are used only when it is empty.
    if (parameter.empty() && request_.entryIds) {
        if (!Base::IsSuccess(MakePlaylist(parameter))) {
            Report(notStarted);
            return 0;
        }
        playlistPath_ = parameter;
    }
    QuoteText(parameter);

    Base::UniqueHandle process;
    bool started = false;
    if (!StartProgram(request_.programPath.c_str(), parameter.c_str(), process, started)) {
        Report(notStarted);
        return 0;
    }
    if (!process) {
        Report(kStartedUnwatched);
        return 0;
    }

    // The stop event comes first, so it wins when both are signalled. The 100 ms timeout merely
    // repeats the wait.
    const HANDLE waits[2] = {GetStopEvent(), process.get()};
    DWORD woke = WAIT_TIMEOUT;
    while (woke == WAIT_TIMEOUT)
        woke = ::WaitForMultipleObjects(2, waits, FALSE, 100);
    // This releases only the handle; after a stop the program keeps running.
    process.reset();
    if (woke != WAIT_OBJECT_0 + 1)
        return 0;

    // The check finishes before the report, so the receiver finds the full map of changes.
    CheckChangedFiles();
    Report(kChecked);
    return 0;
}

void Executer::CheckChangedFiles()
{
    changedFiles_.clear();
    if (!request_.temporaryFiles)
        return;
    TemporaryFilesIteration entries(*request_.temporaryFiles);
    while (TemporaryFiles::EntryPointer entry = entries.Next()) {
        // A partial list is dropped on a stop, so the map holds either the result of a full pass
        // or nothing.
        if (IsStopRequested()) {
            changedFiles_.clear();
            return;
        }
        FILETIME lastWrite {};
        std::uint64_t size = 0;
        // A file that is gone or unreadable is skipped, not counted as changed.
        if (!ReadFileFacts(entry->path, lastWrite, size))
            continue;
        // A file extracted empty keeps its time from the extraction only
        // roughly: programs that merely open it may touch it. Content counts.
        const bool changed = entry->size != 0 ? ::CompareFileTime(&lastWrite, &entry->lastWriteTime) != 0 : size != 0;
        // An entry of 500 bytes counts as changed on any difference in write time, older or newer.
        // One recorded as empty counts only once it has content: still 0 bytes with a new time is
        // unchanged, 12 bytes is changed.
        if (changed)
            changedFiles_[entry->entryId] = Base::PathString(entry->path);
    }
}

Base::ResultWord Executer::MakePlaylist(std::wstring& path)
{
    if (request_.entryIds->empty())
        return Base::Result::BadArgument;
    wchar_t folder[MAX_PATH + 1] {};
    wchar_t name[MAX_PATH + 1] {};
    // With a unique number of 0 the call creates the file itself, so the name is reserved and
    // every later failure has to delete it.
    if (!::GetTempPathW(MAX_PATH, folder) || !::GetTempFileNameW(folder, L"Mekto", 0, name))
        return Base::Result::SystemError;
    const std::wstring temporary = name;

    Base::ResultWord result = Base::Result::Success;
    std::size_t written = 0;
    {
        // The inner block closes this handle before the rename; it is opened without sharing,
        // which would block renaming while it is held.
        Base::UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            result = Base::Result::SystemError;
        else if (!WriteAll(file.get(), "#EXTM3U\n"))
            result = Base::Result::WriteFailure;
        for (std::size_t i = 0; Base::IsSuccess(result) && i < request_.entryIds->size(); ++i) {
            if (IsStopRequested()) {
                result = Base::Result::Cancelled;
                break;
            }
            const TemporaryFiles::EntryPointer entry = request_.temporaryFiles
                ? request_.temporaryFiles->Find((*request_.entryIds)[i])
                : nullptr;
            // Unknown identifiers and vanished files are left out: three identifiers with one file
            // missing give the header and two pairs of lines.
            if (!entry || !PathExists(entry->path.c_str()))
                continue;
            const std::string lines = ToAnsi(L"#EXTINF:0," + Base::PathTitle(entry->path) + L"\n"
                                             + entry->path + L"\n");
            if (!WriteAll(file.get(), lines))
                result = Base::Result::WriteFailure;
            else
                ++written;
        }
        // A playlist with only its header is treated as a failure, so the program is not started
        // on nothing.
        if (Base::IsSuccess(result) && written == 0)
            result = Base::Result::FileNotFound;
    }
    if (Base::IsSuccess(result)) {
        // The suffix is appended to the whole temporary name, so a name ending in .tmp becomes one
        // ending in .tmp.m3u.
        const std::wstring playlist = temporary + L".m3u";
        result = ShellRename(temporary.c_str(), playlist.c_str());
        if (Base::IsSuccess(result))
            path = playlist;
    }
    if (!Base::IsSuccess(result))
        ::DeleteFileW(temporary.c_str());
    return result;
}

void CopyChangedFiles(std::map<std::int32_t, Base::PathString>& target, const Executer& executer)
{
    // Paths are copied, so the target stays usable after the executer is deleted. Entries the
    // executer did not find changed are kept.
    for (const auto& [entryId, path] : executer.GetChangedFiles())
        target[entryId] = Base::PathString(path.Get());
}

bool LaunchProgram(const wchar_t* programPath, const wchar_t* parameters)
{
    Base::UniqueHandle process;
    bool started = false;
    // Parameters are passed exactly as given, without the quoting a run applies. The process
    // handle is released on return, which does not end the program.
    StartProgram(programPath, parameters, process, started);
    return started;
}
