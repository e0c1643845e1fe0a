// The watched-entry check: entries whose names suggest a disguised program
// (a watched extension, a document extension in front of a program one, or a
// long run of blanks that pushes the real extension out of sight).

#include "engine/WorkSpace.h"

#include "platform/TextFunctions.h"

#include <cwchar>

namespace srnd {

using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;

namespace {

// Items are lower case with a bar on both sides, the form InBarList searches for.
constexpr const wchar_t* kProgramExtensions = L"|exe|com|scr|pif|cmd|";
constexpr const wchar_t* kDocumentExtensions = L"|doc|docx|ppt|pptx|xlsx|xls|pdf|hwp|hwpx|txt|";
constexpr const wchar_t* kSeparators = L".,";
constexpr wchar_t kBlanks[] = {0x0020, 0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                               0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x202F, 0x205F,
                               0x3000, 0xFEFF};
constexpr std::size_t kBlankRun = 5;

std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// The bars force whole-item matches: "doc" does not match inside "docx", and an empty item becomes
// "||", which neither list contains.
bool InBarList(const std::wstring& item, const wchar_t* list)
{
    const std::wstring needle = L"|" + LowerAscii(item) + L"|";
    return std::wcsstr(list, needle.c_str()) != nullptr;
}

// For "report.pdf.exe", the last dot gives "exe"; the front part "report.pdf" then gives "pdf", so
// it matches. A comma works as the inner separator too, as in "report,pdf.exe".
bool HasDoubleExtension(const std::wstring& name)
{
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || !InBarList(name.substr(dot + 1), kProgramExtensions))
        return false;
    const std::wstring front = name.substr(0, dot);
    for (const wchar_t* separator = kSeparators; *separator; ++separator) {
        const std::size_t at = front.rfind(*separator);
        if (at != std::wstring::npos && InBarList(front.substr(at + 1), kDocumentExtensions))
            return true;
    }
    return false;
}

// Counts one blank character at a time, so five equal blanks in a row are needed; a mix of
// different ones does not add up.
bool HasBlankRun(const std::wstring& name)
{
    for (const wchar_t blank : kBlanks) {
        std::size_t run = 0;
        for (const wchar_t c : name) {
            run = c == blank ? run + 1 : 0;
            if (run >= kBlankRun)
                return true;
        }
    }
    return false;
}

}  // namespace

void WorkSpace::SetWatchedExtensions(const wchar_t* list)
{
    watchedExtensions = list ? list : L"";
    Base::MakeLower(watchedExtensions);
    lastWatchedName.clear();
}

// Stops at the first hit, so watchKind describes that entry. It has meaning only while watchFound
// is set.
ResultWord WorkSpace::CheckWatchedEntries()
{
    watchFound = 0;
    if (primaryArchive.IsEmpty())
        return Result::Success;
    FileInfoList entries = primaryArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count && !watchFound; ++i)
        CheckWatchedEntry(entries.GetAt(i));
    return watchFound ? Result::WatchedEntryFound : Result::Success;
}

// Tests run in a fixed order and the first match decides the kind. The extension list applies
// whatever watchFlags says; the other two tests need their flag.
ResultWord WorkSpace::CheckWatchedEntry(const FileInfo& entry)
{
    const wchar_t* path = entry.IsEmpty() ? nullptr : entry.GetPath();
    if (!path)
        return Result::Success;
    const std::wstring text(path);
    const std::size_t slash = text.rfind(L'\\');
    const std::wstring name = slash == std::wstring::npos ? text : text.substr(slash);
    const std::size_t dot = text.rfind(L'.');
    // A dot in a folder name does not count: "a.b\c" has no extension.
    const std::wstring extension =
        dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? text.substr(dot) : std::wstring();

    std::wstring lowered = extension;
    Base::MakeLower(lowered);
    // The extension keeps its dot, so list items need one as well, as in "|.exe|".
    if (!extension.empty() && watchedExtensions.find(L"|" + lowered + L"|") != std::wstring::npos) {
        watchKind = kWatchedExtension;
        lastWatchedName = extension;
    } else if ((watchFlags & kWatchDoubleExtensions) && HasDoubleExtension(name)) {
        watchKind = kWatchedDoubleExtension;
    } else if ((watchFlags & kWatchBlankRuns) && HasBlankRun(name)) {
        watchKind = kWatchedBlankRun;
    } else {
        return Result::Success;
    }
    watchFound = 1;
    return Result::WatchedEntryFound;
}

// The finding is always recorded, but it shows here only while watchGate is set.
ResultWord WorkSpace::GetWatchVerdict() const
{
    return watchGate && watchFound ? Result::WatchedEntryFound : Result::Success;
}

}  // namespace srnd
