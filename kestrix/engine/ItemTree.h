// The tree of folders and files that the browse window shows for one archive,
// built from the item paths of an opened handler. Folders the archive does not
// list are made on the way; each node keeps the properties the handler gave.
// Operations report their code through the thread's last-error value: 0, a
// Windows error code or an HRESULT.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/SevenZipInterfaces.h"

namespace NKestrix {

class CShellItemInfo {
public:
    virtual ~CShellItemInfo() = default;

    std::wstring name;
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;
    FILETIME creationTime = {};
    FILETIME lastAccessTime = {};
    FILETIME modificationTime = {};
};

class CZipItemInfo {
public:
    static constexpr std::uint32_t kEncrypted = 1;

    virtual ~CZipItemInfo() = default;

    // Sets the item index, then takes each property the handler answers with
    // the expected type; the others leave their field as it was. The size,
    // attributes and times go to `shell`.
    void ReadProperties(SevenZip::IInArchive* handler, std::uint32_t index, CShellItemInfo& shell);

    std::uint32_t itemIndex = 0;
    std::wstring comment;
    std::uint32_t flags = 0;
    std::uint64_t packedSize = 0;
    std::uint32_t crc = 0;
    std::uint32_t volumeIndex = 0;
    std::uint64_t offset = 0;
    std::wstring hostSystem;
};

// A file node.
class CZipItem : public CShellItemInfo, public CZipItemInfo {
public:
    explicit CZipItem(std::wstring itemName) { name = std::move(itemName); }
    void ReadProperties(SevenZip::IInArchive* handler, std::uint32_t index)
    {
        CZipItemInfo::ReadProperties(handler, index, *this);
    }
};

// A folder node. Children are keyed by their last path component, compared
// by UTF-16 code units, so names that differ only in case stay apart.
class CZipItemFolder : public CZipItem {
public:
    explicit CZipItemFolder(std::wstring folderName);

    // Adds one item of an opened handler: a folder node for a folder item, a
    // file node otherwise, filled with the item's properties.
    std::shared_ptr<CZipItem> AddItem(SevenZip::IInArchive* handler, std::uint32_t index);
    // The file node for a relative path, making the folders on its way.
    std::shared_ptr<CZipItem> AddFile(const std::wstring& path);
    // The folder node for a relative path, making the missing folders; none
    // with 183 (ERROR_ALREADY_EXISTS) when a component is a file.
    std::shared_ptr<CZipItemFolder> GetOrCreateFolder(const std::wstring& path);
    // The folder node for a relative path, or none; makes nothing.
    std::shared_ptr<CZipItemFolder> FindFolder(const std::wstring& path) const;

    const std::map<std::wstring, std::shared_ptr<CZipItemFolder>>& Folders() const { return folders_; }
    const std::map<std::wstring, std::shared_ptr<CZipItem>>& Files() const { return files_; }

private:
    std::map<std::wstring, std::shared_ptr<CZipItemFolder>> folders_;
    std::map<std::wstring, std::shared_ptr<CZipItem>> files_;
};

} // namespace NKestrix
