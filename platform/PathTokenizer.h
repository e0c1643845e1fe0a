#pragma once

// Splits a path into its folder names and joins prefixes of it again.

#include <cstdint>
#include <string>
#include <vector>

class PathTokenizer {
public:
    PathTokenizer() = default;
    // Remembers whether the whole path names an existing folder, then splits it.
    explicit PathTokenizer(const wchar_t* path);
    virtual ~PathTokenizer() = default;

    // Appends every run of characters other than '\' as a component.
    void Split(const wchar_t* path);

    // The other has at least as many components and starts with all of these
    // (exact comparison).
    bool IsPrefixOf(const PathTokenizer& other) const;

    // Components 0..index joined with '\' (index reduced to the last one); a
    // trailing '\' when the path named a folder.
    std::wstring GetPath(int index) const;

    // The first `count` components (at most all but the last) joined the same way.
    std::wstring GetParentPath(int count) const;

    size_t GetComponentCount() const { return components_.size(); }
    const std::vector<std::wstring>& GetComponents() const { return components_; }
    uint32_t IsFolder() const { return folderFlag_; }

private:
    std::wstring Join(size_t count) const;

    std::vector<std::wstring> components_;
    uint32_t folderFlag_ = 0;
};
