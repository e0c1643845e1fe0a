/*
 * Fills a record's texts and picks the one it shows: detailFromEntry remembers whether
 * SetEntryInfo or a SetName with a non-empty text came last.
 */
#include "commands/ActivityLog.h"

void ActivityLog::SetName(const wchar_t* text)
{
    hasText_ = text && *text;
    text_ = hasText_ ? text : L"";
    if (hasText_)
        detailFromEntry = 0;
}

void ActivityLog::SetArchivePath(const wchar_t* text)
{
    hasArchivePath_ = text && *text;
    archivePath_ = hasArchivePath_ ? text : L"";
}

void ActivityLog::SetEntryInfo(const Common::Helper::FileInfo& entry)
{
    using Common::Helper::FileInfo;
    Common::Variant::PropertyValue cell;
    detailProperty = (entry.HasValue(FileInfo::kOutputName) & 1u) ? 1 : 0;
    entry.GetValue(detailProperty ? FileInfo::kOutputName : FileInfo::kPath, cell);
    entryDetail_ = std::move(cell);
    detailFromEntry = 1;
}

std::wstring ActivityLog::GetDisplayText() const
{
    if (detailFromEntry && !entryDetail_.IsEmpty()) {
        // An entry cell without data gives an empty text; it does not fall back to text_.
        const std::uint8_t* bytes = entryDetail_.GetBlob();
        return bytes ? std::wstring(reinterpret_cast<const wchar_t*>(bytes)) : std::wstring();
    }
    return text_;
}
