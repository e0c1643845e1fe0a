/*
 * Joins an extractor stub, an optional block of options and an archive into one temporary file,
 * then moves that file onto the target. Setup has to succeed before Run: it stores the request and
 * leaves three streams open, which Run copies from and to and then closes, so a further build
 * needs a new Setup. The member outputPending_ links the steps. It is set once the temporary
 * output is open and cleared when that file is removed or moved into place, and the destructor and
 * the next Setup read it to know whether something must be cleaned up.
 */
#include "commands/MakeSfx.h"

#include "commands/TempHandler.h"
#include "formats/SfxInfoBlock.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "platform/TextFunctions.h"
#include "resources/StringIds.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Also the grain of progress and cancelling, since CopyAll looks at the sink once per chunk. A
// source of 150,000 bytes goes over as 65,536, 65,536 and 18,928.
constexpr std::uint32_t kCopyChunk = 64 * 1024;
// No confirmation, progress, error display or folder prompts.
constexpr unsigned short kQuietDeleteFlags = 0x614;
// Counted in UTF-8 bytes, not characters: 40,000 characters of two bytes each make 80,000 and are
// refused.
constexpr std::size_t kMaxFieldLength = 0xFFFF;

// Appends the low byte first, so 0x1234 with width 2 becomes 34 12. Bits above the width are
// dropped silently; callers keep the value in range.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

MakeSfx::~MakeSfx()
{
    // Closing comes before removal, because Windows may refuse to delete a file that is still
    // open.
    CloseAll();
    if (outputPending_)
        RemoveOutput();
}

std::wstring MakeSfx::StubFileName()
{
    std::wstring name = Base::LoadResourceText(IDS_SFX_STUB_NAME);
    // A language library without the entry still finds the installed stub.
    return name.empty() ? L"KOBSFX.sfx" : name;
}

std::vector<std::uint8_t> MakeSfx::BuildInfoBlock(const std::wstring& title, const std::wstring& defaultFolder,
                                                  const std::wstring& runAfter, bool autoExtract,
                                                  bool deleteAfterRun, bool* fits)
{
    // The fields are gathered first because their number and total size stand in front of them in
    // the block.
    std::vector<std::pair<std::uint16_t, std::string>> fields;
    if (autoExtract)
        fields.emplace_back(Sfx::kFieldAutoExtract, std::string(1, '\x01'));
    if (deleteAfterRun)
        fields.emplace_back(Sfx::kFieldDeleteAfterRun, std::string(1, '\x01'));
    const std::pair<std::uint16_t, const std::wstring*> texts[] = {
        {Sfx::kFieldTitle, &title}, {Sfx::kFieldDefaultFolder, &defaultFolder}, {Sfx::kFieldRunAfter, &runAfter}};
    for (const auto& [type, text] : texts) {
        if (text->empty())
            continue;
        std::string bytes;
        Base::ToUtf8String(*text, bytes);
        // A wrapped 16-bit length would make the stub read the rest of the
        // block, and the archive, as garbage.
        if (bytes.size() > kMaxFieldLength) {
            if (fits)
                *fits = false;
            return {};
        }
        fields.emplace_back(type, std::move(bytes));
    }
    if (fits)
        *fits = true;
    std::vector<std::uint8_t> block;
    // No fields means not even the magic is written, and the archive then follows the stub
    // directly.
    if (fields.empty())
        return block;
    // 2 bytes for the field count and 4 for the closing zero; each field adds 4 for its type and
    // length. Auto-extract plus the title "Setup" gives 6 + 5 + 9 = 20, and the whole block takes
    // 28 bytes with magic and size.
    std::uint32_t size = 2 + 4;
    for (const auto& field : fields)
        size += 4 + static_cast<std::uint32_t>(field.second.size());
    PutLe(block, Sfx::kInfoBlockMagic, 4);
    PutLe(block, size, 4);
    PutLe(block, static_cast<std::uint32_t>(fields.size()), 2);
    for (const auto& [type, value] : fields) {
        PutLe(block, type, 2);
        PutLe(block, static_cast<std::uint32_t>(value.size()), 2);
        block.insert(block.end(), value.begin(), value.end());
    }
    PutLe(block, 0, 4);
    return block;
}

