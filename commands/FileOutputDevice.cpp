/*
 * Turns an entry number or a given text into the path an extracted file is created under.
 * SetBaseFolder and SetEntryList prepare the folder text and the names, and GetItemPath joins them
 * as the path mode asks. The join adds no separator, so it relies on the form SetBaseFolder
 * leaves.
 */
#include "commands/FileOutputDevice.h"

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

} // namespace

void FileOutputDevice::SetBaseFolder(const wchar_t* folder)
{
    // "D:\out. \" loses the separator, the blank and the dot in that order and ends as "D:\out\".
    std::wstring text = folder ? folder : L"";
    if (!text.empty() && text.back() == L'\\')
        text.pop_back();
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    if (text.find(L'\\') != std::wstring::npos) {
        while (!text.empty() && text.back() == L'.')
            text.pop_back();
    }
    if (!text.empty() && text.back() != L'\\')
        text.push_back(L'\\');
    baseFolder_ = text;
}

void FileOutputDevice::SetEntryList(const Common::Helper::FileInfoList& list)
{
    if (!list.IsEmpty())
        entries_ = list;
}

std::uint32_t FileOutputDevice::GetItemCount()
{
    return entries_.IsEmpty() ? 0 : entries_.GetCount();
}

ResultWord FileOutputDevice::GetItemPath(Base::PathString& path, const std::uint32_t* item)
{
    // A null item skips both the range check and the name lookup; the text given goes straight to
    // the mode.
    if (item) {
        if (*item >= GetItemCount())
            return Result::BadArgument;
        if (path.IsEmpty()) {
            const Common::Helper::FileInfo entry = entries_.GetAt(*item);
            const wchar_t* name = entry.IsEmpty() ? nullptr : entry.GetOutputName(1);
            path = Base::PathString(name ? name : L"");
        }
    }
    switch (pathMode_) {
    case kKeepPaths:
        path = Base::PathString(baseFolder_ + path.Get());
        break;
    case kNamesOnly: {
        const std::wstring& text = path.Get();
        const std::size_t slash = text.find_last_of(L'\\');
        path = Base::PathString(baseFolder_ + (slash == std::wstring::npos ? text : text.substr(slash + 1)));
        break;
    }
    default:
        break;
    }
    return Result::Success;
}

