/*
 * Checks how a TrindleLibrary binds Start and Stop at run time, using small DLLs in the program's
 * own folder. The first test works on the shared object from Trindle() and unloads it again; the
 * others use local objects, whose destructors are part of what is checked. Those load libraries
 * that record their calls, and a second reference keeps the record readable after the binding has
 * gone.
 */
#include "platform/TrindleLibrary.h"

#include "platform/ProgramPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts the program's path at its last backslash, so the result has none at the end and callers add
// it with the file name.
std::wstring ProgramFolder()
{
    std::wstring path;
    GetModulePath(path);
    return path.substr(0, path.rfind(L'\\'));
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(TrindleLibrary, StandInInTheProgramFolderStartsAndStops)
{
    const std::wstring path = GetTrindleLibraryPath();
    EXPECT_EQ(path, ProgramFolder() + L"\\Trindle.dll");
    ASSERT_TRUE(Exists(path)) << "the build puts the stand-in beside the programs";

    ASSERT_TRUE(LoadTrindleLibrary());
    EXPECT_TRUE(LoadTrindleLibrary()) << "loading again is a no-op";
    TrindleLibrary& trindle = Trindle();
    EXPECT_TRUE(trindle.HasStart());
    EXPECT_TRUE(trindle.HasStop());
    trindle.Start();
    trindle.Stop();
    // A second Stop in a row must be harmless, as must the Unload that follows.
    trindle.Stop();
    trindle.Unload();
    EXPECT_FALSE(trindle.IsLoaded());
    EXPECT_FALSE(trindle.HasStart());
    EXPECT_FALSE(trindle.HasStop());
}

TEST(TrindleLibrary, StopIsCalledOnceMoreWhenUnloaded)
{
    const std::wstring probe = ProgramFolder() + L"\\TrindleProbe.dll";
    // A second reference keeps the probe loaded after the binding lets go,
    // so its record of calls can still be read.
    Base::UniqueLibrary observer(::LoadLibraryW(probe.c_str()));
    ASSERT_TRUE(observer.valid());
    using CallsFunction = const char*(__cdecl*)();
    // The returned pointer leads into the library's code, so it may be called only while observer
    // holds the library.
    const auto calls = reinterpret_cast<CallsFunction>(
        reinterpret_cast<void*>(::GetProcAddress(observer.get(), "ProbeCalls")));
    ASSERT_NE(calls, nullptr);

    {
        TrindleLibrary trindle;
        ASSERT_TRUE(trindle.Load(probe.c_str()));
        trindle.Start();
        trindle.Stop(); // at application exit
        EXPECT_STREQ(calls(), "Start;Stop;");
    } // process end
    // The destructor adds the third entry: it calls Stop again although Stop had already been
    // called.
    EXPECT_STREQ(calls(), "Start;Stop;Stop;");
}

TEST(TrindleLibrary, MissingLibraryOrStopIsSkipped)
{
    TrindleLibrary missing;
    EXPECT_FALSE(missing.Load((ProgramFolder() + L"\\NoSuchTrindle.dll").c_str()));
    EXPECT_FALSE(missing.Load(L""));
    EXPECT_FALSE(missing.IsLoaded());
    // With nothing loaded, both calls must simply return.
    missing.Start();
    missing.Stop();

    const std::wstring startOnly = ProgramFolder() + L"\\TrindleStartOnly.dll";
    Base::UniqueLibrary observer(::LoadLibraryW(startOnly.c_str()));
    ASSERT_TRUE(observer.valid());
    using CallsFunction = const char*(__cdecl*)();
    const auto calls = reinterpret_cast<CallsFunction>(
        reinterpret_cast<void*>(::GetProcAddress(observer.get(), "ProbeCalls")));
    {
        TrindleLibrary trindle;
        ASSERT_TRUE(trindle.Load(startOnly.c_str()));
        EXPECT_TRUE(trindle.HasStart());
        EXPECT_FALSE(trindle.HasStop());
        trindle.Stop();
    }
    // Start was never called and the library exports no Stop, so neither the explicit Stop nor the
    // destructor leaves an entry.
    EXPECT_STREQ(calls(), "");
}
