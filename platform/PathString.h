#pragma once
// A path value with a scratch text for derived parts. Each copying form
// (Get...) writes its result into the scratch and returns it, leaving the path
// alone; each in-place form (To..., StripBackslash, AppendBackslash) makes the
// result the path and empties the scratch.

#include <cstddef>
#include <string>
#include <string_view>

namespace Base {

class PathString {
public:
    PathString() = default;
    PathString(const wchar_t* path) : path_(path ? path : L"") {}
    PathString(std::wstring path) : path_(std::move(path)) {}
    PathString(std::wstring_view path) : path_(path) {}

    const std::wstring& Get() const noexcept { return path_; }
    const wchar_t* c_str() const noexcept { return path_.c_str(); }
    std::size_t Length() const noexcept { return path_.size(); }
    bool IsEmpty() const noexcept { return path_.empty(); }
    void Set(std::wstring_view path) { path_.assign(path); }
    void Clear() noexcept { path_.clear(); scratch_.clear(); }
    PathString& Append(std::wstring_view text) { path_.append(text); return *this; }
    const std::wstring& Scratch() const noexcept { return scratch_; }

    const std::wstring& GetWithoutBackslash();
    const std::wstring& GetWithBackslash();
    const std::wstring& GetExtension();
    const std::wstring& GetDirectory();
    const std::wstring& GetTitle();
    const std::wstring& GetFileName();

    void StripBackslash();
    void AppendBackslash();
    void ToExtension();
    void ToDirectory();
    void ToTitle();
    void ToFileName();

    friend bool operator==(const PathString& a, const PathString& b) noexcept { return a.path_ == b.path_; }

private:
    const std::wstring& Derive(std::wstring value);
    void Become(std::wstring value);

    std::wstring path_;
    std::wstring scratch_;
};

// The pure rules behind the derived parts.
std::wstring PathWithoutBackslash(std::wstring_view path);
std::wstring PathWithBackslash(std::wstring_view path);
std::wstring PathExtension(std::wstring_view path);
std::wstring PathDirectory(std::wstring_view path);
std::wstring PathTitle(std::wstring_view path);
std::wstring PathFileName(std::wstring_view path);

// Entry-path guards: make a stored entry name safe as a relative path. Both
// work in place and return the number of replacements.
//   ReplaceUnsafeNameChars: ':' and U+202E (right-to-left override) become '_', '/' becomes '\'.
//   NeutralizeParentRefs: every "..\" becomes "__\" (left to right, without
//   overlap), and so does every other component that Windows would still read
//   as the parent folder: a trailing "..", and ".." with blanks around it.
std::size_t ReplaceUnsafeNameChars(std::wstring& text);
std::size_t NeutralizeParentRefs(std::wstring& text);

// Matches a path against a file pattern with '*' and '?'. Case-sensitive:
// callers that want otherwise lower-case both texts. A null argument gives false.
bool MatchFileSpec(const wchar_t* pattern, const wchar_t* path);

} // namespace Base
