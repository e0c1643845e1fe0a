#include "app/Mediator.h"

#include "platform/FolderBitmap.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

Mediator* g_mediator = nullptr;

// Long-path-aware programs can live deeper than MAX_PATH.
constexpr DWORD kLongestPathChars = 32768;

} // namespace

Mediator::Mediator()
{
    if (!g_mediator)
        g_mediator = this;
}

Mediator::~Mediator()
{
    if (g_mediator == this)
        g_mediator = nullptr;
}

Mediator* Mediator::GetInstance()
{
    return g_mediator;
}

int Mediator::Initialize()
{
    FillSystemFolders();
    if (!FillProgramFolder())
        return 0;
    SetBitmapFolder(programFolder_);
    return 1;
}

void Mediator::FillSystemFolders()
{
    systemFolders_ = SystemFolders::Query();
    systemFoldersFilled_ = true;
}

const std::wstring& Mediator::GetDocumentsFolder()
{
    if (!systemFoldersFilled_)
        FillSystemFolders();
    return systemFolders_.documents;
}

bool Mediator::IsInTemporaryFolder(const std::wstring& path)
{
    if (!systemFoldersFilled_)
        FillSystemFolders();
    return systemFolders_.HoldsTemporaryPath(path);
}

namespace {

std::wstring ShellFolderPath(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

std::wstring LongTemporaryFolder()
{
    wchar_t shortPath[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, shortPath);
    if (length == 0 || length > MAX_PATH)
        return {};
    std::wstring folder(shortPath, length);
    std::vector<wchar_t> longPath(kLongestPathChars);
    const DWORD longLength = ::GetLongPathNameW(folder.c_str(), longPath.data(), kLongestPathChars);
    if (longLength > 0 && longLength < kLongestPathChars)
        folder.assign(longPath.data(), longLength);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

} // namespace

SystemFolders SystemFolders::Query()
{
    SystemFolders folders;
    folders.temporary = LongTemporaryFolder();
    folders.documents = ShellFolderPath(CSIDL_PERSONAL);
    folders.browserCache = ShellFolderPath(CSIDL_INTERNET_CACHE);
    return folders;
}

bool SystemFolders::HoldsTemporaryPath(const std::wstring& path) const
{
    // An unknown folder must not match every path.
    return (!temporary.empty() && path.find(temporary) != std::wstring::npos) ||
        (!browserCache.empty() && path.find(browserCache) != std::wstring::npos);
}

bool Mediator::FillProgramFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return false;
        // A cut path fills the buffer exactly; ask again with more room.
        if (length < buffer.size()) {
            programPath_.assign(buffer.data(), length);
            break;
        }
        if (buffer.size() >= kLongestPathChars)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    size_t separator = programPath_.find_last_of(L"\\/");
    programFolder_ = (separator == std::wstring::npos) ? std::wstring() : programPath_.substr(0, separator);
    return true;
}
