/*
 * Finds the paths the program works with and expands folder tokens in text. The viewer path and
 * the history database path are each kept in a global string once found; an empty string there
 * means not found yet, so a failed lookup is repeated on the next call. ExpandFolderTokens takes
 * the token spellings from string resources and gets each folder from TokenReplacement by index,
 * so the order of the resources and the switch cases must stay in step.
 */
#include "platform/ProgramPaths.h"

#include "platform/ResourceText.h"
#include "platform/UniqueHandle.h"
#include "resources/StringIds.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

std::wstring g_viewerPath;
std::wstring g_historyDbPath;

std::wstring SpecialFolder(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, csidl, TRUE))
        return {};
    return buffer;
}

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    // When the buffer is too short the call returns the size it needs, which is above MAX_PATH,
    // instead of a text length.
    if (length == 0 || length > MAX_PATH)
        return {};
    return std::wstring(buffer, length);
}

std::wstring TokenReplacement(int kind, const wchar_t* destinationFolder)
{
    std::wstring folder;
    switch (kind) {
    case 0: folder = SpecialFolder(CSIDL_WINDOWS); break;
    case 1: folder = TempFolder(); break;
    case 2: folder = SpecialFolder(CSIDL_PROFILE); break;
    case 3: folder = SpecialFolder(CSIDL_APPDATA); break;
    case 4: folder = SpecialFolder(CSIDL_PROGRAM_FILES); break;
    case 5: folder = destinationFolder ? destinationFolder : L""; break;
    case 6: folder = SpecialFolder(CSIDL_DESKTOP); break;
    default: break;
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');
    return folder;
}

void ReplaceAll(std::wstring& text, const std::wstring& token, const std::wstring& replacement)
{
    // Resuming behind the inserted text keeps a replacement that contains its own token from being
    // expanded forever. An empty token would match at every position, so the caller has to rule it
    // out.
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + replacement.size()))
        text.replace(at, token.size(), replacement);
}

} // namespace

void GetModulePath(std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A result equal to the buffer size means the path was cut off, so the buffer grows and
        // the call is repeated. A failure returns 0 and leaves the path empty.
        if (length < buffer.size()) {
            path.assign(buffer.data(), length);
            return;
        }
        buffer.resize(buffer.size() + MAX_PATH);
    }
}

std::wstring GetViewerPath()
{
    if (!g_viewerPath.empty())
        return g_viewerPath;
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Quorbel\\VySee", 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return g_viewerPath;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), L"VySeePath", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return g_viewerPath;
    // Two bytes more than the data, so a value stored without its terminator
    // still ends in one.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    // Passes in the room available. If the value has grown since its size was asked for, the read
    // fails and the next call starts afresh.
    DWORD read = size;
    if (::RegQueryValueExW(key.get(), L"VySeePath", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &read)
        != ERROR_SUCCESS)
        return g_viewerPath;
    g_viewerPath = std::wstring(buffer.data()) + L"\\VySee.exe";
    return g_viewerPath;
}

bool ResolveHistoryDbPath()
{
    static const wchar_t kPattern[] = L"%AppData%\\Quorbel\\Mekto\\extraction_history.db";
    // Without a buffer the call only reports the length needed, terminator included.
    const DWORD needed = ::ExpandEnvironmentStringsW(kPattern, nullptr, 0);
    if (needed == 0)
        return false;
    std::vector<wchar_t> buffer(needed + 1, L'\0');
    if (::ExpandEnvironmentStringsW(kPattern, buffer.data(), static_cast<DWORD>(buffer.size())) == 0)
        return false;
    g_historyDbPath = buffer.data();
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

std::wstring GetHistoryDbPath()
{
    if (g_historyDbPath.empty())
        ResolveHistoryDbPath();
    return g_historyDbPath;
}

std::wstring ExpandFolderTokens(const wchar_t* text, const wchar_t* destinationFolder)
{
    std::wstring result = text ? text : L"";
    if (!result.empty())
        ::CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));

    // The upper limit keeps the index inside the arrays below. A resource text that is no number
    // counts as 0, and then the upper-case text is returned with its tokens in place.
    const int count = std::min(_wtoi(Base::LoadResourceText(IDS_FOLDER_TOKEN_COUNT).c_str()), kFolderTokenKinds);
    std::wstring tokens[kFolderTokenKinds];
    bool pending[kFolderTokenKinds] = {};
    for (int kind = 0; kind < count; ++kind) {
        tokens[kind] = Base::LoadResourceText(IDS_FOLDER_TOKEN_FIRST + kind);
        pending[kind] = !tokens[kind].empty();
    }

    // Replacements may bring in further tokens, so the search starts over
    // after each one; retiring a token once it has been replaced bounds it.
    for (;;) {
        int kind = 0;
        // With the text "%DESTDIR%" and the destination "%TEMP%\OUT", kind 5 is replaced first and
        // the restarted search then finds kind 1.
        while (kind < count && !(pending[kind] && result.find(tokens[kind]) != std::wstring::npos))
            ++kind;
        if (kind == count)
            return result;
        ReplaceAll(result, tokens[kind], TokenReplacement(kind, destinationFolder));
        pending[kind] = false;
    }
}
