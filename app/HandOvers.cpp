/*
 * Passes work to other processes by writing a request into a new registry section under
 * HKEY_CURRENT_USER and starting the program with the section's name on its command line.
 * StartContextJob does both steps for a Context job and adds a digest of the request. For a fast
 * extraction the caller first runs WriteFastExtractJob, then gives the section id it received to
 * StartFastExtraction. If the start fails, the section is deleted again. The remaining functions
 * run a program elevated, start Hewel.exe and supply data for crash reports and statistics.
 */
#include "app/HandOvers.h"

#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/ProgramLauncher.h"
#include "platform/OsVersion.h"
#include "platform/ProgramPaths.h"
#include "platform/RequestDigest.h"
#include "platform/TextFunctions.h"
#include "platform/UniqueHandle.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <ctime>

namespace {

// The same section name is tried with this many suffixes before giving up.
constexpr int kSectionNameAttempts = 1000;

// A text with its terminating zero, as Context requests store them.
Base::RequestValue TerminatedText(const std::wstring& name, const std::wstring& text)
{
    // The size counts bytes and includes the zero: "ab" becomes three characters, or six bytes.
    Base::RequestValue value;
    value.name = name;
    value.type = REG_SZ;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return value;
}

std::wstring Numbered(const wchar_t* format, size_t index)
{
    std::wstring name;
    Base::FormatString(name, format, static_cast<int>(index));
    return name;
}

// The 17-digit number after `id`.
std::wstring NextSectionId(const std::wstring& id)
{
    wchar_t text[32] = {};
    // The id is counted up as a plain number, not as a time: one ending in 59999 goes on to 60000.
    // Padding keeps the leading zeros, and 17 digits fit easily into 64 bits.
    std::swprintf(text, 32, L"%017llu", std::wcstoull(id.c_str(), nullptr, 10) + 1);
    return text;
}

} // namespace

bool IsContextSectionName(const std::wstring& name)
{
    // The name is appended to a parent key whose subtree is then deleted. An empty name would
    // delete the parent with all its sections, and a backslash would lead to a key deeper down.
    return !name.empty() && name.find(L'\\') == std::wstring::npos;
}

bool CreateContextSection(const wchar_t* parentKey, std::wstring& id, HKEY& section)
{
    std::wstring base;
    Base::FormatString(base, L"%I64d", static_cast<long long>(std::time(nullptr)));
    return CreateContextSectionNamed(parentKey, base, id, section);
}

bool CreateContextSectionNamed(const wchar_t* parentKey, const std::wstring& base, std::wstring& id, HKEY& section)
{
    section = nullptr;
    for (int attempt = 1; attempt <= kSectionNameAttempts; ++attempt) {
        // The names tried are "base", "base_2", "base_3" and so on up to "base_1000"; id keeps the
        // one tried last.
        id = attempt == 1 ? base : base + L"_" + std::to_wstring(attempt);
        const std::wstring path = std::wstring(parentKey) + L"\\" + id;
        DWORD disposition = 0;
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, &disposition) != ERROR_SUCCESS)
            return false;
        // RegCreateKeyEx also succeeds on a key that exists, so only the disposition shows that
        // the section is new. The caller receives the open handle and has to close it.
        if (disposition == REG_CREATED_NEW_KEY) {
            section = key;
            return true;
        }
        // Another request of the same second holds it.
        ::RegCloseKey(key);
    }
    return false;
}

std::wstring WriteContextJob(const std::vector<std::wstring>& sources, const std::wstring& command,
                             const std::wstring& baseFolder, std::wstring* digest)
{
    // The values are collected before any is written, so that the digest is computed over the same
    // list, in the same order, that goes into the registry. Two sources give five values: the
    // command, the folder, the count, "Source0" and "Source1".
    std::vector<Base::RequestValue> values;
    values.push_back(TerminatedText(L"Command", command));
    values.push_back(TerminatedText(L"BaseDirectory", baseFolder));
    values.push_back(Base::RequestDword(L"SourceCount", static_cast<DWORD>(sources.size())));
    for (size_t index = 0; index < sources.size(); ++index)
        values.push_back(TerminatedText(Numbered(L"Source%d", index), sources[index]));

    std::wstring id;
    HKEY section = nullptr;
    if (!CreateContextSection(kContextKey, id, section))
        return {};
    bool written = true;
    for (const Base::RequestValue& value : values)
        written = written && Base::WriteRequestValue(section, value) == ERROR_SUCCESS;
    ::RegCloseKey(section);
    if (!written) {
        // Nobody will read half a request.
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str());
        return {};
    }
    // Filled only after every value was written; after a failure the caller's text is unchanged.
    if (digest)
        *digest = Base::ComputeRequestDigest(id, values);
    return L"/context " + id;
}

