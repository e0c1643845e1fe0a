#pragma once
// The output files handed out to the items of one archive. The extractor
// threads of an archive ask for their targets one at a time under the
// notifier's conflict lock; two items whose names Windows takes as one file
// (names that differ only in letter case, or by trailing dots and blanks)
// meet here, so the second goes through the conflict policy instead of
// racing the first for the file.
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CTargetClaims {
public:
    // What Windows makes of the path when it opens a file: each part without
    // its trailing dots and blanks, letters compared without case.
    static std::wstring Key(const std::wstring& path);

    bool IsClaimed(const std::wstring& path) const;
    // The item on `thread` writes `path` from now on.
    void Claim(const std::wstring& path, DWORD thread);
    // The item that wrote `path` has its result.
    void Finish(const std::wstring& path);
    // Every item of `thread` has its result: a thread asks for its next target
    // or reports an item only once it is done with its earlier one.
    void FinishThread(DWORD thread);
    void Clear();

    // Waits, releasing `lock`, until no other thread writes `path` any more;
    // a thread that ended without reporting counts as done. False when
    // `cancelled` answered true first.
    bool WaitWhileWritten(const std::wstring& path, DWORD thread, std::unique_lock<std::mutex>& lock,
                          const std::function<bool()>& cancelled);

    // `path` itself when it is neither on disk nor claimed, else the first
    // free "name (n).ext" beside it, with n in `number` (0 for the path
    // itself). False when none is free.
    bool MakeFreePath(const std::wstring& path, std::wstring& free, int* number = nullptr) const;

private:
    struct Holder {
        DWORD thread = 0;
        bool writing = false;
    };
    bool IsTaken(const std::wstring& path) const;

    std::map<std::wstring, Holder> claims_;
    // The keys each thread claimed since its last FinishThread, so that
    // finishing a thread's items looks at those alone and not at every claim
    // of the archive: the claims grow with every item. A key listed here may
    // since have been finished or claimed by another thread.
    std::map<DWORD, std::vector<std::wstring>> claimedBy_;
    std::condition_variable changed_;
};
