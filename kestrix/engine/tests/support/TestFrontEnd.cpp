/*
 * Answers an extraction job's callbacks from settings made beforehand and records what was asked,
 * so that a test can compare the two afterwards. The callbacks here change shared state under one
 * exclusive lock, but call into the item and result objects outside it. Find and CountOf read the
 * outcomes without the lock, so the job must have ended before they are used. The free functions
 * then look at what reached the disk.
 */
#include "kestrix/engine/tests/support/TestFrontEnd.h"

#include <algorithm>

namespace EngineTest {

// Holds the lock for a scope. SRW locks are not recursive, so a method holding one must not call
// another that takes it; CryptoGetTextPassword therefore forwards without locking.
class CTestFrontEnd::CLock {
public:
    explicit CLock(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~CLock() { ::ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK& lock_;
};

namespace {

std::wstring TakeBstr(BSTR text)
{
    std::wstring value = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return value;
}

// A drive letter without a slash, as in C:name, counts too, and so does a single leading slash.
bool IsAbsolute(const std::wstring& path)
{
    return (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

} // namespace

HRESULT CTestFrontEnd::PrepareArchive(SevenZip::IInArchive*)
{
    CLock lock(lock_);
    ++calls;
    return prepareAnswer;
}

HRESULT CTestFrontEnd::SetTotal(std::uint64_t value)
{
    CLock lock(lock_);
    ++calls;
    total = value;
    return totalAnswer;
}

HRESULT CTestFrontEnd::AddCompleted(std::uint64_t growth)
{
    CLock lock(lock_);
    ++calls;
    completed += growth;
    // Reaching the limit exactly still passes: with a limit of 100, a sum of 100 goes on and 101
    // cancels.
    return completed > cancelAfterBytes ? HRESULT(0x800704C7) : S_OK;
}

HRESULT CTestFrontEnd::CryptoGetTextPassword(BSTR* password)
{
    return CryptoGetTextPasswordOfItem(L"", password);
}

HRESULT CTestFrontEnd::CryptoGetTextPasswordOfItem(const wchar_t* name, BSTR* password)
{
    CLock lock(lock_);
    ++calls;
    *password = nullptr;
    passwordNames.push_back(name ? name : L"");
    // With answers "a" and "b", requests get "a" until SetPasswordWrong is called, and "b" from
    // then on. An entry with empty text is used up by one request, which returns the entry's
    // result with a null password and leaves the held state as it was, so the next request may
    // move on to the next entry.
    if (heldPassword_.empty() || heldWrong_) {
        if (nextPassword_ >= passwordAnswers.size())
            return HRESULT(0x800704C7);
        const PasswordAnswer& answer = passwordAnswers[nextPassword_++];
        if (answer.text.empty())
            return answer.result;
        heldPassword_ = answer.text;
        heldWrong_ = false;
    }
    *password = ::SysAllocString(heldPassword_.c_str());
    return S_OK;
}

HRESULT CTestFrontEnd::SetPasswordWrong()
{
    CLock lock(lock_);
    ++calls;
    ++passwordWrongCalls;
    heldWrong_ = true;
    return S_OK;
}

HRESULT CTestFrontEnd::GetItemPath(NKestrix::IFileItem* item, BSTR* path)
{
    {
        // The inner scope releases the lock before the item is called.
        CLock lock(lock_);
        ++calls;
    }
    return item->GetPath(path);
}

HRESULT CTestFrontEnd::GetNewFilePath(NKestrix::IFileItem* item, BSTR* path)
{
    BSTR text = nullptr;
    const HRESULT result = item->GetPath(&text);
    if (result != S_OK)
        return result;
    const std::wstring itemPath = TakeBstr(text);
    CLock lock(lock_);
    ++calls;
    if (skipItems.count(itemPath))
        return S_FALSE;
    if (auto failure = failItems.find(itemPath); failure != failItems.end())
        return failure->second;
    // With destination D:\out, the item a/b.txt becomes D:\out\a\b.txt. Skips and failures were
    // looked up before this, by the item's path with its slashes unchanged.
    std::wstring target = honourAbsolutePaths && IsAbsolute(itemPath) ? itemPath : destination_ + L"\\" + itemPath;
    std::replace(target.begin(), target.end(), L'/', L'\\');
    *path = ::SysAllocString(target.c_str());
    return S_OK;
}

HRESULT CTestFrontEnd::GetItemSize(NKestrix::IFileItem* item, std::uint64_t* size)
{
    {
        CLock lock(lock_);
        ++calls;
        if (itemSizeOverride != UINT64_MAX) {
            *size = itemSizeOverride;
            return S_OK;
        }
    }
    return item->GetSize(size);
}

HRESULT CTestFrontEnd::SetItemText(const wchar_t* text)
{
    CLock lock(lock_);
    ++calls;
    texts.push_back(text ? text : L"");
    return S_OK;
}

HRESULT CTestFrontEnd::OnItemResult(NKestrix::IExtractResult* result)
{
    ItemOutcome outcome;
    const auto record = result->GetResultInfo();
    outcome.itemPath = record->itemPath;
    outcome.result = record->result;
    outcome.operationResult = record->operationResult;
    outcome.isDirectory = record->isDirectory;
    outcome.failed = record->Failed();
    BSTR target = nullptr;
    if (result->GetCurrentItemPath(&target) == S_OK)
        outcome.targetPath = TakeBstr(target);
    CLock lock(lock_);
    ++calls;
    outcomes.push_back(std::move(outcome));
    return S_OK;
}

HRESULT CTestFrontEnd::OnArchiveResult(std::int32_t)
{
    CLock lock(lock_);
    ++calls;
    return S_OK;
}

const ItemOutcome* CTestFrontEnd::Find(const std::wstring& itemPath) const
{
    // The first match wins, and the pointer holds only until another outcome is added, since the
    // vector may move.
    for (const ItemOutcome& outcome : outcomes) {
        if (outcome.itemPath == itemPath)
            return &outcome;
    }
    return nullptr;
}

std::uint32_t CTestFrontEnd::CountOf(const std::wstring& itemPath) const
{
    return std::uint32_t(std::count_if(outcomes.begin(), outcomes.end(),
                                       [&](const ItemOutcome& outcome) { return outcome.itemPath == itemPath; }));
}

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path)
{
    std::vector<std::uint8_t> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size)) {
        bytes.resize(std::size_t(size.QuadPart));
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD read = 0;
            // Reads at most 16 MiB at a time, so the count fits a DWORD: 40 MiB takes pieces of
            // 16, 16 and 8.
            const DWORD piece = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 24));
            if (!::ReadFile(file, bytes.data() + done, piece, &read, nullptr) || read == 0)
                break;
            done += read;
        }
        // After a failed or early-ending read, only the bytes that arrived are kept.
        bytes.resize(done);
    }
    ::CloseHandle(file);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    // True for folders as well as files.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

void ListInto(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        // Following these two entries would make the recursion endless.
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(prefix + name + L"\\");
            ListInto(folder + L"\\" + name, prefix + name + L"\\", out);
        } else {
            out.push_back(prefix + name);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

} // namespace

std::vector<std::wstring> ListTree(const std::wstring& folder)
{
    std::vector<std::wstring> out;
    ListInto(folder, L"", out);
    // The order of enumeration depends on the file system, so sorting makes results comparable.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace EngineTest
