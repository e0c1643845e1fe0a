/*
 * Holds the rules for path parts as functions that take a view and return a new string, with
 * PathString as a thin layer over them. Its Get forms pass the result to Derive, which keeps it in
 * the scratch text, and its in-place forms pass it to Become, which makes it the path. The rest
 * works on whole names: two guards rewrite stored entry names in place, and MatchFileSpec compares
 * a path with a pattern through MatchPiece.
 */
#include "platform/PathString.h"

namespace Base {
namespace {

constexpr wchar_t kBackslash = L'\\';

// Used for the parent-reference guard; the path part functions cut at the backslash only.
bool IsSeparator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

// One piece of a file pattern against one text: at most one '*',
// '?' stands for exactly one character, everything else is compared as is.
bool MatchPiece(std::wstring_view pattern, std::wstring_view text)
{
    // Reads t at every index of p, so t must be at least as long; each call below makes sure of
    // that first.
    const auto charsMatch = [](std::wstring_view p, std::wstring_view t) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] != L'?' && p[i] != t[i])
                return false;
        }
        return true;
    };

    const std::size_t star = pattern.find(L'*');
    if (star == std::wstring_view::npos)
        return pattern.size() == text.size() && charsMatch(pattern, text);
    // A second '*' is not supported: such a piece matches nothing.
    if (pattern.find(L'*', star + 1) != std::wstring_view::npos)
        return false;

    const std::wstring_view head = pattern.substr(0, star);
    const std::wstring_view tail = pattern.substr(star + 1);
    // Keeps head and tail from sharing characters: "ab*ba" needs four, so "aba" does not match.
    // The '*' itself may stand for nothing.
    if (text.size() < head.size() + tail.size())
        return false;
    return charsMatch(head, text.substr(0, head.size())) && charsMatch(tail, text.substr(text.size() - tail.size()));
}

} // namespace

// Removes one backslash at most, so the root "C:\" becomes "C:". Only the local view shrinks, not
// the caller's text.
std::wstring PathWithoutBackslash(std::wstring_view path)
{
    if (!path.empty() && path.back() == kBackslash)
        path.remove_suffix(1);
    return std::wstring(path);
}

std::wstring PathWithBackslash(std::wstring_view path)
{
    std::wstring result(path);
    if (!result.empty() && result.back() != kBackslash)
        result.push_back(kBackslash);
    return result;
}

// Unlike PathTitle, this takes a leading dot as the start of an extension: ".profile" gives
// ".profile" from both, so title and extension do not always add up to the name.
std::wstring PathExtension(std::wstring_view path)
{
    const std::size_t dot = path.rfind(L'.');
    const std::size_t slash = path.rfind(kBackslash);
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash))
        return {};
    return std::wstring(path.substr(dot));
}

std::wstring PathDirectory(std::wstring_view path)
{
    const std::size_t slash = path.rfind(kBackslash);
    // A path without a backslash gives a single backslash here, not the empty text.
    if (slash == std::wstring_view::npos)
        return std::wstring(1, kBackslash);
    return std::wstring(path.substr(0, slash + 1));
}

std::wstring PathTitle(std::wstring_view path)
{
    const std::size_t slash = path.rfind(kBackslash);
    const std::size_t dot = path.rfind(L'.');
    const bool hasSlash = slash != std::wstring_view::npos;
    // A name that only begins with a dot (".profile") has no extension, and
    // neither does a name whose last dot lies in a folder above it.
    bool hasExtension = dot != std::wstring_view::npos;
    // The dot must come at least two places after the backslash. In "C:\a.txt" they are at 4 and 2
    // and the title is "a"; in "C:\.profile" they are at 3 and 2, so the whole name is kept.
    if (hasExtension && hasSlash && dot <= slash + 1)
        hasExtension = false;
    if (hasExtension && !hasSlash && dot == 0)
        hasExtension = false;

    const std::size_t start = hasSlash ? slash + 1 : 0;
    const std::size_t end = hasExtension ? dot : path.size();
    return std::wstring(path.substr(start, end - start));
}

// A trailing backslash is looked past, so "C:\a\b\" gives "b". When no other backslash is left,
// the path comes back unchanged, trailing one included: "C:\" stays "C:\".
std::wstring PathFileName(std::wstring_view path)
{
    std::wstring_view body = path;
    if (!body.empty() && body.back() == kBackslash)
        body.remove_suffix(1);
    const std::size_t slash = body.rfind(kBackslash);
    if (slash == std::wstring_view::npos)
        return std::wstring(path);
    return std::wstring(body.substr(slash + 1));
}

// The reference leads to the scratch text, which the next Get call overwrites. A caller that needs
// two parts at once must copy the first.
const std::wstring& PathString::Derive(std::wstring value)
{
    scratch_ = std::move(value);
    return scratch_;
}

