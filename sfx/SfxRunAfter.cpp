/*
 * Turns the task and folder texts of a self-extracting file into real paths, and starts the chosen
 * program. A task is trimmed, unquoted, stripped of its folder token and resolved against the
 * extraction folder, and it counts only when the result equals an entry in the list of written
 * files. The caller hands that returned path to the launcher, which builds the command line from
 * it alone. Folder expansion is independent of this: it replaces one leading token and falls back
 * on the program's folder for empty or relative text.
 */
#include "sfx/SfxRunAfter.h"

#include "kestrix/frontend/ItemNameChecks.h"

#include <shlobj.h>

#include <cwchar>

namespace Sfx {

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    // The size test comes first, so the comparison never reads past the end of a shorter text.
    const int length = int(wcslen(prefix));
    return int(text.size()) >= length &&
           ::CompareStringOrdinal(text.c_str(), length, prefix, length, TRUE) == CSTR_EQUAL;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Trimmed(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    // For "  a b " the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
    // remain: "a b".
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    // The shell asks its caller to free this pointer whether the call succeeds or not, and
    // CoTaskMemFree accepts null, so one free serves both paths.
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    // GetTempPathW answers 0 on failure and the size it needs when the buffer is too small; both
    // end as an empty folder.
    return length && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

} // namespace

std::wstring ResolveRunAfterTask(const std::wstring& task, const std::wstring& folder,
                                 const std::vector<std::wstring>& extractedFiles)
{
    std::wstring path = Trimmed(task);
    if (path.size() >= 2 && path.front() == L'"') {
        // One quoted path and nothing after it.
        if (path.back() != L'"' || path.find(L'"', 1) != path.size() - 1)
            return {};
        // A bare pair of quotes becomes empty here and is refused by the empty check below.
        path = path.substr(1, path.size() - 2);
    }
    if (path.find(L'"') != std::wstring::npos)
        return {};
    if (StartsWithNoCase(path, L"%DESTDIR%")) {
        // The token is 9 characters long. Only one separator after it is dropped, so
        // "%DESTDIR%\\a.exe" with two of them still starts with one and is refused.
        path.erase(0, 9);
        if (!path.empty() && (path.front() == L'\\' || path.front() == L'/'))
            path.erase(0, 1);
    }
    // The sanitising would turn an absolute path or a parent step into a
    // name inside the folder; such a task names nothing that was extracted.
    if (path.empty() || path.front() == L'\\' || path.front() == L'/' || path.find(L':') != std::wstring::npos)
        return {};
    // Arguments fail here too: "setup.exe /s" ends in "e /s", not ".exe".
    if (path.size() < 4 || !EqualNoCase(path.substr(path.size() - 4), L".exe"))
        return {};
    std::wstring target;
    if (!ResolveItemTarget(folder, path, target))
        return {};
    // The answer is the list's own spelling of the path, not the task's, since the match ignores
    // case.
    for (const std::wstring& file : extractedFiles)
        if (EqualNoCase(file, target))
            return file;
    return {};
}

bool StartExtractedProgram(const std::wstring& program, bool wait)
{
    // CreateProcessW may write into its command line, so it needs a modifiable buffer; the quotes
    // keep a path with spaces one argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process))
        return false;
    // This waits for the started process only, not for processes it starts in turn.
    if (wait)
        ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

std::wstring ExpandDefaultFolder(const std::wstring& text, const std::wstring& programFolder)
{
    struct Token {
        const wchar_t* name;
        std::wstring (*folder)();
    };
    static const Token kTokens[] = {
        {L"%WINDIR%", [] { return KnownFolder(FOLDERID_Windows); }},
        {L"%TEMP%", [] { return TempFolder(); }},
        {L"%HOMEPATH%", [] { return KnownFolder(FOLDERID_Profile); }},
        {L"%APPDATA%", [] { return KnownFolder(FOLDERID_RoamingAppData); }},
        {L"%PROGRAMFILES%", [] { return KnownFolder(FOLDERID_ProgramFiles); }},
        {L"%DESKTOP%", [] { return KnownFolder(FOLDERID_Desktop); }},
    };
    std::wstring folder = Trimmed(text);
    for (const Token& token : kTokens) {
        if (!StartsWithNoCase(folder, token.name))
            continue;
        std::wstring base = token.folder();
        // A recognised token without a folder yields empty text instead of falling back on the
        // program's folder.
        if (base.empty())
            return {};
        if (base.back() != L'\\')
            base.push_back(L'\\');
        std::wstring rest = folder.substr(wcslen(token.name));
        while (!rest.empty() && (rest.front() == L'\\' || rest.front() == L'/'))
            rest.erase(0, 1);
        folder = base + rest;
        break;
    }
    if (folder.empty())
        return programFolder;
    // A leading backslash counts as absolute, which covers network paths. "out" with the program
    // in D:\get becomes D:\get\out.
    const bool absolute = (folder.size() >= 2 && folder[1] == L':') || folder.front() == L'\\';
    return absolute ? folder : programFolder + L"\\" + folder;
}

} // namespace Sfx
