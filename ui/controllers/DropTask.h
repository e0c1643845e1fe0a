#pragma once
// What files dropped onto the main window can mean, and the password part of
// the chooser the user answers when more than one thing can be done.

#include <cstdint>
#include <string>
#include <vector>

struct DropTaskChoice {
    std::int32_t encrypt = 0;
    std::int32_t cryptMethod = 0;
    std::wstring password;
};

// The tasks a drop allows: open the dropped archive, make a new archive of
// the dropped paths, add them to the open archive.
struct DropOptions {
    bool open = false;
    bool newArchive = false;
    bool add = false;
};

// Whether the name looks like an archive: a known archive extension, or
// ".exe" (a self-extractor; its content decides).
bool IsDroppableArchiveName(const std::wstring& path);

// The archive a new-archive drop proposes, with the format's name as its
// extension in lower case: one file without its extension, one folder as it
// is, a drive root by its letter; several paths after the first one's folder
// ("quenlarb" in a drive root).
std::wstring ProposeDroppedArchiveName(const std::vector<std::wstring>& paths, const std::wstring& formatName);
