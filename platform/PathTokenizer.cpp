/*
 * Cuts a path at its backslashes into a list of names and rebuilds leading parts of it through
 * Join, where the folder check made at construction decides whether a closing backslash is added.
 */
#include "platform/PathTokenizer.h"

#include "platform/FolderHelpers.h"

PathTokenizer::PathTokenizer(const wchar_t* path)
    : folderFlag_(Base::DirectoryExists(path) ? 1 : 0)
{
    Split(path);
}

void PathTokenizer::Split(const wchar_t* path)
{
    if (!path)
        return;
    const wchar_t* start = path;
    for (const wchar_t* p = path;; ++p) {
        if (*p == L'\\' || *p == 0) {
            // Empty runs are skipped, so "C:\a\\b\" gives "C:", "a" and "b".
            if (p > start)
                components_.emplace_back(start, p);
            if (*p == 0)
                return;
            start = p + 1;
        }
    }
}

bool PathTokenizer::IsPrefixOf(const PathTokenizer& other) const
{
    if (other.components_.size() < components_.size())
        return false;
    for (size_t i = 0; i < components_.size(); ++i) {
        if (components_[i] != other.components_[i])
            return false;
    }
    return true;
}

std::wstring PathTokenizer::Join(size_t count) const
{
    std::wstring path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += L'\\';
        path += components_[i];
    }
    if (count > 0 && folderFlag_)
        path += L'\\';
    return path;
}

std::wstring PathTokenizer::GetPath(int index) const
{
    if (components_.empty() || index < 0)
        return {};
    const size_t last = components_.size() - 1;
    // An index past the end gives the whole path.
    return Join((static_cast<size_t>(index) > last ? last : static_cast<size_t>(index)) + 1);
}

std::wstring PathTokenizer::GetParentPath(int count) const
{
    if (components_.empty() || count <= 0)
        return {};
    // The last component is left out: with three of them limit is 2, so a count of 5 joins two;
    // with only one the result is empty.
    const size_t limit = components_.size() - 1;
    return Join(static_cast<size_t>(count) > limit ? limit : static_cast<size_t>(count));
}
