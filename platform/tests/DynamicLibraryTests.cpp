/*
 * Loads a small helper library through WinDynamicLibraryImpl and checks what loading, looking up
 * exports and freeing leave behind. Both tests take the helper from the running program's own
 * folder. The results are read from two sides: the object's own answers, and GetModuleHandleW,
 * which tells whether the process still has the module.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Base;

// Beside the test program in the program folder.
std::wstring TestLibraryPath()
{
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path = module;
    // The + 1 keeps the last backslash. With none, rfind gives npos, which wraps to 0, and the
    // bare file name is left.
    return path.substr(0, path.rfind(L'\\') + 1) + L"PlatformTestLibrary.dll";
}

TEST(DynamicLibrary, LoadsAndResolvesExportsByName)
{
    WinDynamicLibraryImpl library;
    EXPECT_EQ(library.GetProc(L"MektoTestAnswer"), nullptr) << "nothing loaded yet";

    const std::wstring path = TestLibraryPath();
    ASSERT_TRUE(library.Load(path.c_str()));
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.GetPath().Get(), path);

    auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(library.GetProc(L"MektoTestAnswer")));
    // A null pointer must end the test here, because the next line calls through it.
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto add = reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void*>(library.GetProc(L"MektoTestAdd")));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(40, 2), 42);

    EXPECT_EQ(library.GetProc(L"NoSuchExport"), nullptr);
    EXPECT_EQ(library.GetProc(std::wstring(1023, L'x').c_str()), nullptr);
    EXPECT_EQ(library.GetProc(std::wstring(1024, L'x').c_str()), nullptr) << "too long to convert";
}

TEST(DynamicLibrary, FailedLoadLeavesTheObjectEmpty)
{
    WinDynamicLibraryImpl library;
    const std::wstring path = TestLibraryPath();
    ASSERT_TRUE(library.Load(path.c_str()));

    // The module held before is freed first, whatever the new load gives.
    EXPECT_FALSE(library.Load(L"Z:\\no\\such\\library-mekto.dll"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(library.GetPath().IsEmpty());
    EXPECT_EQ(library.GetProc(L"MektoTestAnswer"), nullptr);
    // GetModuleHandleW adds no reference, so asking does not itself keep the module loaded.
    EXPECT_EQ(::GetModuleHandleW(path.c_str()), nullptr) << "the earlier module was freed";

    ASSERT_TRUE(library.Load(path.c_str()));
    library.Free();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(::GetModuleHandleW(path.c_str()), nullptr);
}

} // namespace
