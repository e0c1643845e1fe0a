#pragma once

// Just enough of the ZIP layout to cut the first entry out of an archive made
// by an independent tool, and to wrap an entry we encrypted so that one can
// check it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace CryptoTest {

// Folder shared with the host steps that make and check the archives.
inline std::wstring InteropPath(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\crypto-interop\\" + name;
}

inline bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    bytes.clear();
    std::uint8_t buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

inline bool WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

inline std::uint32_t Get16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t value)
{
    b.push_back(std::uint8_t(value));
    b.push_back(std::uint8_t(value >> 8));
}

inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t value)
{
    Put16(b, value & 0xFFFF);
    Put16(b, value >> 16);
}

struct ZipEntry {
    std::uint32_t flags = 0;
    std::uint32_t method = 0;
    std::uint32_t time = 0;
    std::uint32_t date = 0;
    std::uint32_t crc = 0;
    std::uint32_t uncompressedSize = 0;
    std::string name;
    std::vector<std::uint8_t> extra;
    std::vector<std::uint8_t> data; // the stored bytes, headers and trailers included
};

// The first local entry; sizes must be in the local header.
inline bool ReadFirstEntry(const std::vector<std::uint8_t>& zip, ZipEntry& entry)
{
    if (zip.size() < 30 || Get32(zip, 0) != 0x04034b50)
        return false;
    entry.flags = Get16(zip, 6);
    entry.method = Get16(zip, 8);
    entry.time = Get16(zip, 10);
    entry.date = Get16(zip, 12);
    entry.crc = Get32(zip, 14);
    const std::size_t compressedSize = Get32(zip, 18);
    entry.uncompressedSize = Get32(zip, 22);
    const std::size_t nameLength = Get16(zip, 26);
    const std::size_t extraLength = Get16(zip, 28);
    const std::size_t dataOffset = 30 + nameLength + extraLength;
    if (dataOffset + compressedSize > zip.size())
        return false;
    entry.name.assign(zip.begin() + 30, zip.begin() + 30 + nameLength);
    entry.extra.assign(zip.begin() + 30 + nameLength, zip.begin() + dataOffset);
    entry.data.assign(zip.begin() + dataOffset, zip.begin() + dataOffset + compressedSize);
    return true;
}

// The body of the extra field with the given id, or empty.
inline std::vector<std::uint8_t> FindExtra(const std::vector<std::uint8_t>& extra, std::uint32_t id)
{
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::size_t size = Get16(extra, at + 2);
        if (Get16(extra, at) == id && at + 4 + size <= extra.size())
            return {extra.begin() + at + 4, extra.begin() + at + 4 + size};
        at += 4 + size;
    }
    return {};
}

// A one-entry archive with local header, central directory and end record.
inline std::vector<std::uint8_t> MakeZip(const ZipEntry& entry, std::uint32_t versionNeeded)
{
    std::vector<std::uint8_t> zip;
    auto common = [&](std::vector<std::uint8_t>& b) {
        Put16(b, versionNeeded);
        Put16(b, entry.flags);
        Put16(b, entry.method);
        Put16(b, entry.time);
        Put16(b, entry.date);
        Put32(b, entry.crc);
        Put32(b, std::uint32_t(entry.data.size()));
        Put32(b, entry.uncompressedSize);
        Put16(b, std::uint32_t(entry.name.size()));
        Put16(b, std::uint32_t(entry.extra.size()));
    };
    Put32(zip, 0x04034b50);
    common(zip);
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), entry.extra.begin(), entry.extra.end());
    zip.insert(zip.end(), entry.data.begin(), entry.data.end());

    const std::uint32_t directoryOffset = std::uint32_t(zip.size());
    Put32(zip, 0x02014b50);
    Put16(zip, versionNeeded); // made by: MS-DOS
    common(zip);
    Put16(zip, 0); // comment
    Put16(zip, 0); // disk
    Put16(zip, 0); // internal attributes
    Put32(zip, 0); // external attributes
    Put32(zip, 0); // local header offset
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), entry.extra.begin(), entry.extra.end());
    const std::uint32_t directorySize = std::uint32_t(zip.size()) - directoryOffset;

    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, directorySize);
    Put32(zip, directoryOffset);
    Put16(zip, 0);
    return zip;
}

inline std::uint32_t Crc32(const std::vector<std::uint8_t>& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace CryptoTest
