#include "plugins/formats/Tar/TarHeaders.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace Tar {

namespace {

std::string FieldText(const std::uint8_t* field, std::size_t width)
{
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

struct Header {
    std::string name;
    std::string linkName;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    std::uint8_t type = '0';
    bool checksumMatched = true;
};

enum class HeaderStatus { Read, End, Bad };

HeaderStatus ReadHeader(TarInput& input, std::uint8_t (&block)[kBlockSize], Header& header)
{
    bool atEnd = false;
    if (!input.Read(block, kBlockSize, atEnd))
        return HeaderStatus::Bad;
    if (std::all_of(block, block + kBlockSize, [](std::uint8_t byte) { return byte == 0; }))
        return HeaderStatus::End;

    const auto* text = reinterpret_cast<const char*>(block);
    bool empty = false;
    header.name = FieldText(block, 100);
    if (!ParseNumber(text + 124, 12, header.size, empty))
        return HeaderStatus::Bad;
    std::uint64_t time = 0;
    if (!ParseNumber(text + 136, 12, time, empty))
        return HeaderStatus::Bad;
    header.time = static_cast<std::int64_t>(time);
    header.type = block[156];
    header.linkName = FieldText(block + 157, 100);
    if (FieldText(block + 257, 6) == "ustar") {
        // Device numbers mean something for device entries only; empty fields
        // are taken, invalid ones are not.
        std::uint64_t device = 0;
        if (!ParseNumber(text + 329, 8, device, empty) || !ParseNumber(text + 337, 8, device, empty))
            return HeaderStatus::Bad;
        const std::string prefix = FieldText(block + 345, 155);
        if (!prefix.empty() && header.type != 'L')
            header.name = prefix + "/" + header.name;
    }

    std::uint64_t stored = 0;
    if (!ParseNumber(text + 148, 8, stored, empty) || empty || stored >= 0xFFFFFFFFull)
        return HeaderStatus::Bad;
    std::uint32_t sum = 0;
    std::int32_t signedSum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const std::uint8_t byte = (i >= 148 && i < 156) ? ' ' : block[i];
        sum += byte;
        signedSum += static_cast<std::int8_t>(byte);
    }
    // Some old writers summed the bytes as signed values.
    header.checksumMatched = stored == sum || static_cast<std::int64_t>(stored) == signedSum;
    if (header.type == 'S')
        return HeaderStatus::Bad;
    return HeaderStatus::Read;
}

bool ReadPayload(TarInput& input, std::uint64_t size, std::string& data)
{
    data.assign(static_cast<std::size_t>(RoundUpToBlock(size)), '\0');
    bool atEnd = false;
    return data.empty() || input.Read(data.data(), data.size(), atEnd);
}

// Records "<length> <key>=<value>\n", the length counting the whole record.
bool ParsePaxRecords(const std::string& data, std::map<std::string, std::string>& pax)
{
    for (std::size_t at = 0; at < data.size();) {
        std::size_t length = 0;
        std::size_t digits = at;
        while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9' && length < data.size())
            length = length * 10 + static_cast<std::size_t>(data[digits++] - '0');
        if (digits == at || digits >= data.size() || data[digits] != ' ' || length == 0 ||
            length > data.size() - at || data[at + length - 1] != '\n')
            return false;
        const std::string record = data.substr(digits + 1, at + length - 1 - (digits + 1));
        const std::size_t equals = record.find('=');
        if (equals != std::string::npos)
            pax[record.substr(0, equals)] = record.substr(equals + 1);
        at += length;
    }
    return true;
}

void PutOctal(std::uint8_t* field, std::size_t width, std::uint64_t value)
{
    // width - 1 digits and a NUL.
    field[width - 1] = 0;
    for (std::size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<std::uint8_t>('0' + (value & 7));
        value >>= 3;
    }
}

void PutText(std::uint8_t* field, std::size_t width, const std::string& text)
{
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

std::string PaxRecord(const std::string& key, const std::string& value)
{
    // The length counts its own digits: grow it until it is consistent.
    const std::size_t rest = key.size() + value.size() + 3;
    std::size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length)
        length = std::to_string(length).size() + rest;
    return std::to_string(length) + " " + key + "=" + value + "\n";
}

std::vector<std::uint8_t> HeaderBlock(const std::string& name, const std::string& prefix, std::uint64_t size,
                                      std::uint64_t time, std::uint8_t type, std::uint32_t mode)
{
    std::vector<std::uint8_t> block(kBlockSize, 0);
    PutText(block.data(), 100, name);
    PutOctal(block.data() + 100, 8, mode);
    PutOctal(block.data() + 108, 8, 0);
    PutOctal(block.data() + 116, 8, 0);
    PutOctal(block.data() + 124, 12, size);
    PutOctal(block.data() + 136, 12, time);
    block[156] = type;
    std::memcpy(block.data() + 257, "ustar\0" "00", 8);
    PutOctal(block.data() + 329, 8, 0);
    PutOctal(block.data() + 337, 8, 0);
    PutText(block.data() + 345, 155, prefix);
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

bool ParseNumber(const char* field, std::size_t width, std::uint64_t& value, bool& empty)
{
    value = 0;
    empty = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field);
    if (width != 0 && (bytes[0] & 0x80)) {
        // Base-256 (GNU): big-endian two's complement; negative values are
        // not sizes or times this reader takes.
        if (bytes[0] & 0x40)
            return false;
        std::uint64_t number = bytes[0] & 0x3F;
        for (std::size_t i = 1; i < width; ++i) {
            if (number >> 56)
                return false;
            number = number << 8 | bytes[i];
        }
        value = number;
        return true;
    }
    std::size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    if (i == width || field[i] == '\0') {
        empty = true;
        return true;
    }
    std::uint64_t number = 0;
    for (; i < width && field[i] != '\0'; ++i) {
        if (field[i] < '0' || field[i] > '7')
            continue;
        if (number >> 61)
            return false;
        number = number * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    value = number;
    return number != UINT64_MAX;
}

ReadStatus ReadEntry(TarInput& input, TarItem& item)
{
    std::uint8_t block[kBlockSize];
    std::string longName;
    std::string longLink;
    bool haveLongName = false;
    bool haveLongLink = false;
    std::map<std::string, std::string> pax;

    Header header;
    for (;;) {
        const HeaderStatus status = ReadHeader(input, block, header);
        if (status == HeaderStatus::End)
            return ReadStatus::End;
        if (status == HeaderStatus::Bad)
            return ReadStatus::Bad;
        if (header.type == '1' || header.type == '5')
            header.size = 0;
        if (header.type == 'L' || header.type == 'K') {
            if ((header.name != "././@LongLink" && header.name != "@LongLink") || header.size >= kMaxLongNameSize)
                return ReadStatus::Bad;
            std::string data;
            if (!ReadPayload(input, header.size, data))
                return ReadStatus::Bad;
            data.resize(strnlen(data.data(), static_cast<std::size_t>(header.size)));
            (header.type == 'L' ? longName : longLink) = data;
            (header.type == 'L' ? haveLongName : haveLongLink) = true;
            continue;
        }
        if (header.type == 'x' || header.type == 'g') {
            // Extended headers describe the entry after them (x) or every
            // later entry (g); they are never entries of their own.
            if (header.size >= kMaxPaxHeaderSize)
                return ReadStatus::Bad;
            std::string data;
            if (!ReadPayload(input, header.size, data))
                return ReadStatus::Bad;
            data.resize(static_cast<std::size_t>(header.size));
            if (header.type == 'g')
                continue;
            if (!ParsePaxRecords(data, pax))
                return ReadStatus::Bad;
            continue;
        }
        break;
    }

    if (haveLongName)
        header.name = longName;
    if (haveLongLink)
        header.linkName = longLink;
    bool sparse = false;
    for (const auto& [key, value] : pax) {
        if (key == "path")
            header.name = value;
        else if (key == "linkpath")
            header.linkName = value;
        else if (key == "size" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                 value.size() < 20)
            header.size = std::stoull(value);
        else if (key == "mtime" && !value.empty())
            header.time = static_cast<std::int64_t>(std::strtod(value.c_str(), nullptr));
        else if (key.rfind("GNU.sparse.", 0) == 0)
            sparse = true;
    }
    if (sparse) {
        const auto name = pax.find("GNU.sparse.name");
        if (name != pax.end())
            header.name = name->second;
    }
    if (header.type == '2')
        header.size = 0;

    item.path = header.name;
    item.linkName = header.linkName;
    item.size = header.size;
    item.time = header.time;
    item.type = header.checksumMatched ? header.type : kBadChecksumType;
    item.sparse = sparse;
    item.dataPosition = input.Position();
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
        name = entry.path.substr(0, 100);
        prefix.clear();
    }
    std::uint64_t size = entry.folder ? 0 : entry.size;
    if (size > kLargestOctal11) {
        pax += PaxRecord("size", std::to_string(size));
        size = 0;
    }
    std::uint64_t time = entry.time > 0 ? static_cast<std::uint64_t>(entry.time) : 0;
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
        bytes.resize(static_cast<std::size_t>(RoundUpToBlock(bytes.size())), 0);
    }
    const std::vector<std::uint8_t> header =
        HeaderBlock(name, prefix, size, time, entry.folder ? '5' : '0', entry.folder ? 0755 : 0644);
    bytes.insert(bytes.end(), header.begin(), header.end());
    return bytes;
}

}  // namespace Tar
