/*
 * Turns the records of the activity collection into list rows, giving a row its text, icon index
 * and parameter. A lookup by row takes the collection's read lock, asks the virtual RowEntry for
 * the record and hands it to RowText or RowIcon, so a derived provider changes the list and the
 * wording while the base keeps the locking. The written-files provider works from a snapshot of
 * names and indexes instead, which has no rows until RebuildRows has run. The kind that a file's
 * name suggests orders that snapshot and decides which of its rows can be opened.
 */
#include "ui/controllers/LogItemProviders.h"

#include "app/MediatorUtilities.h"
#include "commands/ActivityCollection.h"
#include "platform/DisplayText.h"
#include "platform/PathString.h"
#include "platform/ShellServices.h"
#include "platform/ResourceText.h"
#include "resources/ProcessingIds.h"
#include "ui/controllers/ModeManager.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

// Names in the lists are shortened to this many characters.
constexpr int kShortNameLength = 40;

bool IsSuccess(Base::ResultWord result)
{
    // The lowest bit alone carries success: 0x3 passes, 0x2 does not, whatever the higher bits
    // say.
    return (result & 1u) != 0;
}

// A success that carries a remark counts as a problem too, so it gets the problem icon although
// its low bit is set.
bool IsProblemResult(Base::ResultWord result)
{
    return !IsSuccess(result) || ActivityLog::HasRemark(result);
}

std::wstring ShortName(const ActivityLog& entry)
{
    return ShortenInTheMiddle(entry.GetDisplayText(), kShortNameLength);
}

