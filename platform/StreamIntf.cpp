/*
 * Keeps the open state, mode and share around the file operations that a derived stream
 * implements.
 */
#include "platform/StreamIntf.h"

namespace Base {

ResultWord StreamIntf::Assign(StreamIntf& other)
{
    return other.GetKind() == GetKind() ? Result::Success : Result::WrongKind;
}

ResultWord StreamIntf::Open(const wchar_t* path, std::uint32_t mode, std::uint32_t share)
{
    // Closing first means a failed open does not keep the previous file's mode and share.
    Close();
    const ResultWord result = OpenFile(path, mode, share);
    open_ = std::int32_t(result & 1u);
    if (IsSuccess(result)) {
        mode_ = mode;
        shareFlags_ = share;
    }
    return result;
}

void StreamIntf::Close()
{
    if (!IsOpen())
        return;
    CloseFile();
    path_.clear();
    mode_ = kClosedMode;
    shareFlags_ = kClosedShare;
    open_ = 0;
}

} // namespace Base
