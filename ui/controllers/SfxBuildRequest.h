#pragma once
// What a self-extractor build needs: the archive to turn into a program, the
// program file to write and the options of its information block. Carried by
// message 32777 from the command or operation that made it to the mode
// manager, which writes the build's result back into it.

#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

struct SfxBuildRequest {
    std::wstring source;
    std::wstring target;
    std::wstring title;
    std::wstring defaultFolder;
    std::wstring runAfter;
    std::int32_t autoExtract = 0;
    std::int32_t deleteAfterRun = 0;
    // The folder of the self-extractor stub (the program folder).
    std::wstring stubFolder;
    // 0 builds one file; otherwise the archive was written as a split set.
    std::uint64_t volumeSize = 0;
    // What the stub and the information block add to the archive.
    std::uint32_t overhead = 0;
    std::wstring password;
    std::int32_t cryptMethod = -1;
    Base::ResultWord result = 0;
};

class MakeSfxDlg;

// The build the user chose in the self-extractor dialog, with the stub taken
// from this program's folder.
SfxBuildRequest MakeSfxBuildRequest(const MakeSfxDlg& dialog);