// "name (message, 0x0000abcd)"; the message's own closing full stop would
// stand before the comma.
std::wstring FailureText(const std::wstring& name, Base::ResultWord result)
{
    // The code takes "0x" and eight digits, ten characters and the closing zero, so 16 places are
    // enough.
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08x", static_cast<unsigned>(result));
    std::wstring message = ResultCodeText(result);
    // Dots and blanks are taken off in any mix, so "Access denied. " ends as "Access denied"; a
    // message of nothing else becomes empty.
    while (!message.empty() && (message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    return name + L" (" + message + L", " + code + L")";
}

std::wstring SkippedText()
{
    return Base::LoadResourceText(IDS_PRS_SKIPPED);
}

// An entry the user chose not to write: no failure, but not extracted.
bool IsSkippedEntry(const ActivityLog& entry)
{
    // A job's heading is left out, so a whole command that ends with Skip is not shown as a
    // skipped entry.
    return !entry.wholeCommand && entry.result == Base::Result::Skip;
}

} // namespace

// ---------------------------------------------------------------- file kinds

int ClassifyFileName(const std::wstring& name)
{
    // The copy is lowered once, so the comparisons below ignore case: "Setup.EXE" is found as
    // "setup.exe".
    std::wstring lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    const std::wstring fileName = Base::PathFileName(lower);
    const size_t dot = fileName.rfind(L'.');
    // A name without a dot ends here, before the special names are tried, as each of those has
    // one.
    if (dot == std::wstring::npos)
        return kFileKindOther;
    if (fileName == L"autorun.inf")
        return kFileKindAutorun;
    if (fileName == L"install.exe" || fileName == L"setup.exe")
        return kFileKindSetup;

    // Every item of a list starts with "." and ends with ";", so searching
    // for ".ext;" matches whole extensions only.
    const std::wstring item = fileName.substr(dot) + L";";
    // The order of the tests matters: "setup.exe" has left above as a setup, and any other ".exe"
    // falls through to the executables below.
    if (item == L".msi;")
        return kFileKindInstaller;
    struct KindList {
        const wchar_t* extensions;
        int kind;
    };
    static const KindList lists[] = {
        {L".exe; .com; .bat;", kFileKindExecutable},
        {L".ani; .bmp; .cal; .fax; .gif; .img; .jpe; .jpeg; .jpg; .mac; .pbm; .pcd; .pcx; .pct; .pgm; .png; .ppm; "
         L".psd; .ras; .tga; .tif; .tiff; .wmf;",
            kFileKindImage},
        {L".avi; .mp4; .wmv; .mov; .rm; .ra;", kFileKindVideo},
        {L".mp3; .mpga; .ogg; .wav; .wma; .ape; .flac; .cda; .s3m; .mod; .asl; .m3u; .pls; .sab;", kFileKindAudio},
        {L".doc; .docx; .ppt; .pptx; .xls; .xlsx; .hwp; .txt;", kFileKindDocument},
    };
    for (const KindList& list : lists) {
        // "photo.jpg" gives ".jpg;", which stands in the image list, so the kind is 6. A name
        // ending in a dot gives ".;", which no list holds, so it ends as kind 8.
        if (std::wcsstr(list.extensions, item.c_str()))
            return list.kind;
    }
    return kFileKindOther;
}

int CountIndentedRows(VirtualListItemProvider& provider)
{
    int count = 0;
    const int rows = provider.GetCount();
    for (int row = 0; row < rows; ++row) {
        if (provider.GetIndent(row) != 0)
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------- every record

int LogItemProvider::StatusIcon(Base::ResultWord result)
{
    // Tested before the result is judged, so a record that has not ended shows no icon instead of
    // a tick or a problem mark.
    if (result == ActivityLog::kInitialResult)
        return -1;
    return IsProblemResult(result) ? kIconProblem : kIconSuccess;
}

int LogItemProvider::RowIcon(const ActivityLog& entry)
{
    // A skipped entry gets no tick: nothing was written for it.
    if (IsSkippedEntry(entry))
        return kIconProblem;
    return StatusIcon(entry.result);
}

ActivityLog* LogItemProvider::RowEntry(int row) const
{
    const std::vector<ActivityLog*>& all = log_.GetAll();
    // The sign is tested before the cast: a row of -1 would otherwise turn into a huge index.
    return row >= 0 && static_cast<size_t>(row) < all.size() ? all[static_cast<size_t>(row)] : nullptr;
}

std::wstring LogItemProvider::RowText(int, const ActivityLog& entry) const
{
    // A job's heading keeps its title; its mark tells how the job ended.
    if (entry.wholeCommand)
        return GetOperationTitle(entry.kind);
    // A problem is reported before the skip is considered, so the message and code win when both
    // tests would hold.
    if (IsProblemResult(entry.result))
        return FailureText(ShortName(entry), entry.result);
    if (IsSkippedEntry(entry))
        return ShortName(entry) + L" (" + SkippedText() + L")";
    return entry.GetDisplayText();
}

const wchar_t* LogItemProvider::GetText(int row, int)
{
    ActivityCollection::ReadLock hold(log_);
    const ActivityLog* entry = RowEntry(row);
    // The text is copied into the member while the lock is held, so the returned pointer does not
    // depend on the record. It holds until the next GetText call on this provider replaces the
    // text.
    text_ = entry ? RowText(row, *entry) : std::wstring();
    return text_.c_str();
}

int LogItemProvider::GetCount()
{
    ActivityCollection::ReadLock hold(log_);
    return static_cast<int>(log_.GetAll().size());
}

int LogItemProvider::GetIcon(int row)
{
    ActivityCollection::ReadLock hold(log_);
    const ActivityLog* entry = RowEntry(row);
    return entry ? RowIcon(*entry) : -1;
}

LPARAM LogItemProvider::GetParam(int row)
{
    ActivityCollection::ReadLock hold(log_);
    const ActivityLog* entry = RowEntry(row);
    // Gives 1 for a result with the success bit, remark or not, and 0 for a failure or a row
    // beyond the list.
    return entry ? static_cast<LPARAM>(entry->result & 1u) : 0;
}

void LogItemProvider::RefreshLog()
{
    if (m_owner)
        m_owner->Refresh();
}

// ---------------------------------------------------------------- problems

ActivityLog* ErrorLogProvider::RowEntry(int row) const
{
    const std::vector<ActivityLog*>& problems = log_.GetProblems();
    return row >= 0 && static_cast<size_t>(row) < problems.size() ? problems[static_cast<size_t>(row)] : nullptr;
}

int ErrorLogProvider::GetCount()
{
    ActivityCollection::ReadLock hold(log_);
    return static_cast<int>(log_.GetProblems().size());
}

std::wstring ErrorLogProvider::RowText(int, const ActivityLog& entry) const
{
    const std::wstring name = ShortName(entry);
    // A success in this list is here for its remark; it shows its bare title or name, without
    // message or code.
    if (IsSuccess(entry.result))
        return entry.wholeCommand ? GetOperationTitle(entry.kind) : name;
    // With an archive path the row reads "name - archive.zip (message, 0x...)", which tells apart
    // entries of the same name from different archives.
    if (entry.HasArchivePath())
        return FailureText(name + L" - " + Base::PathFileName(entry.GetArchivePath()), entry.result);
    return FailureText(name, entry.result);
}

// ---------------------------------------------------------------- written files

void ExtractedFileItemProvider::RebuildRows()
{
    rows_.clear();
    {
        // The lock covers the copying alone; the sort below works on the provider's own rows.
        ActivityCollection::ReadLock hold(log_);
        const std::vector<ActivityLog*>& written = log_.GetSuccesses();
        for (size_t index = 0; index < written.size(); ++index) {
            const ActivityLog* entry = written[index];
            if (!entry->isFolder && entry->listable)
                rows_.push_back({entry->GetDisplayText(), index});
        }
    }
    if (rows_.size() < 2)
        return;
    std::sort(rows_.begin(), rows_.end(),
        [](const Row& x, const Row& y) { return ClassifyFileName(x.name) < ClassifyFileName(y.name); });
}

ActivityLog* ExtractedFileItemProvider::RowEntry(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return nullptr;
    const std::vector<ActivityLog*>& written = log_.GetSuccesses();
    const size_t index = rows_[static_cast<size_t>(row)].index;
    // The index was taken at the last RebuildRows. Should the log have become shorter since, the
    // row yields no record instead of reading past the end.
    return index < written.size() ? written[index] : nullptr;
}

std::wstring ExtractedFileItemProvider::RowText(int row, const ActivityLog& entry) const
{
    // The row number needs no check here, as GetText calls this after RowEntry found a record for
    // the same row.
    return IsSuccess(entry.result) ? rows_[static_cast<size_t>(row)].name : std::wstring();
}

int ExtractedFileItemProvider::GetIcon(int row)
{
    bool folder = false;
    {
        ActivityCollection::ReadLock hold(log_);
        const ActivityLog* entry = RowEntry(row);
        if (!entry)
            return -1;
        // The flag is copied out so that the icon lookup below runs without the lock; the name
        // comes from the snapshot, which the lock does not guard.
        folder = entry->isFolder != 0;
    }
    return GetFileIconIndex(rows_[static_cast<size_t>(row)].name.c_str(), folder);
}

BOOL ExtractedFileItemProvider::IsOpenable(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return FALSE;
    return ClassifyFileName(rows_[static_cast<size_t>(row)].name) != kFileKindOther;
}
