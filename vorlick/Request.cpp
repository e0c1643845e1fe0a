/*
 * Passes a request to another program through the registry: the values go into a section of their
 * own, and the program is started with the section's name on its command line. A Prepare function
 * picks a time-based name, collects the selected paths and has the section written; the matching
 * HandOver function starts the program and removes the section if that fails. Prepare has to
 * succeed first, and HandOver needs the name it gave back, since writing can move on to a later
 * one.
 */
#include "vorlick/Request.h"

#include "vorlick/CommandBase.h"
#include "vorlick/FormatText.h"
#include "vorlick/Module.h"
#include "vorlick/PathFunctions.h"
#include "vorlick/RegInfo.h"
#include "vorlick/Selection.h"
#include "vorlick/StringIds.h"

#include "platform/RequestDigest.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace Vorlick {

namespace {

// No name is tried more often than this before a request gives up.
constexpr int kSectionNameAttempts = 1000;

// The index is narrowed to unsigned to match %u in the format: Source%u with 0 gives Source0.
std::wstring NumberedName(const wchar_t* format, size_t index)
{
    std::wstring name;
    FormatText(name, format, static_cast<unsigned>(index));
    return name;
}

bool WriteValue(CRegInfo& key, const SectionValue& value)
{
    // The status becomes the last error, which WriteSection saves before it closes the key.
    const LSTATUS status = Base::WriteRequestValue(key.Key(), value);
    ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

} // namespace

std::wstring NextSectionName(const std::wstring& name)
{
    // Counts in plain decimal and not in time: 20240131235959999 becomes 20240131235960000. That
    // is no valid time, but a name only has to be new and later in order. The width of 17 keeps
    // leading zeros and so the equal length that MakeSectionName relies on.
    const unsigned long long number = std::wcstoull(name.c_str(), nullptr, 10);
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"%017llu", number + 1);
    return text;
}

