/*
 * Records which thread writes which output path, so that items whose names mean the same file on
 * Windows are noticed before the second one writes. Lookups go through a normalized key, and a
 * claim stays in the map after its writer is done, so the name remains taken until everything is
 * cleared. Claiming raises the writing flag; finishing lowers it and wakes the waiters. No method
 * takes a lock itself, so callers must hold one mutex around these calls, the same one they hand
 * to the wait.
 */
#include "kestrix/frontend/TargetClaims.h"

#include <chrono>

#include "kestrix/frontend/FileUtilities.h"

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The invariant locale keeps keys independent of the user's language. If the mapping fails the
// text is returned as it is, and the comparison then depends on case.
std::wstring Uppercase(const std::wstring& text)
{
    if (text.empty())
        return text;
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), int(text.size()),
                                       nullptr, 0, nullptr, nullptr, 0);
    if (length <= 0)
        return text;
    std::wstring upper(std::size_t(length), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), int(text.size()), upper.data(), length,
                    nullptr, nullptr, 0);
    return upper;
}

// A thread that can no longer be opened counts as ended. The zero timeout only polls and never
// blocks.
bool ThreadHasEnded(DWORD thread)
{
    HANDLE handle = ::OpenThread(SYNCHRONIZE, FALSE, thread);
    if (!handle)
        return true;
    const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return ended;
}

} // namespace

// Works part by part and turns both kinds of separator into a backslash: "C:/out/t01. /a.txt"
// becomes "C:\OUT\T01\A.TXT".
std::wstring CTargetClaims::Key(const std::wstring& path)
{
    std::wstring key;
    key.reserve(path.size());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::size_t kept = end;
        while (kept > start && (path[kept - 1] == L'.' || path[kept - 1] == L' '))
            --kept;
        // "." and ".." are steps, not names with trailing dots.
        if (kept == start)
            kept = end;
        key.append(path, start, kept - start);
        if (end < path.size())
            key.push_back(L'\\');
        start = end + 1;
    }
    return Uppercase(key);
}

bool CTargetClaims::IsClaimed(const std::wstring& path) const
{
    return claims_.count(Key(path)) != 0;
}

void CTargetClaims::Claim(const std::wstring& path, DWORD thread)
{
    std::wstring key = Key(path);
    // An earlier claim on the same key is replaced, whoever held it. This line must come before
    // the move below, which empties the key.
    claims_[key] = Holder{thread, true};
    claimedBy_[thread].push_back(std::move(key));
}

void CTargetClaims::Finish(const std::wstring& path)
{
    // The key stays in the thread's list; FinishThread later finds it no longer being written and
    // skips it.
    auto found = claims_.find(Key(path));
    if (found == claims_.end() || !found->second.writing)
        return;
    found->second.writing = false;
    changed_.notify_all();
}

void CTargetClaims::FinishThread(DWORD thread)
{
    const auto keys = claimedBy_.find(thread);
    if (keys == claimedBy_.end())
        return;
    bool changed = false;
    for (const std::wstring& key : keys->second) {
        const auto found = claims_.find(key);
        // If thread 5 finished a path and thread 7 claimed it afterwards, finishing thread 5 must
        // not end the write of thread 7.
        if (found != claims_.end() && found->second.thread == thread && found->second.writing) {
            found->second.writing = false;
            changed = true;
        }
    }
    claimedBy_.erase(keys);
    if (changed)
        changed_.notify_all();
}

void CTargetClaims::Clear()
{
    claims_.clear();
    claimedBy_.clear();
    changed_.notify_all();
}

bool CTargetClaims::WaitWhileWritten(const std::wstring& path, DWORD thread, std::unique_lock<std::mutex>& lock,
                                     const std::function<bool()>& cancelled)
{
    const std::wstring key = Key(path);
    for (;;) {
        // Looked up again on every round, because the entry may be changed or cleared while the
        // wait has released the lock. A thread's own claim does not hold it up, or it would wait
        // for itself.
        auto found = claims_.find(key);
        if (found == claims_.end() || !found->second.writing || found->second.thread == thread)
            return true;
        if (cancelled && cancelled())
            return false;
        if (ThreadHasEnded(found->second.thread)) {
            // Lowering the flag here spares the next waiter the same check.
            found->second.writing = false;
            return true;
        }
        // Woken by every finished item; the timeout only looks again for a
        // writer that went away or a job that was cancelled meanwhile.
        changed_.wait_for(lock, std::chrono::milliseconds(200));
    }
}

bool CTargetClaims::IsTaken(const std::wstring& path) const
{
    return IsClaimed(path) || ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The path returned is not claimed yet. The caller must claim it before giving up the lock, or
// another thread could be offered the same name.
bool CTargetClaims::MakeFreePath(const std::wstring& path, std::wstring& free, int* number) const
{
    if (number)
        *number = 0;
    if (!IsTaken(path)) {
        free = path;
        return true;
    }
    // The name the path was claimed under need not be on disk yet.
    std::wstring folder;
    std::wstring name;
    std::wstring extension;
    if (!GetParentFolderOfPath(path, folder, false) || !GetFileNameOfPath(path, name, false) ||
        !GetFileExtension(path, extension, false))
        return false;
    const std::wstring base = FileBaseNameOf(name);
    for (int next = 2; next > 0; ++next) {
        // "t01." becomes "t01 (2).", which Windows writes as "t01 (2)": the
        // name offered and reported is the one written.
        const std::wstring candidate =
            AsWrittenName(folder + L"\\" + base + L" (" + std::to_wstring(next) + L")" + extension);
        if (!IsTaken(candidate)) {
            free = candidate;
            if (number)
                *number = next;
            return true;
        }
    }
    return false;
}
