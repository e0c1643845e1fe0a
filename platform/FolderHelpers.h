#pragma once
// Folder listing, existence tests and folder-tree creation.

#include "platform/PathString.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Base {

struct FileListEntry {
    PathString path;             // full path of the entry
    std::uint32_t attributes = 0; // Windows attributes
};

// Appends every entry of the pattern's folder that matches its mask (for example
// "C:\\Program\\Formats\\*.dll"); "." and "..", folders and hidden entries are
// listed like files when the mask matches them. Only that one folder is searched.
// True when the list holds any record afterwards, including earlier ones.
bool ListFiles(const wchar_t* pattern, std::vector<FileListEntry>& list);

// Appends folder + name + '\' for every plain subfolder of a folder: one whose
// Windows attributes are exactly FILE_ATTRIBUTE_DIRECTORY. The folder should
// end in '\'; one is added when it is missing. True when the list holds any entry.
bool ListSubFolders(const wchar_t* folder, std::vector<PathString>& list);

// The path as the file functions take it beyond MAX_PATH: a path of 260
// characters or more becomes its full form behind "\\?\" ("\\?\UNC\" for a
// share), which lifts the limit; a shorter path, one that has a prefix
// already, or one that cannot be made full comes back as it is. The prefix
// turns off the system's own parsing, so the full form has '\' separators and
// no "." or ".." steps.
std::wstring LongPathForm(const std::wstring& path);

bool DirectoryExists(const wchar_t* path);

// True for an existing path that is not a folder. The optional result receives
// Success, or the mapped Windows error when the path cannot be queried.
bool FileExists(const wchar_t* path, ResultWord* result = nullptr);

// Creates every missing folder of a path ('\' or '/' separated). A UNC root
// (\\server\share\) is never created. Returns Success, or the mapped error of
// the first folder that cannot be created (AlreadyExists for a file in the
// way); folders created before it stay.
ResultWord CreateDirectoryTree(const wchar_t* path);

} // namespace Base
