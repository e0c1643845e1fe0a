// Extraction of the archive a self-extracting file carries, through Kestrix's
// KOB reader and extraction job, into one folder: item paths are made safe
// the way Kestrix makes them, existing files are replaced only when the user
// says so (and come back when the new one fails), and what was extracted is
// remembered so that it can be removed again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Sfx {

// What the extraction asks of the user and tells the user, from the
// extraction's thread.
class SfxPrompts {
public:
    enum class Overwrite { Yes, YesToAll, No, Cancel };

    virtual ~SfxPrompts() = default;
    // False when the user cancelled; `wrongBefore` when the last password
    // given turned out wrong.
    virtual bool AskPassword(const std::wstring& item, bool wrongBefore, std::wstring& password) = 0;
    virtual Overwrite AskOverwrite(const std::wstring& path) = 0;
    virtual void ShowItem(const std::wstring& item) = 0;
    virtual void ShowProgress(std::uint64_t done, std::uint64_t total) = 0;
    virtual bool Cancelled() = 0;
};

enum class SfxOutcome {
    Extracted,
    Cancelled,
    WrongPassword, // stopped at an encrypted entry whose password was not had
    Damaged,       // the archive could not be read, or entries failed their checks
    Failed,        // entries could not be written
    NoFolder,      // the destination could not be created
};

class SfxExtraction {
public:
    // The archive is the part of `selfPath` from `archiveOffset` on.
    SfxExtraction(std::wstring selfPath, std::uint64_t archiveOffset, std::wstring folder, SfxPrompts& prompts);

    SfxOutcome Run();

    // Full paths of what this run wrote, in the order written.
    const std::vector<std::wstring>& ExtractedFiles() const { return files_; }
    // Folders this run created (the destination too, when it did), parents first.
    const std::vector<std::wstring>& CreatedFolders() const { return folders_; }
    std::uint32_t FailedCount() const { return failed_; }
    HRESULT FirstError() const { return firstError_; }

    // Removes the extracted files and then the created folders left empty.
    void RemoveExtracted() const;

private:
    class FrontEnd;
    friend class FrontEnd;

    std::wstring selfPath_;
    std::uint64_t archiveOffset_;
    std::wstring folder_;
    SfxPrompts& prompts_;
    std::vector<std::wstring> files_;
    std::vector<std::wstring> folders_;
    std::uint32_t failed_ = 0;
    HRESULT firstError_ = S_OK;
};

// The destination with its trailing separators dropped and made absolute;
// empty when it cannot be.
std::wstring FullFolderPath(const std::wstring& folder);

} // namespace Sfx
