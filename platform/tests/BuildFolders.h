#pragma once
// Where the tests find their sources and the build: the folders come from the
// environment that the build's wine-run gives every program it starts, so no
// test object carries a path of one checkout and a clone of the same sources
// reuses what the compiler cache already built. Forced into every test
// program's sources by the build.

namespace mekto::test {
// The checkout and the build folder as Windows paths (drive Z: is the host's /),
// without a trailing backslash.
const wchar_t* SourceFolder();
const wchar_t* BuildFolder();
}  // namespace mekto::test

#define MEKTO_SOURCE_DIR (::mekto::test::SourceFolder())
#define MEKTO_BINARY_DIR (::mekto::test::BuildFolder())