Base::ResultWord Mediator::StartContextJob(const std::wstring& command, const std::vector<std::wstring>& sources,
                                           const std::wstring& baseFolder)
{
    std::wstring digest;
    const std::wstring parameters = WriteContextJob(sources, command, baseFolder, &digest);
    if (parameters.empty())
        return StartResult::ProgramNotStarted;
    const Base::ResultWord result = RunProgram(parameters + L" /digest=" + digest, ProgramFolder() + L"\\Mekto.exe");
    // A started program still needs the section, so it is deleted only when the start failed. Its
    // id is what follows "/context " in the parameters, which is why this prefix must match the
    // one WriteContextJob returns.
    if (result != Base::Result::Success) {
        const std::wstring id = parameters.substr(std::wcslen(L"/context "));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str());
    }
    return result;
}

bool WriteKestrixRequest(const std::vector<std::wstring>& archives, const std::map<std::wstring, std::wstring>& options,
                         const std::vector<wchar_t>* statistics, std::wstring& sectionId)
{
    SYSTEMTIME now {};
    ::GetSystemTime(&now);
    // UTC, as 4 + 5 × 2 + 3 = 17 digits, so ids of equal length sort by time.
    Base::FormatString(sectionId, L"%04d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour,
                       now.wMinute, now.wSecond, now.wMilliseconds);
    // A section of that name is another request of the same millisecond,
    // not yet read: the name moves on until a new section is made, and stays
    // 17 digits long.
    HKEY section = nullptr;
    for (int attempt = 0; attempt < kSectionNameAttempts && !section; ++attempt) {
        if (attempt > 0)
            sectionId = NextSectionId(sectionId);
        const std::wstring path = std::wstring(kKestrixKey) + L"\\" + sectionId;
        DWORD disposition = 0;
        HKEY key = nullptr;
        const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_SET_VALUE, nullptr, &key, &disposition);
        // Failures are reported through the last error, which the registry functions do not set
        // themselves: they return their status.
        if (status != ERROR_SUCCESS) {
            ::SetLastError(static_cast<DWORD>(status));
            return false;
        }
        if (disposition == REG_CREATED_NEW_KEY)
            section = key;
        else
            ::RegCloseKey(key);
    }
    if (!section) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    // The first failure stops the writing of files and statistics and becomes the result. The
    // options further down are written regardless, and a failure there is not reported.
    LSTATUS firstFailure = Base::WriteRequestValue(section, Base::RequestDword(L"count", static_cast<DWORD>(archives.size())));
    for (size_t index = 0; firstFailure == ERROR_SUCCESS && index < archives.size(); ++index)
        firstFailure = Base::WriteRequestValue(section, Base::RequestText(Numbered(L"file%d", index), archives[index]));
    if (firstFailure == ERROR_SUCCESS && statistics && !statistics->empty()) {
        Base::RequestValue block;
        block.name = L"statistics";
        block.type = REG_MULTI_SZ;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(statistics->data());
        block.data.assign(bytes, bytes + statistics->size() * sizeof(wchar_t));
        firstFailure = Base::WriteRequestValue(section, block);
    }
    // The map keeps its names in text order already.
    for (const auto& [name, text] : options)
        Base::WriteRequestValue(section, Base::RequestText(name, text));
    ::RegCloseKey(section);
    ::SetLastError(static_cast<DWORD>(firstFailure));
    return firstFailure == ERROR_SUCCESS;
}

bool WriteFastExtractJob(const std::vector<std::wstring>& archives, const std::map<std::wstring, std::wstring>& options,
                         const std::vector<std::wstring>& statistics, std::wstring& sectionId)
{
    std::vector<wchar_t> block;
    // Builds a REG_MULTI_SZ block, in which each name ends with a zero and one more zero ends the
    // list. "zip" and "7z" take 4 + 3 + 1 = 8 characters. An empty list stays an empty block, and
    // no statistics value is written.
    for (const std::wstring& name : statistics) {
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(L'\0');
    }
    if (!block.empty())
        block.push_back(L'\0');
    return WriteKestrixRequest(archives, options, block.empty() ? nullptr : &block, sectionId);
}

