#include "platform/ArchiveDetection.h"

#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/UniqueHandle.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using UniqueFile = Base::UniqueHandle;

constexpr wchar_t kArchiveExtensions[] =
    L"mkt,arc,arj,b64,bh,bhx,bz,bz2,cab,kob,enc,gz,ha,hqx,ice,jar,lha,lzh,mim,pak,rar,tar,tbz,tbz2,tgz,"
    L"uu,uue,xxe,z,zip,zipx,zoo,ear,war, 7z, 001, xz, iso, bin, lcd, img, nrg, apk";

constexpr wchar_t kEncodedTextExtensions[] = L"b64,bhx,bz,bz2,enc,hqx,ice,mim,uu,uue,xxe,ear,war";

constexpr size_t kProbeBlockSize = 20480;
constexpr uint32_t kTailReadSize = 16384;
constexpr DWORD kSectorBlockSize = 2048;

// Sector size, header offset inside the sector and base offset of each layout
// a disc image may use (cooked 2048, Mode 2 form 2336, raw 2352 with sync and
// header, images with a 4096-byte or 300 KB preamble). Probes are read in
// table order; the repeats are harmless and keep the order of reading.
struct DiscProbe {
    uint32_t sectorSize;
    uint32_t headerOffset;
    uint32_t baseOffset;
};
constexpr DiscProbe kDiscProbes[] = {
    {2048, 0, 0},    {2336, 8, 0},     {2352, 16, 0},    {2352, 24, 0},    {2049, 1, 4096},
    {2324, 16, 4096}, {2352, 16, 4096}, {2352, 16, 0},    {2048, 0, 0},     {2048, 0, 307200},
};