std::wstring MakeSectionName()
{
    static std::mutex lock;
    static std::wstring last;

    SYSTEMTIME now = {};
    ::GetSystemTime(&now);
    std::wstring name;
    FormatText(name, L"%04d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond, now.wMilliseconds);

    // The time was read before the lock, so a thread with an earlier time can get here second; its
    // name still comes out later than the last one. Two calls in the same millisecond, ending in
    // 123, get names ending in 123 and 124. Other processes are not covered; WriteSection deals
    // with a name they have taken.
    std::lock_guard<std::mutex> guard(lock);
    // Equal lengths, so text order is number order.
    if (!last.empty() && name.size() == last.size() && name <= last)
        name = NextSectionName(last);
    last = name;
    return name;
}

std::vector<SectionValue> BuildContextSection(const std::wstring& command, const std::wstring& baseDirectory,
                                              const PathList& paths, const TagList& tags)
{
    // This one list serves both the registry and the digest, so the two cover the same values in
    // the same order. Three paths give SourceCount 3 and Source0 to Source2.
    std::vector<SectionValue> values;
    values.push_back(Base::RequestText(L"Command", command));
    values.push_back(Base::RequestText(L"BaseDirectory", baseDirectory));
    values.push_back(Base::RequestDword(L"SourceCount", static_cast<DWORD>(paths.size())));
    if (!tags.empty())
        values.push_back(Base::RequestMultiString(L"Statistics", tags));
    for (size_t index = 0; index < paths.size(); ++index)
        values.push_back(Base::RequestText(NumberedName(L"Source%u", index), paths[index]));
    return values;
}

std::vector<SectionValue> BuildFastExtractSection(const TagList& tags, const PathList& paths,
                                                  const OptionMap& options)
{
    std::vector<SectionValue> values;
    if (!tags.empty())
        values.push_back(Base::RequestMultiString(L"statistics", tags));
    values.push_back(Base::RequestDword(L"count", static_cast<DWORD>(paths.size())));
    for (size_t index = 0; index < paths.size(); ++index)
        values.push_back(Base::RequestText(NumberedName(L"file%u", index), paths[index]));
    for (const auto& [name, text] : options)
        values.push_back(Base::RequestText(name, text));
    return values;
}

bool WriteSection(const wchar_t* parentKey, std::wstring& sectionName, const std::vector<SectionValue>& values)
{
    CRegInfo key;
    std::wstring keyPath;
    bool created = false;
    for (int attempt = 0; attempt < kSectionNameAttempts; ++attempt) {
        // Built again in each round because the name may have moved on: if one ending in 123 is
        // taken, 124 is tried. sectionName is the caller's variable, so it ends up holding the
        // name really used.
        FormatText(keyPath, L"%s\\%s", parentKey, sectionName.c_str());
        if (key.CreateNewKey(keyPath.c_str())) {
            created = true;
            break;
        }
        // Only a taken name leads to another try; a different error ends the request at once.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        sectionName = NextSectionName(sectionName);
    }
    if (!created)
        return false;

    bool written = true;
    for (const SectionValue& value : values) {
        if (!WriteValue(key, value)) {
            written = false;
            break;
        }
    }
    // Saved here because Close sets the last error and the deletion below can change it too.
    const DWORD writeError = ::GetLastError();
    key.Close();
    if (!written) {
        // Nobody will read half a request.
        ::RegDeleteTreeW(HKEY_CURRENT_USER, keyPath.c_str());
        ::SetLastError(writeError);
    }
    return written;
}

bool WriteContextSection(std::wstring& sectionName, const std::wstring& command, const std::wstring& baseDirectory,
                         const PathList& paths, const TagList& tags, std::wstring* digest)
{
    const std::vector<SectionValue> values = BuildContextSection(command, baseDirectory, paths, tags);
    if (!WriteSection(kContextKey, sectionName, values))
        return false;
    // Computed after the write, as only then is the final section name known, and the digest takes
    // it in. A null pointer means that no digest is wanted.
    if (digest)
        *digest = Base::ComputeRequestDigest(sectionName, values);
    return true;
}

bool WriteFastExtractSection(std::wstring& sectionName, const TagList& tags, const PathList& paths,
                             const OptionMap& options, std::wstring* digest)
{
    const std::vector<SectionValue> values = BuildFastExtractSection(tags, paths, options);
    if (!WriteSection(kKestrixKey, sectionName, values))
        return false;
    if (digest)
        *digest = Base::ComputeRequestDigest(sectionName, values);
    return true;
}

bool PrepareMakeRequest(IShellItemArray* items, const std::wstring& command, const std::wstring& baseDirectory,
                        std::wstring& sectionName, const TagList& tags, std::wstring* digest)
{
    // Filled before the selection is checked, so after a false result the name may belong to no
    // section.
    sectionName = MakeSectionName();
    const PathList paths = GetSelectionPaths(items);
    if (paths.empty())
        return false;
    return WriteContextSection(sectionName, command, baseDirectory, paths, tags, digest);
}

bool PrepareContextRequest(IShellItemArray* items, const std::wstring& command, const std::wstring& baseDirectory,
                           std::wstring& sectionName, const TagList& tags, std::wstring* digest)
{
    // Differs from PrepareMakeRequest only in taking the folder without its final backslash.
    return PrepareMakeRequest(items, command, AppendBackslash(baseDirectory), sectionName, tags, digest);
}

bool PrepareFastExtractRequest(const OptionMap& options, IShellItemArray* items, const TagList& tags,
                               std::wstring& sectionName, std::wstring* digest)
{
    sectionName = MakeSectionName();
    const PathList paths = GetSelectionPaths(items);
    if (paths.empty())
        return false;
    return WriteFastExtractSection(sectionName, tags, paths, options, digest);
}

bool StartProgramV(HWND owner, bool elevated, const Module::IModule& module, const wchar_t* format,
                   va_list arguments)
{
    std::wstring parameters;
    FormatTextV(parameters, format, arguments);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // The system shows no error box of its own; ReportNotStarted does so instead, from the last
    // error that a failed start leaves.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner;
    // The runas verb asks for administrator rights; null takes the default verb.
    info.lpVerb = elevated ? L"runas" : nullptr;
    info.lpFile = module.Path();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOW;
    return ::ShellExecuteExW(&info) != FALSE;
}

bool StartProgram(HWND owner, bool elevated, const Module::IModule& module, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool started = StartProgramV(owner, elevated, module, format, arguments);
    va_end(arguments);
    return started;
}

namespace {

void DeleteUnreadSection(const wchar_t* parentKey, const std::wstring& sectionName)
{
    std::wstring keyPath;
    FormatText(keyPath, L"%s\\%s", parentKey, sectionName.c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, keyPath.c_str());
}

// The chosen command did nothing: the user learns why, with the program's
// path and the system's reason. A user who declined administrator rights
// knows already.
void ReportNotStarted(HWND owner, const Module::IModule& module, DWORD error)
{
    if (error == ERROR_CANCELLED)
        return;
    // Without a stated error the system text would speak of success, so a missing file is
    // reported.
    if (error == ERROR_SUCCESS)
        error = ERROR_FILE_NOT_FOUND;
    // The system allocates this buffer and stores its address here; the text is copied and the
    // buffer released with LocalFree. It stays null when no text is found, and the error number
    // then serves as the reason.
    wchar_t* system = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&system), 0, nullptr);
    std::wstring reason = system ? system : L"";
    if (system)
        ::LocalFree(system);
    // System messages usually end in a line break, which would leave a gap in the box.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    if (reason.empty())
        FormatText(reason, L"%u", static_cast<unsigned>(error));
    std::wstring text;
    FormatText(text, ResourceText(IDS_PROGRAM_NOT_STARTED), module.Path(), reason.c_str());
    const wchar_t* caption = ResourceText(IDS_VORLICK_ROOT);
    ::MessageBoxW(owner, text.c_str(), caption && *caption ? caption : L"Mekto", MB_OK | MB_ICONERROR);
}

} // namespace

