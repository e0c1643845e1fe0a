#pragma once
// Turns an archive into a self-extracting program: a copy of the extractor
// stub "KOBSFX.sfx" of the program folder, the information block with the
// options chosen for it, then the archive's bytes. Everything is written
// under a temporary name beside the archive and moved onto the target only
// when all of it was written; a failed or cancelled build leaves nothing.
//
// The information block, little-endian: magic 0x245B90F2, the size of what
// follows the size field, the number of fields, each field as type, length
// and value, and a closing 0. Fields in type order, each only when present:
// 1 auto-extract and 2 delete-after-run (one byte 1), 3 window title,
// 4 default folder, 5 task to run afterwards (UTF-8 without terminator).

#include "commands/SfxIntf.h"
#include "platform/ResultWords.h"
#include "platform/WinFileStreamImpl.h"

#include <cstdint>
#include <string>
#include <vector>

class MakeSfx {
public:
    explicit MakeSfx(SfxIntf* sink = nullptr) : sink_(sink) {}
    MakeSfx(const MakeSfx&) = delete;
    MakeSfx& operator=(const MakeSfx&) = delete;
    // Closes what is still open; an output that Run never placed is removed.
    virtual ~MakeSfx();

    // Stores the request, makes the temporary output beside the archive and
    // opens the archive and the stub. A text whose UTF-8 form is longer than
    // a field can say is refused with 512 before anything is made, and no
    // temporary name in the archive's folder with 0x1000700. When an open
    // fails, GetFailedPath names the file and nothing is left behind.
    Base::ResultWord Setup(const std::wstring& archivePath, const std::wstring& targetPath, const std::wstring& title,
                           const std::wstring& defaultFolder, const std::wstring& runAfter, bool autoExtract,
                           bool deleteAfterRun, const std::wstring& programFolder);
    // Writes stub, block and archive and moves the result onto the target;
    // 3840 when the sink cancelled.
    Base::ResultWord Run();
    // The file that could not be opened; empty when every open succeeded.
    const std::wstring& GetFailedPath() const { return failedPath_; }

    void SetSink(SfxIntf* sink) { sink_ = sink; }
    const std::wstring& GetTemporaryPath() const { return temporaryPath_; }
    std::uint64_t GetTotal() const { return total_; }

    // The information block for these options; empty when no field is present
    // or a text does not fit its 16-bit length (then `fits` is false). The
    // self-extractor dialog predicts the overhead with it.
    static std::vector<std::uint8_t> BuildInfoBlock(const std::wstring& title, const std::wstring& defaultFolder,
                                                    const std::wstring& runAfter, bool autoExtract,
                                                    bool deleteAfterRun, bool* fits = nullptr);
    // The stub's file name, from the string table (string 40012).
    static std::wstring StubFileName();

private:
    Base::ResultWord CopyAll(Base::WinFileStreamImpl& source, std::uint64_t count);
    Base::ResultWord WriteInfoBlock();
    void CloseAll();
    void RemoveOutput();

    std::wstring archivePath_;
    std::wstring targetPath_;
    std::wstring title_;
    std::wstring temporaryPath_;
    std::wstring defaultFolder_;
    std::wstring runAfter_;
    std::int32_t autoExtract_ = 0;
    std::int32_t deleteAfterRun_ = 0;
    std::wstring programFolder_;
    std::wstring failedPath_;
    SfxIntf* sink_ = nullptr;
    Base::WinFileStreamImpl output_;
    Base::WinFileStreamImpl archive_;
    Base::WinFileStreamImpl stub_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t lastReported_ = 0;
    // The temporary output exists and is ours to remove until Run placed it.
    bool outputPending_ = false;
};
