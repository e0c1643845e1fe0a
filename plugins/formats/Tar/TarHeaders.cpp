/*
 * Decodes tar headers into entries when an archive is read and encodes headers for entries when
 * one is written. On reading, each ReadEntry call gathers extension headers until an ordinary
 * header arrives, merges them into it and leaves the input at the next header, so calls must
 * follow one another on the same TarInput. On writing, EntryHeaders puts what the fixed fields can
 * hold into one block and moves the rest into pax records placed before it. Entry data and their
 * padding are written by the caller.
 */
#include "plugins/formats/Tar/TarHeaders.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Tar {

namespace {

using Base::TarHeader::BlockKind;
using Base::TarHeader::Fields;

// One header block; Bad also when it cannot be read whole.
BlockKind ReadHeader(TarInput& input, std::uint8_t (&block)[kBlockSize], Fields& header)
{
    bool atEnd = false;
    if (!input.Read(block, kBlockSize, atEnd))
        return BlockKind::Bad;
    return Base::TarHeader::ParseBlock(block, header);
}

// Reads the padding along with the payload, so the input stays on a block boundary for the next
// header. A zero size succeeds without a read.
bool ReadPayload(TarInput& input, std::uint64_t size, std::string& data)
{
    data.assign(static_cast<std::size_t>(RoundUpToBlock(size)), '\0');
    bool atEnd = false;
    return data.empty() || input.Read(data.data(), data.size(), atEnd);
}

void PutOctal(std::uint8_t* field, std::size_t width, std::uint64_t value)
{
    // width - 1 digits and a NUL.
    field[width - 1] = 0;
    // Digits go in from the right, lowest first, with zeros in front: 0644 in width 8 gives
    // "0000644" and the NUL. Digits that do not fit are dropped silently, so callers must check
    // the range first.
    for (std::size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<std::uint8_t>('0' + (value & 7));
        value >>= 3;
    }
}

void PutText(std::uint8_t* field, std::size_t width, const std::string& text)
{
    // Text that fills the field gets no NUL and longer text is cut. The rest of the field keeps
    // the zeros the block was created with.
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

std::string PaxRecord(const std::string& key, const std::string& value)
{
    // The length counts its own digits: grow it until it is consistent.
    const std::size_t rest = key.size() + value.size() + 3;
    // With key "path" and a 91-byte value, rest is 98: length goes from 99 to 100 to 101, where
    // three digits plus 98 agree.
    std::size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length)
        length = std::to_string(length).size() + rest;
    return std::to_string(length) + " " + key + "=" + value + "\n";
}

std::vector<std::uint8_t> HeaderBlock(const std::string& name, const std::string& prefix, std::uint64_t size,
                                      std::uint64_t time, std::uint8_t type, std::uint32_t mode,
                                      const std::string& linkName = std::string())
{
    std::vector<std::uint8_t> block(kBlockSize, 0);
    PutText(block.data(), 100, name);
    PutText(block.data() + 157, 100, linkName);
    PutOctal(block.data() + 100, 8, mode);
    PutOctal(block.data() + 108, 8, 0);
    PutOctal(block.data() + 116, 8, 0);
    PutOctal(block.data() + 124, 12, size);
    PutOctal(block.data() + 136, 12, time);
    block[156] = type;
    // The literal is split so that the zeros after the NUL are not taken as part of its octal
    // escape.
    std::memcpy(block.data() + 257, "ustar\0" "00", 8);
    PutOctal(block.data() + 329, 8, 0);
    PutOctal(block.data() + 337, 8, 0);
    PutText(block.data() + 345, 155, prefix);
    // The checksum is summed with its own field counted as eight spaces, so this must follow every
    // other field. Six digits and a NUL then replace seven of them, and the last stays a space.
    std::memset(block.data() + 148, ' ', 8);
    std::uint32_t sum = 0;
    for (std::uint8_t byte : block)
        sum += byte;
    PutOctal(block.data() + 148, 7, sum);
    block[155] = ' ';
    return block;
}

constexpr std::uint64_t kLargestOctal11 = 077777777777ull;

}  // namespace

ReadStatus ReadEntry(TarInput& input, TarItem& item)
{
    std::uint8_t block[kBlockSize];
    Base::TarHeader::EntryExtras extras;
    Fields header;
    for (;;) {
        const BlockKind kind = ReadHeader(input, block, header);
        if (kind == BlockKind::End)
            return ReadStatus::End;
        if (kind == BlockKind::Bad)
            return ReadStatus::Bad;
        if (Base::TarHeader::IsLongNameHeader(header)) {
            std::string data;
            // The header is tested before its payload is read, because ReadPayload allocates
            // whatever size it states.
            if (!Base::TarHeader::LongNameHeaderTaken(header) || !ReadPayload(input, header.size, data))
                return ReadStatus::Bad;
            extras.TakeLongName(header, std::move(data));
            continue;
        }
        if (Base::TarHeader::IsPaxHeader(header)) {
            std::string data;
            if (!Base::TarHeader::PaxHeaderTaken(header) || !ReadPayload(input, header.size, data))
                return ReadStatus::Bad;
            // The padding is cut off so that its bytes are not parsed as records.
            data.resize(static_cast<std::size_t>(header.size));
            // A global header's payload is read only to get past it; its records are not applied.
            if (header.type == 'g')
                continue;
            if (!Base::TarHeader::ParsePaxRecords(data, extras.pax))
                return ReadStatus::Bad;
            continue;
        }
        break;
    }

    const bool sparse = Base::TarHeader::ApplyExtras(header, extras);
    item.path = header.name;
    item.linkName = header.linkName;
    item.size = header.size;
    item.time = header.time;
    // A checksum mismatch does not end the reading: the entry is returned with a marked type,
    // which CheckHeader and SeekRealDataOffset turn down.
    item.type = header.checksumMatched ? header.type : kBadChecksumType;
    item.mode = header.mode;
    item.sparse = sparse;
    // Must be taken before the skip, while the input still stands at the first data byte.
    item.dataPosition = input.Position();
    // The second test catches sizes so near the 64-bit limit that rounding up would wrap to a
    // small number and pass the first.
    if (RoundUpToBlock(header.size) > static_cast<std::uint64_t>(INT64_MAX) || header.size > UINT64_MAX - 511)
        return ReadStatus::Bad;
    if (!input.Skip(RoundUpToBlock(header.size)))
        return ReadStatus::Bad;
    return ReadStatus::Entry;
}

