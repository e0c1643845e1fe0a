#pragma once
// Free names for the temporary files a job writes before its output is
// placed, in the place the options or the caller choose.

#include <string>

// Kinds of place for MakeTempFilePath.
namespace TempPlace {
inline constexpr int FromOptions = -1;    // as the option CompressionTempPathType says
inline constexpr int SystemFolder = 0;    // the user's temporary folder
inline constexpr int BesideTarget = 1;    // the folder of the given path
inline constexpr int OptionFolder = 2;    // the folder of the option CompressionTempPath
} // namespace TempPlace

// A free name ("MKT<process id>-<n>.tmp", both hexadecimal) in the folder the
// kind chooses, after the names of ended processes there are removed; without a path
// the kind is the system's temporary folder. The system makes the name by
// creating the file, which is deleted again at once: the caller creates it
// later. Empty when no name can be made there (a missing or unwritable
// folder, a kind without folder); never the bare folder, which a caller
// would otherwise take for a file of its own.
std::wstring MakeTempFilePath(int kind, const wchar_t* path = nullptr);
