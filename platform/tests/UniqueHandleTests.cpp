/*
 * Checks the owning handle wrappers of Base against real Windows objects: a handle has one owner
 * at a time, and is closed when that owner is destroyed or reset, but not after release. Both
 * failure values of Win32, null and INVALID_HANDLE_VALUE, must count as empty.
 */
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace Base;

// The query fails for a closed handle. Windows may reuse a handle's value, so ask before another
// handle is opened.
bool IsOpenKernelHandle(HANDLE handle)
{
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

TEST(UniqueHandle, OwnsExactlyOnceThroughMovesAndResets)
{
    HANDLE raw = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        UniqueHandle first(raw);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);

        UniqueHandle third;
        third = std::move(second);
        EXPECT_EQ(third.get(), raw);
        EXPECT_TRUE(IsOpenKernelHandle(raw));
    }
    EXPECT_FALSE(IsOpenKernelHandle(raw)) << "closed when the last owner went";

    HANDLE kept = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UniqueHandle owner(kept);
    EXPECT_EQ(owner.release(), kept);
    owner.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE replaced = owner.get();
    owner.reset();
    EXPECT_FALSE(IsOpenKernelHandle(replaced));
    EXPECT_TRUE(IsOpenKernelHandle(kept)) << "a released handle is the caller's";
    // Takes the released handle back into an owner, so that it is closed when the test ends.
    UniqueHandle cleanup(kept);
}

TEST(UniqueHandle, FailureValuesOfBothKindsCountAsEmpty)
{
    UniqueHandle failedCreate(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(failedCreate);
    UniqueHandle failedEvent(nullptr);
    EXPECT_FALSE(failedEvent);

    UniqueFindHandle search;
    // FindFirstFileW reports failure with INVALID_HANDLE_VALUE, so this wrapper's empty value is
    // that one.
    EXPECT_EQ(search.get(), INVALID_HANDLE_VALUE);
    WIN32_FIND_DATAW found{};
    search.reset(::FindFirstFileW(L"Z:\\no-such-folder-mekto\\*", &found));
    EXPECT_FALSE(search);

    UniqueRegKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_TRUE(key);
    UniqueLibrary library(::LoadLibraryW(L"kernel32.dll"));
    EXPECT_TRUE(library);
}

} // namespace
