/*
 * Device calls answer Success whatever the handle, so none depends on an earlier Open or Create;
 * the item count is the only state, and Write's count the only output parameter filled.
 */
#include "common/FileDeviceForTest.h"

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

ResultWord FileDeviceForTest::Open(std::uint32_t, std::uint32_t, std::uint32_t*)
{
    return Result::Success;
}

ResultWord FileDeviceForTest::Create(const wchar_t*, std::uint32_t, std::uint32_t*, const std::uint32_t*)
{
    return Result::Success;
}

ResultWord FileDeviceForTest::Close(std::uint32_t)
{
    return Result::Success;
}

// The buffer and the done count keep what the caller put there, so Success here does not mean that
// bytes arrived.
ResultWord FileDeviceForTest::Read(std::uint32_t, void*, std::uint32_t, std::uint32_t*)
{
    return Result::Success;
}

ResultWord FileDeviceForTest::Write(std::uint32_t, const void*, std::uint32_t count, std::uint32_t* done)
{
    // The count pointer may be null; otherwise a 4096-byte write reports 4096.
    if (done)
        *done = count;
    return Result::Success;
}

ResultWord FileDeviceForTest::Seek(std::uint32_t, std::uint64_t, std::uint32_t, std::uint64_t*)
{
    return Result::Success;
}

ResultWord FileDeviceForTest::GetItemInfo(std::uint32_t, DeviceItemInfo*)
{
    return Result::Success;
}

ResultWord FileDeviceForTest::SetItemInfo(std::uint32_t, const DeviceItemInfo*)
{
    return Result::Success;
}

// Answers 0 until SetItemCount is called.
std::uint32_t FileDeviceForTest::GetItemCount()
{
    return itemCount_;
}

ResultWord FileDeviceForTest::GetItemPath(Base::PathString&, const std::uint32_t*)
{
    return Result::Success;
}

} // namespace Common
