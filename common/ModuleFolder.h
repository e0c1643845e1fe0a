#pragma once

// Lists the plug-in libraries of a Formats or Coders folder that a collection
// loads: the .dll files whose title is one of the known module names.

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

// Full paths in listing order. Titles compare ignoring case.
std::vector<std::wstring> ListModuleLibraries(const wchar_t* folder, const wchar_t* const* moduleNames,
                                              std::uint32_t moduleNameCount);

}  // namespace Common
