#include "platform/tests/BuildFolders.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mekto::test {
namespace {

// The host path in the named variable, spelled as Windows sees it through
// drive Z:. A program started outside wine-run has no folders to work in: it
// says so and stops rather than look for its files somewhere else.
std::wstring FolderFrom(const wchar_t* variable) {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(variable, value, static_cast<DWORD>(std::size(value)));
    if (length == 0 || length >= std::size(value) || value[0] != L'/') {
        std::fwprintf(stderr, L"%ls is not set to a host folder: run the test through the build's wine-run\n",
                      variable);
        std::fflush(stderr);
        std::exit(3);
    }
    std::wstring folder = L"Z:";
    for (const wchar_t* c = value; *c; ++c) folder += *c == L'/' ? L'\\' : *c;
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

}  // namespace

const wchar_t* SourceFolder() {
    static const std::wstring folder = FolderFrom(L"MEKTO_SOURCE_DIR");
    return folder.c_str();
}

const wchar_t* BuildFolder() {
    static const std::wstring folder = FolderFrom(L"MEKTO_BINARY_DIR");
    return folder.c_str();
}

}  // namespace mekto::test