bool StartFastExtraction(HWND owner, const std::wstring& sectionId)
{
    ProgramStart start;
    start.owner = owner;
    // The shell shows no error box of its own, since the caller reports the failure from the last
    // error.
    start.mask = SEE_MASK_FLAG_NO_UI;
    start.show = SW_SHOW;
    start.file = ProgramFolder() + L"\\Kestrix.exe";
    start.parameters = L"--extract --section=\"" + sectionId + L"\"";
    if (GetProgramLauncher().Start(start))
        return true;
    // The caller reports why the start failed, not how the clean-up went.
    const DWORD error = ::GetLastError();
    if (IsContextSectionName(sectionId))
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + sectionId).c_str());
    ::SetLastError(error);
    return false;
}

bool RunElevatedAndWait(const std::wstring& program, const std::wstring& parameters)
{
    ProgramStart start;
    start.verb = L"Runas";
    // NOCLOSEPROCESS asks for the process handle that the wait below needs. The handle then
    // belongs to this function, which closes it after the loop.
    start.mask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    start.show = SW_SHOWNORMAL;
    start.file = program;
    start.parameters = parameters;
    const bool started = GetProgramLauncher().Start(start);
    // Without a handle there is nothing to wait for: either the start failed or the shell created
    // no new process.
    if (!start.process)
        return started;
    // Messages are dispatched during the wait so that this thread's windows keep painting and
    // responding. Their handlers can therefore run before this function returns, and callers must
    // be ready for that.
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        const DWORD wait = ::MsgWaitForMultipleObjects(1, &start.process, FALSE, 50, QS_ALLINPUT);
        // WAIT_OBJECT_0 means the program has ended. Waiting messages or the 50 ms timeout lead to
        // another round, while a failed wait has to leave the loop or it would spin forever.
        if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED)
            break;
    }
    ::CloseHandle(start.process);
    // Tells whether the program started, not how it ended; its exit code is not read.
    return started;
}

void StartHewel(HWND owner)
{
    ProgramStart start;
    start.owner = owner;
    start.show = SW_SHOW;
    start.file = ProgramFolder() + L"\\Hewel.exe";
    GetProgramLauncher().Start(start);
}

std::wstring GetCrashReportVersionTag()
{
    Mediator* mediator = Mediator::GetInstance();
    std::wstring version;
    // A report may be needed while no mediator exists; the version is then read from the module's
    // file. Version "1.2" gives "1.2_KOR_FREE".
    if (mediator) {
        version = mediator->GetProgramVersion();
    } else {
        std::wstring path;
        GetModulePath(path);
        version = GetShortProductVersion(path.c_str());
    }
    return version + L"_KOR_FREE";
}

const std::map<std::wstring, int>& GetStatisticsExtensionCodes()
{
    // Keys are in lower case without a dot, and the lookup is exact: "ZIP" or ".zip" finds
    // nothing. Each code occurs once, but not in list order, as "7z" has 40 and "zoo" 39, so a new
    // entry needs a number not yet taken. The map is built on the first call and lives until the
    // program ends.
    static const std::map<std::wstring, int> codes = {
        {L"mkt", 1},  {L"apk", 2},  {L"arc", 3},  {L"arj", 4},  {L"b64", 5},  {L"bh", 6},   {L"bhx", 7},
        {L"bin", 8},  {L"bz", 9},   {L"bz2", 10}, {L"cab", 11}, {L"ear", 12}, {L"enc", 13}, {L"gz", 14},
        {L"ha", 15},  {L"hqx", 16}, {L"ice", 17}, {L"img", 18}, {L"iso", 19}, {L"jar", 20}, {L"lcd", 21},
        {L"lha", 22}, {L"lzh", 23}, {L"mim", 24}, {L"nrg", 25}, {L"pak", 26}, {L"rar", 27}, {L"tar", 28},
        {L"tbz", 29}, {L"tbz2", 30}, {L"tgz", 31}, {L"uue", 32}, {L"uu", 33}, {L"war", 34}, {L"xxe", 35},
        {L"xz", 36},  {L"z", 37},   {L"zip", 38}, {L"7z", 40}, {L"zoo", 39}, {L"001", 41},
    };
    return codes;
}