// The new value is a finished string of its own by now, so replacing the path it was derived from
// is harmless. References from earlier Get calls see an empty text afterwards.
void PathString::Become(std::wstring value)
{
    path_ = std::move(value);
    scratch_.clear();
}

const std::wstring& PathString::GetWithoutBackslash() { return Derive(PathWithoutBackslash(path_)); }
const std::wstring& PathString::GetWithBackslash() { return Derive(PathWithBackslash(path_)); }
const std::wstring& PathString::GetExtension() { return Derive(PathExtension(path_)); }
const std::wstring& PathString::GetDirectory() { return Derive(PathDirectory(path_)); }
const std::wstring& PathString::GetTitle() { return Derive(PathTitle(path_)); }
const std::wstring& PathString::GetFileName() { return Derive(PathFileName(path_)); }

void PathString::StripBackslash() { Become(PathWithoutBackslash(path_)); }
void PathString::AppendBackslash() { Become(PathWithBackslash(path_)); }
void PathString::ToExtension() { Become(PathExtension(path_)); }
void PathString::ToDirectory() { Become(PathDirectory(path_)); }
void PathString::ToTitle() { Become(PathTitle(path_)); }
void PathString::ToFileName() { Become(PathFileName(path_)); }

// Each replacement is one character for one, so the length and all positions stay the same.
std::size_t ReplaceUnsafeNameChars(std::wstring& text)
{
    std::size_t replaced = 0;
    for (wchar_t& c : text) {
        if (c == L':' || c == L'\u202E') {
            c = L'_';
            ++replaced;
        } else if (c == L'/') {
            c = kBackslash;
            ++replaced;
        }
    }
    return replaced;
}

std::size_t NeutralizeParentRefs(std::wstring& text)
{
    std::size_t replaced = 0;
    // The search goes on after the three characters just handled: "..\..\a" becomes "__\__\a" and
    // counts 2. What stands before the dots is not looked at, so "a..\b" changes to "a__\b" too.
    for (std::size_t at = text.find(L"..\\"); at != std::wstring::npos; at = text.find(L"..\\", at + 3)) {
        text[at] = L'_';
        text[at + 1] = L'_';
        ++replaced;
    }

    // What the pass above cannot see: a ".." that ends the text, one that is
    // followed by '/', and one that blanks next to a separator hide until a
    // later step trims them. Any component that is ".." once its blanks are
    // gone is a parent reference.
    std::size_t start = 0;
    // Walks the components between separators of either kind. Those rewritten above now read "__"
    // and are not counted twice.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && text[first] == L' ')
            ++first;
        while (last > first && text[last - 1] == L' ')
            --last;
        // Only the two dots are overwritten and the blanks stay: "a/.. /b" becomes "a/__ /b".
        if (last - first == 2 && text[first] == L'.' && text[first + 1] == L'.') {
            text[first] = L'_';
            text[first + 1] = L'_';
            ++replaced;
        }
        start = end + 1;
    }
    return replaced;
}

bool MatchFileSpec(const wchar_t* pattern, const wchar_t* path)
{
    if (pattern == nullptr || path == nullptr)
        return false;
    const std::wstring_view patternText(pattern);
    const std::wstring_view pathText(path);

    const std::size_t patternSlash = patternText.rfind(kBackslash);
    if (patternSlash != std::wstring_view::npos) {
        // The folder part is a plain prefix test: no wildcards, exact case.
        const std::wstring_view folder = patternText.substr(0, patternSlash + 1);
        // Being a prefix test, it also lets paths in deeper folders through: "C:\a\*" matches
        // "C:\a\b\c".
        if (pathText.find(kBackslash) == std::wstring_view::npos || !pathText.starts_with(folder))
            return false;
    }
    const std::wstring_view name =
        patternSlash == std::wstring_view::npos ? patternText : patternText.substr(patternSlash + 1);
    // Both forms accept every name, even one without a dot, which the split below would refuse for
    // "*.*".
    if (name == L"*" || name == L"*.*")
        return true;

    // From here the whole texts are compared, folders included, so "*.txt" matches "C:\a\b.txt"
    // but "b.txt" does not. A pattern without a dot is one piece: "read*" matches "readme.txt".
    const std::size_t patternDot = patternText.rfind(L'.');
    if (patternDot == std::wstring_view::npos)
        return MatchPiece(patternText, pathText);
    const std::size_t pathDot = pathText.rfind(L'.');
    // A pattern with a dot needs one in the path: "a.*" does not match "a".
    if (pathDot == std::wstring_view::npos)
        return false;
    // Each side of the last dot is a piece of its own and may hold its own '*'. For "C:\x\*.txt"
    // and "C:\x\a.txt" the pairs are "C:\x\*" with "C:\x\a" and "txt" with "txt".
    return MatchPiece(patternText.substr(0, patternDot), pathText.substr(0, pathDot)) &&
           MatchPiece(patternText.substr(patternDot + 1), pathText.substr(pathDot + 1));
}

} // namespace Base