ResultWord MakeSfx::Setup(const std::wstring& archivePath, const std::wstring& targetPath, const std::wstring& title,
                          const std::wstring& defaultFolder, const std::wstring& runAfter, bool autoExtract,
                          bool deleteAfterRun, const std::wstring& programFolder)
{
    // What an earlier Setup left must go before temporaryPath_ is overwritten, since RemoveOutput
    // finds the file by that path.
    CloseAll();
    if (outputPending_)
        RemoveOutput();
    archivePath_ = archivePath;
    targetPath_ = targetPath;
    title_ = title;
    defaultFolder_ = defaultFolder;
    runAfter_ = runAfter;
    autoExtract_ = autoExtract ? 1 : 0;
    deleteAfterRun_ = deleteAfterRun ? 1 : 0;
    programFolder_ = programFolder;
    AddBackslash(programFolder_);
    failedPath_.clear();
    temporaryPath_.clear();
    total_ = done_ = lastReported_ = 0;

    bool fits = true;
    // A trial run: only `fits` matters and the block is dropped. WriteInfoBlock builds it again
    // from the stored members.
    BuildInfoBlock(title_, defaultFolder_, runAfter_, autoExtract, deleteAfterRun, &fits);
    if (!fits)
        return Result::BadArgument;

    {
        // Only the name is wanted: the handler and its item go at once.
        TempHandler names;
        temporaryPath_ = names.MakeTempPath(archivePath_, 1, TempItem::kReserveName);
    }
    if (temporaryPath_.empty()) {
        // No file has been touched yet, so the archive's folder is named instead.
        failedPath_ = GetDirectoryPart(archivePath_.c_str());
        return Result::PathNotFound;
    }

    ResultWord result = output_.Open(temporaryPath_.c_str(), Base::StreamModeCreate, 0);
    if (!Base::IsSuccess(result)) {
        failedPath_ = temporaryPath_;
        return result;
    }
    // From here on, a failure has to pass through RemoveOutput or the temporary file stays on
    // disk.
    outputPending_ = true;

    result = archive_.Open(archivePath_.c_str(), Base::StreamModeRead, Base::StreamShareRead);
    if (!Base::IsSuccess(result)) {
        failedPath_ = archivePath_;
        CloseAll();
        RemoveOutput();
        return result;
    }

    const std::wstring stubPath = programFolder_ + StubFileName();
    result = stub_.Open(stubPath.c_str(), Base::StreamModeRead, Base::StreamShareRead);
    if (!Base::IsSuccess(result)) {
        failedPath_ = stubPath;
        CloseAll();
        RemoveOutput();
        return result;
    }
    // The information block is left out on purpose of the sum: WriteInfoBlock does not add to
    // done_, so the two copies alone bring it up to total_.
    total_ = archive_.GetSize() + stub_.GetSize();
    return result;
}

// Copies from the source's current position. done_ is not reset between calls, so the progress of
// the stub and the archive forms one run.
ResultWord MakeSfx::CopyAll(Base::WinFileStreamImpl& source, std::uint64_t count)
{
    if (count == 0)
        return Result::Success;
    std::vector<std::uint8_t> buffer(kCopyChunk);
    std::uint64_t remaining = count;
    while (remaining > 0) {
        const auto asked = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, kCopyChunk));
        const std::uint32_t read = source.Read(buffer.data(), asked);
        if (!Base::IsSuccess(source.GetLastStatus()))
            return source.GetLastStatus();
        // The count came from the file's size, so a short read means the data ended early. Going
        // on would yield a damaged program.
        if (read != asked)
            return Result::ReadFailure;
        const std::uint32_t written = output_.Write(buffer.data(), read);
        if (!Base::IsSuccess(output_.GetLastStatus()))
            return output_.GetLastStatus();
        if (written != read)
            return Result::WriteFailure;
        remaining -= read;
        done_ += read;
        if (sink_) {
            // Asked after the chunk is written and counted, so a cancel takes effect between
            // chunks.
            if (sink_->IsSfxCancelled())
                return Result::Cancelled;
            if (done_ != lastReported_) {
                sink_->ReportSfxProgress(done_, total_);
                lastReported_ = done_;
            }
        }
    }
    return Result::Success;
}

ResultWord MakeSfx::WriteInfoBlock()
{
    bool fits = true;
    const std::vector<std::uint8_t> block =
        BuildInfoBlock(title_, defaultFolder_, runAfter_, autoExtract_ != 0, deleteAfterRun_ != 0, &fits);
    if (!fits)
        return Result::BadArgument;
    if (block.empty())
        return Result::Success;
    const std::uint32_t written = output_.Write(block.data(), static_cast<std::uint32_t>(block.size()));
    if (!Base::IsSuccess(output_.GetLastStatus()))
        return output_.GetLastStatus();
    return written == block.size() ? Result::Success : Result::WriteFailure;
}

ResultWord MakeSfx::Run()
{
    // Without a complete Setup there is nothing to write from.
    if (!outputPending_ || !output_.IsOpen() || !archive_.IsOpen() || !stub_.IsOpen())
        return Result::NoOpenFile;
    if (sink_)
        sink_->BeginSfxProgress();
    // The order of the three parts is the file's layout. Each step runs only after success, so
    // `result` keeps the first failure.
    ResultWord result = CopyAll(stub_, stub_.GetSize());
    if (Base::IsSuccess(result))
        result = WriteInfoBlock();
    if (Base::IsSuccess(result))
        result = CopyAll(archive_, archive_.GetSize());
    // The output must be closed before it can be moved or deleted, and this happens for failed
    // copies too.
    CloseAll();
    if (sink_)
        sink_->EndSfxProgress();
    if (!Base::IsSuccess(result)) {
        RemoveOutput();
        return result;
    }

    result = ShellMove(temporaryPath_.c_str(), targetPath_.c_str());
    if (!Base::IsSuccess(result)) {
        RemoveOutput();
        return result;
    }
    // Cleared only after the move; until then the destructor would still have a file to remove.
    outputPending_ = false;
    const std::wstring folder = GetDirectoryPart(targetPath_.c_str());
    ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, folder.c_str(), nullptr);
    return result;
}

void MakeSfx::CloseAll()
{
    output_.Close();
    archive_.Close();
    stub_.Close();
}

void MakeSfx::RemoveOutput()
{
    // Cleared whether or not the deletion works, so removal is tried once.
    outputPending_ = false;
    if (!temporaryPath_.empty())
        ShellDelete(temporaryPath_.c_str(), kQuietDeleteFlags);
}