std::wstring NameText(const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
    const int length = static_cast<int>(bytes.size());
    // Strict UTF-8 is tried first. A lone byte 0xE9 is invalid there, so the whole name is then
    // read in the system's ANSI code page.
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (wide <= 0) {
        codePage = CP_ACP;
        flags = 0;
        wide = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    }
    std::wstring text(static_cast<std::size_t>(std::max(wide, 0)), L'\0');
    if (wide > 0)
        MultiByteToWideChar(codePage, flags, bytes.data(), length, text.data(), wide);
    return text;
}

std::vector<std::uint8_t> EntryHeaders(const NewEntry& entry)
{
    std::string pax;
    // The name: in the name field, or split at a "/" between prefix and name
    // fields; else (and for anything outside ASCII) a pax path record.
    std::string name = entry.path;
    std::string prefix;
    const bool ascii = std::all_of(entry.path.begin(), entry.path.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    bool fits = ascii && name.size() <= 100;
    if (ascii && !fits && name.size() <= 256) {
        // The last "/" that leaves at most 100 bytes behind and 155 in front.
        for (std::size_t slash = name.rfind('/', name.size() - 2); slash != std::string::npos && slash > 0;
             slash = name.rfind('/', slash - 1)) {
            if (name.size() - slash - 1 > 100)
                break;
            if (slash <= 155) {
                prefix = name.substr(0, slash);
                name = name.substr(slash + 1);
                fits = true;
                break;
            }
        }
    }
    if (!fits) {
        pax += PaxRecord("path", entry.path);
        // A reader without pax support sees only these first 100 bytes.
        name = entry.path.substr(0, 100);
        prefix.clear();
    }
    std::string linkName;
    if (entry.symbolicLink) {
        const bool linkAscii = std::all_of(entry.linkName.begin(), entry.linkName.end(),
                                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (linkAscii && entry.linkName.size() <= 100)
            linkName = entry.linkName;
        else
            pax += PaxRecord("linkpath", entry.linkName);
    }
    std::uint64_t size = entry.folder || entry.symbolicLink ? 0 : entry.size;
    // Eleven octal digits reach 8589934591, one byte short of 8 GiB; a larger size goes into the
    // record and the field holds zero.
    if (size > kLargestOctal11) {
        pax += PaxRecord("size", std::to_string(size));
        size = 0;
    }
    std::uint64_t time = entry.time > 0 ? static_cast<std::uint64_t>(entry.time) : 0;
    // The octal field has no sign, so times before 1970 need a record too.
    if (entry.time < 0 || time > kLargestOctal11) {
        pax += PaxRecord("mtime", std::to_string(entry.time));
        time = 0;
    }

    std::vector<std::uint8_t> bytes;
    if (!pax.empty()) {
        // The pax header is named after the entry, in a folder of its own, as
        // tools that do not know pax extract it.
        std::string base = entry.path;
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        const std::size_t slash = base.rfind('/');
        if (slash != std::string::npos)
            base.erase(0, slash + 1);
        std::string paxName = "PaxHeaders/" + base;
        if (paxName.size() > 100 || !std::all_of(paxName.begin(), paxName.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80;
            }))
            paxName = "PaxHeaders/entry";
        const std::vector<std::uint8_t> header = HeaderBlock(paxName, "", pax.size(), time, 'x', 0644);
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), pax.begin(), pax.end());
        // The header is a whole block, so rounding the total pads just the records: 512 + 101
        // bytes become 1024.
        bytes.resize(static_cast<std::size_t>(RoundUpToBlock(bytes.size())), 0);
    }
    const std::uint8_t type = entry.folder ? '5' : entry.symbolicLink ? '2' : '0';
    // 0444 lacks the owner's write bit that AddEntryRecord tests, so a read-only file is listed as
    // read-only again.
    const std::uint32_t mode = entry.folder ? 0755 : entry.symbolicLink ? 0777 : entry.readOnly ? 0444 : 0644;
    const std::vector<std::uint8_t> header = HeaderBlock(name, prefix, size, time, type, mode, linkName);
    bytes.insert(bytes.end(), header.begin(), header.end());
    return bytes;
}

}  // namespace Tar
