#pragma once
// What the main window hands the main-window controller to compress disk
// files into a new archive or to add them to the open one.

#include <cstdint>
#include <string>

class NewArchiveDlg;
class VirtualNameSpace;

// A compress job, filled from the new-archive dialog's choices.
struct CompressRequest {
    std::wstring targetPath;
    std::int32_t format = -1;          // index in the engine's format collection
    std::int32_t preset = -1;          // -1: the format's default preset
    std::int32_t spare = 0;            // not read
    std::uint64_t splitSize = 0;       // volume size in bytes; 0: one file
    std::wstring password;             // empty: no password
    std::int32_t cryptMethod = 0;      // index among the format's crypt methods
    VirtualNameSpace* sources = nullptr;   // the leaves are the files to compress
    std::int32_t deleteOriginals = 0;  // 1: the sources go after a successful job
    std::uint32_t solid = 0;
    std::int32_t threads = 1;
};

// An add job into the open archive.
struct AddRequest {
    // Where the files go inside the archive.
    enum TargetMode : std::int32_t {
        kSelectedFolder = 0,     // the folder selected in the tree
        kDropHighlighted = 2,    // the folder the drop-highlighted row of the list shows
    };

    VirtualNameSpace* sources = nullptr;
    std::int32_t preset = -1;
    std::wstring password;             // empty with encrypt set: the remembered password
    std::int32_t cryptMethod = 0;
    std::int32_t deleteOriginals = 0;
    std::int32_t encrypt = 0;
    std::int32_t targetMode = kSelectedFolder;
};

// The compress job the new-archive dialog's choices describe: no volumes for a
// solid archive, and `processors` threads when the dialog says 0.
CompressRequest MakeCompressRequest(NewArchiveDlg& dialog, std::uint32_t processors);

// The machine's processor count, 1 when the system gives none.
std::uint32_t ProcessorCount();
