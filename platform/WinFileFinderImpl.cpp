/*
 * Walks a directory search with one entry held in reserve: FindFirst fills the current entry and
 * reads the next, and each successful FindNext moves the reserve forward and refills it. Paths are
 * rebuilt for every entry from the folder part of the pattern, because the system returns bare
 * names. A failed FindFirst leaves the finder closed, so the attribute tests then give 0.
 */
#include "platform/WinFileFinderImpl.h"

#include <cstring>

namespace Base::FileSys {

WinFileFinderImpl::WinFileFinderImpl()
{
    std::memset(&current_, 0, sizeof current_);
    std::memset(&lookAheadEntry_, 0, sizeof lookAheadEntry_);
}

WinFileFinderImpl::~WinFileFinderImpl()
{
    Close();
}

std::uint32_t WinFileFinderImpl::GetAttributes() const
{
    return search_ ? current_.dwFileAttributes : 0;
}

std::uint32_t WinFileFinderImpl::HasAttributes(std::uint32_t mask) const
{
    return GetAttributes() & mask;
}

std::uint32_t WinFileFinderImpl::IsDots() const
{
    if (!search_)
        return 0;
    const std::wstring_view name(current_.cFileName);
    return name == L"." || name == L"..";
}

void WinFileFinderImpl::Close()
{
    search_.reset();
    pattern_.Clear();
    currentPath_.Clear();
    lookAhead_ = 0;
    std::memset(&current_, 0, sizeof current_);
    std::memset(&lookAheadEntry_, 0, sizeof lookAheadEntry_);
}

bool WinFileFinderImpl::FindFirst(const wchar_t* pattern)
{
    Close();
    if (pattern == nullptr)
        return false;
    search_.reset(::FindFirstFileW(pattern, &current_));
    if (!search_) {
        Close();
        return false;
    }
    pattern_.Set(pattern);
    folder_.Set(PathDirectory(pattern));
    currentPath_.Set(folder_.Get());
    currentPath_.Append(current_.cFileName);
    ReadAhead();
    return true;
}

bool WinFileFinderImpl::FindNext()
{
    if (!lookAhead_)
        return false;
    // Must come before ReadAhead, which overwrites the reserve.
    current_ = lookAheadEntry_;
    currentPath_.Set(folder_.Get());
    currentPath_.Append(current_.cFileName);
    ReadAhead();
    return true;
}

void WinFileFinderImpl::ReadAhead()
{
    // Any failure, not just running out of files, ends the walk here.
    lookAhead_ = ::FindNextFileW(search_.get(), &lookAheadEntry_) ? 1 : 0;
}

} // namespace Base::FileSys