UniqueFile OpenForReading(const wchar_t* path, DWORD shareMode)
{
    return UniqueFile(CreateFileW(path, GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads up to `size` bytes; the count read, or 0 when the read fails.
uint32_t ReadSome(HANDLE file, void* buffer, uint32_t size)
{
    DWORD got = 0;
    if (!ReadFile(file, buffer, size, &got, nullptr))
        return 0;
    return got;
}

bool ReadExactly(HANDLE file, void* buffer, uint32_t size)
{
    return ReadSome(file, buffer, size) == size;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ListHolds(const wchar_t* list, const wchar_t* ext)
{
    if (!ext || !*ext)
        return false;
    const std::wstring wanted = NameText::Lower(ext);
    std::vector<std::wstring> items;
    SplitString(L",", list, items);
    for (const std::wstring& item : items) {
        if (NameText::Lower(NameText::Trim(item)) == wanted)
            return true;
    }
    return false;
}

// The probe block: bytes beyond what a read returned, and beyond the block
// itself, read as zero, so header tests near the end never look at garbage.
class ProbeBlock {
public:
    ProbeBlock() { bytes_.fill(0); }

    uint8_t* data() { return bytes_.data(); }
    uint8_t At(size_t position) const { return position < bytes_.size() ? bytes_[position] : 0; }
    uint16_t Word(size_t position) const { return static_cast<uint16_t>(At(position) | (At(position + 1) << 8)); }
    uint32_t Dword(size_t position) const
    {
        return At(position) | (At(position + 1) << 8) | (At(position + 2) << 16) |
               (static_cast<uint32_t>(At(position + 3)) << 24);
    }
    bool Holds(size_t position, const char* text, size_t length) const
    {
        for (size_t i = 0; i < length; ++i) {
            if (At(position + i) != static_cast<uint8_t>(text[i]))
                return false;
        }
        return true;
    }
    template <size_t N>
    bool Holds(size_t position, const char (&text)[N]) const
    {
        return Holds(position, text, N - 1);
    }

private:
    std::array<uint8_t, kProbeBlockSize> bytes_;
};

constexpr uint32_t Tag(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return a | (b << 8) | (c << 16) | (static_cast<uint32_t>(d) << 24);
}

constexpr uint32_t kZipLocalHeader = Tag('P', 'K', 3, 4);
constexpr uint32_t kZipSpannedMarker = Tag('P', 'K', 7, 8);
constexpr uint32_t kZipCentralHeader = Tag('P', 'K', 1, 2);
constexpr uint32_t kZipEndRecord = Tag('P', 'K', 5, 6);

// Signatures searched for inside an executable's overlay, in order. "**ACE**"
// ends the search with a no: an ACE self-extractor carries its own code.
enum class OverlayVerdict { None, Archive, NotArchive };

OverlayVerdict ScanOverlay(const ProbeBlock& block, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (i + 7 < n && block.Holds(i, "Rar!\x1A\x07\x00", 7))
            return OverlayVerdict::Archive;
        if (i + 4 < n) {
            if (block.Holds(i, "KOBA") || block.Holds(i, "MKT\x01") || block.Dword(i) == Tag(0x37, 0x7A, 0xBC, 0xAF) ||
                block.Dword(i) == Tag(0xFD, 0x37, 0x7A, 0x58))
                return OverlayVerdict::Archive;
        }
        if (i + 8 < n && block.Holds(i, "**ACE**"))
            return OverlayVerdict::NotArchive;
        if (i + 5 < n && block.Holds(i, "-lh") && block.At(i + 4) == '-')
            return OverlayVerdict::Archive;
        if (i + 3 <= n && block.Holds(i, "-lz"))
            return OverlayVerdict::Archive;
        if (i + 4 < n && (block.Dword(i) == kZipLocalHeader || block.Dword(i) == Tag(0x06, 0x6E, 0x9D, 0x2B)))
            return OverlayVerdict::Archive;
        // ARJ main header: id 60 EA, basic header size 2..2600, archiver
        // version byte 1 at +6 and host OS at most 4 at +10.
        if (block.At(i) == 0x60 && block.At(i + 1) == 0xEA && block.At(i + 6) == 1 && block.At(i + 10) <= 4) {
            const uint16_t headerSize = block.Word(i + 2);
            if (headerSize >= 2 && headerSize <= 2600)
                return OverlayVerdict::Archive;
        }
    }
    return OverlayVerdict::None;
}

bool HasLeadingSignature(const ProbeBlock& block)
{
    static constexpr uint32_t kDwordSignatures[] = {
        Tag('K', 'O', 'B', 'A'), Tag('B', 'H', 5, 7),         Tag('M', 'K', 'T', 1),   kZipLocalHeader,
        kZipSpannedMarker,       Tag('R', 'a', 'r', '!'),     Tag(0xFD, 0x37, 0x7A, 0x58), Tag('S', 'Z', 'D', 'D'),
        Tag('M', 'S', 'C', 'F'), Tag(0x13, 0x5D, 0x65, 0x8C), Tag(0x37, 0x7A, 0xBC, 0xAF),
    };
    static constexpr uint16_t kWordSignatures[] = {
        0x9D1F, 'H' | ('A' << 8), 0x0B1A, 0x1E1F, 0x8B1F, 0x9E1F, 0xA01F, 0xEA60,
    };
    const uint32_t first4 = block.Dword(0);
    if (std::find(std::begin(kDwordSignatures), std::end(kDwordSignatures), first4) != std::end(kDwordSignatures))
        return true;
    const uint16_t first2 = block.Word(0);
    return std::find(std::begin(kWordSignatures), std::end(kWordSignatures), first2) != std::end(kWordSignatures);
}

// ARC: marker 1A, method at most 8, a name of 1 to 12 bytes and a plausible
// compressed size.
bool IsArcHeader(const ProbeBlock& block, uint64_t fileSize)
{
    if (block.At(1) > 8)
        return false;
    size_t nameLength = 0;
    while (nameLength <= 12 && block.At(2 + nameLength) != 0)
        ++nameLength;
    if (nameLength < 1 || nameLength > 12)
        return false;
    return block.Dword(15) < 2 * fileSize;
}

bool IsTarHeader(const ProbeBlock& block)
{
    // First bytes of mode, owner, group, size, time and checksum.
    for (size_t offset : {100, 108, 116, 124, 136, 148}) {
        if (block.At(offset) == 0)
            return false;
    }
    // Last bytes of name, mode, size, time, checksum, link name, magic and
    // group name: a terminator, an octal digit 0 or a blank (GNU tar writes
    // "ustar  " with a blank at the end of the magic).
    for (size_t offset : {99, 107, 135, 147, 155, 256, 262, 328}) {
        const uint8_t value = block.At(offset);
        if (value != 0 && value != '0' && value != ' ')
            return false;
    }
    return true;
}

// The MKT format ends with an "OKT" record of version 2 or 3.
bool HasMktEndMarker(HANDLE file, uint64_t size)
{
    if (size < 4 || !SeekFile(file, size - 4))
        return false;
    uint8_t tail[4] = {};
    if (!ReadExactly(file, tail, sizeof tail))
        return false;
    return tail[0] == 'O' && tail[1] == 'K' && tail[2] == 'T' && (tail[3] == 2 || tail[3] == 3);
}

// A ZIP end record or central directory header in the last 16384 bytes finds
// archives with data in front of them.
bool HasZipDirectoryNearEnd(HANDLE file, uint64_t size, ProbeBlock& block)
{
    const uint64_t start = size > kTailReadSize ? size - kTailReadSize : 0;
    if (!SeekFile(file, start))
        return false;
    const uint32_t got = ReadSome(file, block.data(), kTailReadSize);
    if (got < 22)
        return false;
    for (int64_t position = got - 22; position >= 0; --position) {
        const uint8_t* p = block.data() + position;
        if (p[0] != 'P' || p[1] != 'K')
            continue;
        const uint32_t tag = Le32(p);
        if (tag == kZipEndRecord || tag == kZipCentralHeader)
            return true;
    }
    return false;
}

// A ZIP local header anywhere in the first probe block's range.
bool HasZipLocalHeaderNearStart(HANDLE file, uint64_t size, ProbeBlock& block)
{
    const uint64_t limit = std::min<uint64_t>(size, kProbeBlockSize);
    if (limit <= 4)
        return false;
    uint64_t position = 0;
    do {
        if (!SeekFile(file, position))
            return false;
        const uint32_t got = ReadSome(file, block.data(), kTailReadSize);
        if (got < 4) {
            position += 1;
            continue;
        }
        const uint32_t tag = Le32(block.data());
        if (tag == kZipLocalHeader || tag == kZipSpannedMarker)
            return true;
        uint32_t step = got - 2;
        for (uint32_t j = 1; j + 1 < got; ++j) {
            if (block.data()[j] == 'P' && block.data()[j + 1] == 'K') {
                step = j;
                break;
            }
        }
        position += step;
    } while (position + 4 < limit);
    return false;
}

bool IsDiscDescriptor(const uint8_t* sector)
{
    return std::memcmp(sector + 1, "CD001", 5) == 0 || std::memcmp(sector + 1, "BEA01", 5) == 0;
}

} // namespace

bool SeekFile(HANDLE file, uint64_t position)
{
    LONG high = static_cast<LONG>(position >> 32);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

uint64_t GetFileSizeOfHandle(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return UINT64_MAX;
    return static_cast<uint64_t>(size.QuadPart);
}

bool GetExeOverlayOffset(const wchar_t* path, uint64_t& offset)
{
    offset = 0;
    if (!path)
        return false;
    const UniqueFile file = OpenForReading(path, FILE_SHARE_READ);
    if (!file)
        return false;

    uint8_t dosHeader[64];
    if (!ReadExactly(file.get(), dosHeader, sizeof dosHeader) || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
        return false;

    // Signature (4), file header (20) and the start of the optional header,
    // whose fields up to SizeOfHeaders sit alike in PE32 and PE32+ images.
    const uint32_t ntOffset = Le32(dosHeader + 60);
    uint8_t ntHeaders[24 + 64];
    if (!SeekFile(file.get(), ntOffset) || !ReadExactly(file.get(), ntHeaders, sizeof ntHeaders))
        return false;
    if (ntHeaders[0] != 'P' || ntHeaders[1] != 'E' || ntHeaders[2] != 0 || ntHeaders[3] != 0)
        return false;

    const uint16_t sectionCount = Le16(ntHeaders + 4 + 2);
    const uint16_t optionalHeaderSize = Le16(ntHeaders + 4 + 16);
    uint64_t imageEnd = Le32(ntHeaders + 24 + 60); // SizeOfHeaders

    // The section table follows the optional header, whose size differs
    // between 32-bit and 64-bit images.
    if (!SeekFile(file.get(), static_cast<uint64_t>(ntOffset) + 24 + optionalHeaderSize))
        return false;

    // Read the section table a few headers at a time.
    constexpr uint32_t kSectionHeaderSize = 40;
    constexpr uint32_t kBatch = 32;
    uint8_t sections[kSectionHeaderSize * kBatch];
    for (uint32_t done = 0; done < sectionCount;) {
        const uint32_t count = std::min<uint32_t>(kBatch, sectionCount - done);
        if (!ReadExactly(file.get(), sections, count * kSectionHeaderSize))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* section = sections + i * kSectionHeaderSize;
            const uint64_t end = static_cast<uint64_t>(Le32(section + 20)) + Le32(section + 16);
            imageEnd = std::max(imageEnd, end);
        }
        done += count;
    }
    offset = imageEnd;
    return true;
}

bool IsArchiveExtension(const wchar_t* ext)
{
    return ListHolds(kArchiveExtensions, ext);
}

bool IsEncodedTextExtension(const wchar_t* ext)
{
    return ListHolds(kEncodedTextExtensions, ext);
}

bool IsDiscImageFile(const wchar_t* path)
{
    if (!path)
        return false;
    const UniqueFile file = OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!file)
        return false;
    uint8_t sector[kSectorBlockSize];
    for (const DiscProbe& probe : kDiscProbes) {
        const uint64_t position = probe.baseOffset + 16ull * probe.sectorSize + probe.headerOffset;
        if (!SeekFile(file.get(), position))
            return false;
        std::memset(sector, 0, sizeof sector);
        DWORD got = 0;
        if (!ReadFile(file.get(), sector, sizeof sector, &got, nullptr))
            return false;
        if (got >= 6 && IsDiscDescriptor(sector))
            return true;
    }
    return false;
}

const wchar_t* GetSplitVolumePattern(const wchar_t* name)
{
    if (!name)
        return nullptr;
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (!dot || _wcsicmp(dot + 1, L"001") != 0)
        return nullptr;
    return L"<FN1>.<N3,2>";
}

bool IsArchiveFile(const wchar_t* path)
{
    if (!path)
        return false;

    std::wstring ext = GetExtension(path);
    if (!ext.empty())
        ext[0] = L' ';
    ext = NameText::Lower(NameText::Trim(ext));

    if (!PathExists(path))
        return false;

    uint64_t imageEnd = 0;
    const bool isExecutable = GetExeOverlayOffset(path, imageEnd);

    const UniqueFile file = OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file)
        return false;
    const uint64_t size = GetFileSizeOfHandle(file.get());
    if (size == UINT64_MAX)
        return false;

    auto block = std::make_unique<ProbeBlock>();

    if (isExecutable) {
        if (size <= imageEnd)
            return false;
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(size - imageEnd, kProbeBlockSize));
        if (!SeekFile(file.get(), imageEnd))
            return false;
        const uint32_t got = ReadSome(file.get(), block->data(), length);
        return ScanOverlay(*block, got) == OverlayVerdict::Archive;
    }

    ReadSome(file.get(), block->data(), static_cast<uint32_t>(std::min<uint64_t>(size, kProbeBlockSize)));

    if (HasLeadingSignature(*block))
        return true;

    // An ACE archive's header skips the text-signature tests.
    if (!block->Holds(7, "**ACE**")) {
        if (block->Holds(2, "-lh") && block->At(6) == '-')
            return true;
        if (block->Holds(0, "ZOO") || block->Holds(0, "(This file must be converted with BinHex 4.0)") ||
            block->Holds(0, "BZh"))
            return true;
    }
    if (block->At(0) == 0x1A && IsArcHeader(*block, size))
        return true;
    // A tar header starts with its entry name, never with a zero byte.
    if (block->At(0) != 0 && IsTarHeader(*block))
        return true;

    if (HasMktEndMarker(file.get(), size))
        return true;
    if (HasZipDirectoryNearEnd(file.get(), size, *block))
        return true;
    if (HasZipLocalHeaderNearStart(file.get(), size, *block))
        return true;
    if (IsDiscImageFile(path))
        return true;
    return IsEncodedTextExtension(ext.c_str());
}