void HandOverContextRequest(HWND owner, bool elevated, const std::wstring& sectionName, const std::wstring& digest)
{
    bool started;
    // The digest goes on the command line only for an elevated start; otherwise the program
    // receives the section name alone.
    if (elevated)
        started = StartProgram(owner, true, Module::GetMainProgramModule(), L"/context %s /digest=%s",
                               sectionName.c_str(), digest.c_str());
    else
        started = StartProgram(owner, false, Module::GetMainProgramModule(), L"/context %s", sectionName.c_str());
    if (!started) {
        // Read at once, since deleting the section can replace it.
        const DWORD error = ::GetLastError();
        DeleteUnreadSection(kContextKey, sectionName);
        ReportNotStarted(owner, Module::GetMainProgramModule(), error);
    }
}

void HandOverFastExtractRequest(HWND owner, bool elevated, const std::wstring& sectionName,
                                const std::wstring& digest)
{
    bool started;
    if (elevated)
        started = StartProgram(owner, true, Module::GetExtractionProgramModule(),
                               L"--extract --section=\"%s\" --requestdigest=%s", sectionName.c_str(), digest.c_str());
    else
        started = StartProgram(owner, false, Module::GetExtractionProgramModule(), L"--extract --section=\"%s\"",
                               sectionName.c_str());
    if (!started) {
        const DWORD error = ::GetLastError();
        // This has to be the parent key that WriteFastExtractSection wrote below, or the section
        // would stay behind.
        DeleteUnreadSection(kKestrixKey, sectionName);
        ReportNotStarted(owner, Module::GetExtractionProgramModule(), error);
    }
}

} // namespace Vorlick
