/*
 * Gathers the small jobs around the shell: loading texts, showing messages, opening help, folders
 * and programs, and naming and ordering paths. Whatever is opened goes through ShellOpen to the
 * program launcher, except help topics, which go to the launcher's ShowHelp. The public functions
 * turn the launcher's yes or no into a result word or into 1 and 0. The only state kept here
 * between calls is the process creation time in TraceStartupStep.
 */
#include "app/MediatorUtilities.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/ProductKeys.h"
#include "app/ProgramLauncher.h"
#include "compat/afx/AfxWin.h"
#include "platform/DebugTrace.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/ProgramPaths.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "resources/StringIds.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>

std::wstring LoadResourceString(UINT id)
{
    return Base::LoadResourceText(id);
}

// Several kinds share a title, such as Compress and Add. An unknown kind returns before the load,
// so no lookup with id 0 takes place.
std::wstring GetOperationTitle(int kind)
{
    UINT id = 0;
    switch (kind) {
    case OperationKind::Open:
        id = IDS_TITLE_OPEN_FILE;
        break;
    case OperationKind::Extract:
    case OperationKind::ExtractSelected:
        id = IDS_TITLE_EXTRACT;
        break;
    case OperationKind::Compress:
    case OperationKind::Add:
        id = IDS_TITLE_COMPRESS;
        break;
    case OperationKind::Convert:
        id = IDS_TITLE_CONVERT;
        break;
    case OperationKind::Test:
        id = IDS_TITLE_ERROR_TEST;
        break;
    case OperationKind::Repair:
    case OperationKind::RepairConvert:
        id = IDS_TITLE_RESTORE;
        break;
    default:
        return {};
    }
    return LoadResourceString(id);
}

int ShowMessageBox(const wchar_t* text, const wchar_t* caption, UINT style)
{
    CWnd* main = AfxGetMainWnd();
    return ::MessageBoxW(main ? main->m_hWnd : nullptr, text, caption, style);
}

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t length = std::wcslen(prefix);
    return text.size() >= length &&
        ::CompareStringOrdinal(text.c_str(), static_cast<int>(length), prefix, static_cast<int>(length), TRUE) ==
            CSTR_EQUAL;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Unlike IsFile this accepts folders too, which MakeUniqueFileName relies on.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters = std::wstring())
{
    ProgramStart start;
    // The calling thread's active window; null when that thread has none.
    start.owner = ::GetActiveWindow();
    start.verb = L"open";
    start.file = file;
    start.parameters = parameters;
    start.show = SW_SHOW;
    return GetProgramLauncher().Start(start);
}

} // namespace

std::wstring ProgramFolder()
{
    Mediator* mediator = Mediator::GetInstance();
    // An empty folder in the mediator is treated like a missing mediator, and the folder is then
    // cut from the module path. "C:\Tools\Mekto.exe" gives "C:\Tools", so callers add the
    // backslash themselves.
    if (mediator && !mediator->GetProgramFolder().empty())
        return mediator->GetProgramFolder();
    std::wstring path;
    GetModulePath(path);
    const size_t separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

bool ShowHelpTopic(const std::wstring& topic)
{
    return GetProgramLauncher().ShowHelp(ProgramFolder() + L"\\Mekto.chm::" + topic);
}

void OpenHelpResource(UINT id, int& result)
{
    const std::wstring text = LoadResourceString(id);
    bool opened = false;
    if (StartsWithNoCase(text, L"file://")) {
        std::wstring name = text.substr(7);
        const size_t separator = name.find_last_of(L'\\');
        if (separator != std::wstring::npos)
            name.erase(0, separator + 1);
        opened = ShellOpen(ProgramFolder() + L"\\" + name);
    } else if (StartsWithNoCase(text, L"http://") || StartsWithNoCase(text, L"https://")) {
        // Addresses are tested before the help file, otherwise they would be taken for topics.
        opened = ShellOpen(text);
    } else if (IsFile(ProgramFolder() + L"\\Mekto.chm")) {
        opened = ShowHelpTopic(text);
    } else {
        opened = ShellOpen(text);
    }
    result = opened ? 1 : 0;
}

Base::ResultWord ShowInExplorer(std::wstring path)
{
    // A backslash right before the closing quote below would be read as escaping that quote in the
    // usual command-line parsing.
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    Mediator* mediator = Mediator::GetInstance();
    // The path held by the mediator comes first; the static query serves when there is no mediator
    // or it holds an empty path.
    std::wstring explorer = mediator ? mediator->GetExplorerPath() : std::wstring();
    if (explorer.empty())
        explorer = Mediator::QueryExplorerPath();
    if (!ShellOpen(explorer, L"/select, \"" + path + L"\""))
        return StartResult::ProgramNotStarted;
    return Base::Result::Success;
}

Base::ResultWord OpenFolder(std::wstring path)
{
    AddBackslash(path);
    // Checked before the shell is asked, so a file or a missing path gives BadArgument and opens
    // nothing.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Base::Result::BadArgument;
    if (!ShellOpen(path))
        return StartResult::ProgramNotStarted;
    return Base::Result::Success;
}

Base::ResultWord RunProgram(const std::wstring& parameters, const std::wstring& program)
{
    // The argument order is swapped here: this function takes the parameters first, ShellOpen the
    // file.
    if (!ShellOpen(program, parameters))
        return StartResult::ProgramNotStarted;
    return Base::Result::Success;
}

std::wstring MakeUniqueFileName(const std::wstring& path)
{
    if (!Exists(path))
        return path;
    const size_t nameStart = path.find_last_of(L'\\') == std::wstring::npos ? 0 : path.find_last_of(L'\\') + 1;
    size_t dot = path.find_last_of(L'.');
    // A dot before the name belongs to a folder: in "C:\a.b\file" it is ignored and the number
    // goes at the end. Only the last dot counts, so "a.tar.gz" becomes "a.tar (2).gz".
    if (dot == std::wstring::npos || dot < nameStart)
        dot = path.size();
    const std::wstring stem = path.substr(0, dot);
    const std::wstring extension = path.substr(dot);
    for (unsigned number = 2;; ++number) {
        std::wstring candidate = stem + L" (" + std::to_wstring(number) + L")" + extension;
        if (!Exists(candidate))
            return candidate;
    }
}

// Comparing by component keeps a folder's contents together: "a\b" comes before "a b", although a
// space is a smaller character than a backslash. Equal paths give false both ways, as sorting
// needs.
bool PathLess(const std::wstring& a, const std::wstring& b)
{
    size_t positionA = 0;
    size_t positionB = 0;
    for (;;) {
        // The position passes the size only after the last component, because it is set to the
        // stop plus one. "a" ends at position 2 while "a\b" still has "b" there, so "a" comes
        // first. The test uses > so that an empty path or a trailing backslash still yields one
        // empty component.
        const bool endA = positionA > a.size();
        const bool endB = positionB > b.size();
        if (endA || endB)
            return endA && !endB;
        size_t stopA = a.find(L'\\', positionA);
        size_t stopB = b.find(L'\\', positionB);
        if (stopA == std::wstring::npos)
            stopA = a.size();
        if (stopB == std::wstring::npos)
            stopB = b.size();
        const size_t lengthA = stopA - positionA;
        const size_t lengthB = stopB - positionB;
        const size_t common = std::min(lengthA, lengthB);
        for (size_t i = 0; i < common; ++i) {
            const wchar_t ca = static_cast<wchar_t>(std::towupper(a[positionA + i]));
            const wchar_t cb = static_cast<wchar_t>(std::towupper(b[positionB + i]));
            if (ca != cb)
                return ca < cb;
        }
        // Reached only when the shared characters match, so "ab" comes before "abc" whatever
        // follows in either path.
        if (lengthA != lengthB)
            return lengthA < lengthB;
        positionA = stopA + 1;
        positionB = stopB + 1;
    }
}

void TraceStartupStep(const wchar_t* step)
{
    const auto value = [](const FILETIME& time) {
        // Joins the two 32-bit halves; the cast before the shift keeps the high half from being
        // lost.
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // The creation time is asked once: the steps are many and the trace is
    // usually off.
    static const std::uint64_t created = [&] {
        FILETIME creation {}, exited {}, kernel {}, user {};
        return ::GetProcessTimes(::GetCurrentProcess(), &creation, &exited, &kernel, &user) ? value(creation) : 0;
    }();
    FILETIME now {};
    ::GetSystemTimePreciseAsFileTime(&now);
    // File times count units of 100 nanoseconds, so 10,000 make a millisecond: a difference of
    // 25,000 prints as 2.5 ms.
    Base::DebugTrace(kProductKey, L"Mekto start-up: %ls at %.1f ms", step,
                     static_cast<double>(value(now) - created) / 1e4);
}
