/*
 * Drives a format plug-in DLL the way a host program would, so that tests can open archives, list
 * entries, read packed bytes, decrypt them and write new archives. Plugin loads the library and
 * holds one instance; OpenedArchive and ArchiveOutput borrow it, so it must outlive them. Input
 * reaches the plug-in through a callback table backed by disk files or by byte arrays in memory.
 * The plug-in also receives pointers to the current volume number and handle, and the read loops
 * depend on those being up to date after a volume change. The usual order is Open, Scan, then one
 * of the read methods, with DecryptBlocks applied to what was read.
 */
#include "FormatDrive.h"

#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace FormatTest {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the trailing backslash, so callers append names directly: in "C:\t\a.exe" the last
    // backslash is at 4, and five characters remain. With no backslash, npos + 1 wraps to 0 and
    // the folder becomes empty.
    folder.resize(folder.rfind(L'\\') + 1);
    return folder;
}

std::wstring BuildFile(const wchar_t* folder, const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\" + folder + L"\\" + name;
}

// A file that can't be opened yields an empty result, the same as an empty file, so a caller that
// needs to tell them apart must check the size.
Bytes ReadWholeFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring FromUtf8(const std::string& text)
{
    // The first call has no output buffer and just returns the number of wide characters needed.
    // Because the source length is passed explicitly, no terminating null is counted. Empty text
    // gives a length of 0 and so an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Parses one entry per non-empty line of the file named after the archive plus ".manifest". Fields
// are separated by tabs: name, decimal size, hexadecimal CRC, time, then any number of extras. For
// example, fields "a.txt", "5", "ff", "0", "x" give size 5, crc 255, time 0 and one extra. A
// missing or non-numeric number makes the std::sto calls throw, which fails the test instead of
// skipping the line.
std::vector<ManifestLine> ReadManifestLines(const std::wstring& archivePath)
{
    std::vector<ManifestLine> lines;
    std::ifstream in((archivePath + L".manifest").c_str(), std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty())
            continue;
        std::istringstream fields(text);
        std::string name, size, crc, time, field;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, time, '\t');
        ManifestLine line;
        line.name = FromUtf8(name);
        line.size = std::stoull(size);
        line.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        line.time = std::stoll(time);
        while (std::getline(fields, field, '\t'))
            line.more.push_back(field);
        lines.push_back(std::move(line));
    }
    return lines;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so other characters
// are replaced: "a-b.x" becomes "a_b_x". Names must also be unique, so two files that differ only
// in punctuation would clash.
std::string FileParamName(const ::testing::TestParamInfo<const wchar_t*>& info)
{
    std::string name;
    for (const wchar_t* c = info.param; *c; ++c)
        name.push_back(std::iswalnum(*c) ? static_cast<char>(*c) : '_');
    return name;
}

// Either failure returns early with instance_ not assigned, which is how the destructor knows
// there is nothing to release. The reference added here is the one the destructor gives back.
Plugin::Plugin(const wchar_t* title)
{
    const std::wstring path = ProgramFolder() + L"Formats\\" + title + L".dll";
    if (linker_.Bind(path.c_str()) != 1)
        return;
    Common::InstanceHandle instance = 0;
    if (linker_.Create(&instance, 0) != 1)
        return;
    linker_.AddRef(instance);
    instance_ = instance;
}

Plugin::~Plugin()
{
    if (instance_)
        linker_.Release(instance_);
}

Files::Files(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths)
        device_.AddName(Base::PathString(path));
}

const Common::DeviceCallbackTable* Files::Table() const
{
    return device_.GetCallbackTable();
}

// Rebuilds the table on each call and returns a pointer into this object. Since the table also
// carries this as its user value, the object must stay at the same address for as long as the
// plug-in may call back.
const Common::DeviceCallbackTable* MemoryDevice::Table()
{
    table_ = Common::DeviceCallbackTable();
    table_.open = OpenItem;
    table_.close = CloseItem;
    table_.read = ReadItem;
    table_.seek = SeekItem;
    table_.getSize = SizeOfItem;
    table_.user = this;
    return &table_;
}

Base::ResultWord MemoryDevice::OpenItem(void* user, std::uint32_t item, std::uint32_t, std::uint32_t* handle)
{
    auto* self = static_cast<MemoryDevice*>(user);
    if (!handle || item >= self->items.size())
        return 0x1000200;
    *handle = self->nextHandle_++;
    // Each open gets its own handle and its own position starting at 0, so one item can be open
    // several times without the readers disturbing each other.
    self->open_[*handle] = {item, 0};
    return 1;
}

Base::ResultWord MemoryDevice::CloseItem(void* user, std::uint32_t handle)
{
    // Erasing an unknown handle does nothing, so closing twice still reports success.
    static_cast<MemoryDevice*>(user)->open_.erase(handle);
    return 1;
}

Base::ResultWord MemoryDevice::ReadItem(void* user, std::uint32_t handle, void* buffer, std::uint32_t count,
                                        std::uint32_t* done)
{
    auto* self = static_cast<MemoryDevice*>(user);
    auto found = self->open_.find(handle);
    if (found == self->open_.end())
        return 0x1000000;
    const Bytes& bytes = self->items[found->second.item];
    const std::uint64_t position = found->second.position;
    // A seek may leave the position beyond the end; the test keeps the unsigned subtraction from
    // wrapping and treats that case as nothing left.
    const std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
    if (n)
        std::memcpy(buffer, bytes.data() + position, n);
    found->second.position += n;
    if (done)
        *done = n;
    // A short read counts as success, and only a read that wanted bytes and got none fails. With
    // 10 bytes and position 8, asking for 4 returns 2 with success; asking again returns the
    // error. A request for 0 bytes succeeds anywhere.
    return n || !count ? 1 : 0x1000C00;
}

// Origin 1 moves from the current position, origin 2 counts back from the end, and any other value
// is absolute. The target isn't limited to the item's size, as ReadItem copes with positions past
// the end.
Base::ResultWord MemoryDevice::SeekItem(void* user, std::uint32_t handle, std::uint32_t low, std::uint32_t high,
                                        std::uint32_t origin, std::uint64_t* position)
{
    auto* self = static_cast<MemoryDevice*>(user);
    auto found = self->open_.find(handle);
    if (found == self->open_.end())
        return 0x1000000;
    const std::uint64_t distance = (static_cast<std::uint64_t>(high) << 32) | low;
    const std::uint64_t size = self->items[found->second.item].size();
    std::uint64_t target = distance;
    // Unsigned addition wraps, so a negative distance split into two halves moves backwards: high
    // 0xFFFFFFFF and low 0xFFFFFFFC mean -4, taking position 10 to 6.
    if (origin == 1)
        target = found->second.position + distance;
    else if (origin == 2)
        target = distance > size ? 0 : size - distance;
    found->second.position = target;
    if (position)
        *position = target;
    return 1;
}

Base::ResultWord MemoryDevice::SizeOfItem(void* user, std::uint32_t handle, std::uint64_t* size)
{
    auto* self = static_cast<MemoryDevice*>(user);
    auto found = self->open_.find(handle);
    if (found == self->open_.end())
        return 0x1000000;
    *size = self->items[found->second.item].size();
    return 1;
}

OpenedArchive::OpenedArchive(Plugin& plugin, const std::wstring& path)
    : OpenedArchive(plugin, std::make_unique<Files>(std::vector<std::wstring>{path}))
{
}

OpenedArchive::OpenedArchive(Plugin& plugin, std::unique_ptr<Files> files)
    : OpenedArchive(plugin, files->Table())
{
    // Ownership is taken after the delegated constructor has used the table. Moving the pointer
    // leaves the Files object where it is, so the table address stored in block_ stays valid.
    files_ = std::move(files);
}

// The caller keeps ownership of the table, and block_ holds on to its address. It also holds the
// addresses of item_ and handle_, which ties it to this object's location.
OpenedArchive::OpenedArchive(Plugin& plugin, const Common::DeviceCallbackTable* device)
    : plugin_(plugin), device_(*device)
{
    itemOpen_ = device_.Open(0, 1, &handle_) == 1;
    archive_.GetFileList();
    block_.device = device;
    block_.volumeItem = &item_;
    block_.volumeHandle = &handle_;
    block_.forReading = 1;
}

OpenedArchive::~OpenedArchive()
{
    // The archive is closed before the handle, because the plug-in still has a pointer to handle_
    // until then.
    if (opened_)
        plugin_.Linker().CloseArchive(plugin_.Instance());
    if (itemOpen_)
        device_.Close(handle_);
}

Base::ResultWord OpenedArchive::CheckHeader()
{
    return plugin_.Linker().CheckHeader(plugin_.Instance(), block_.device, 1, 0x800000);
}

Base::ResultWord OpenedArchive::Open(std::uint32_t codePage)
{
    block_.codePage = codePage;
    const Base::ResultWord result = plugin_.Linker().OpenArchive(plugin_.Instance(), archive_.GetRaw(), &block_);
    opened_ = Base::IsSuccess(result);
    return result;
}

// Returns the first result other than kEntryRead, whether that is the normal end or an error, so
// the caller has to compare it. Count() is evaluated anew on each turn.
Base::ResultWord OpenedArchive::Scan()
{
    for (;;) {
        const Base::ResultWord step = plugin_.Linker().ReadHeader(plugin_.Instance(), 1, Count());
        if (step != kEntryRead)
            return step;
    }
}

// Returns the packed bytes of each block separately, still encrypted if the entry is. On failure,
// blocks keeps those read before the error.
Base::ResultWord OpenedArchive::ReadBlocks(std::uint32_t index, std::vector<Bytes>& blocks)
{
    blocks.clear();
    const Base::ResultWord sought = plugin_.Linker().SeekRealDataOffset(plugin_.Instance(), index);
    if (!Base::IsSuccess(sought))
        return sought;
    Common::Helper::FileInfo entry = Entry(index);
    Common::Helper::BlockInfoList list = entry.GetBlockList();
    for (std::uint32_t b = 0; b < list.GetCount(); ++b) {
        const Common::Helper::BlockInfo block = list.GetAt(b);
        // The sign is tested before the cast, since -1 would turn into 4294967295 and look like a
        // different volume. A negative volume means staying on the current one.
        if (block.GetVolume() >= 0 && static_cast<std::uint32_t>(block.GetVolume()) != item_) {
            const Base::ResultWord opened =
                plugin_.Linker().RequestOpenDisk(plugin_.Instance(), static_cast<std::uint32_t>(block.GetVolume()));
            if (!Base::IsSuccess(opened))
                return opened;
        }
        if (!Base::IsSuccess(device_.Seek(handle_, static_cast<std::uint64_t>(block.GetDataPosition()), 0, nullptr)))
            return 0x400;
        Bytes bytes;
        const Base::ResultWord read = ReadAcrossVolumes(static_cast<std::uint64_t>(block.GetPackedSize()), bytes);
        if (read != 1)
            return read;
        blocks.push_back(std::move(bytes));
    }
    return 1;
}

// Reads just the first block, from wherever SeekRealDataOffset left the device, and follows the
// data into later volumes if needed.
Base::ResultWord OpenedArchive::ReadStored(std::uint32_t index, Bytes& bytes)
{
    const Base::ResultWord sought = plugin_.Linker().SeekRealDataOffset(plugin_.Instance(), index);
    if (!Base::IsSuccess(sought))
        return sought;
    const Common::Helper::BlockInfo block = Entry(index).GetBlockList().GetAt(0);
    bytes.clear();
    return ReadAcrossVolumes(static_cast<std::uint64_t>(block.GetPackedSize()), bytes);
}

// Differs from ReadStored in that the data must end within the current volume and nothing may be
// readable after it.
Base::ResultWord OpenedArchive::ReadStream(std::uint32_t index, Bytes& bytes)
{
    const Base::ResultWord sought = plugin_.Linker().SeekRealDataOffset(plugin_.Instance(), index);
    if (!Base::IsSuccess(sought))
        return sought;
    bytes.clear();
    return ReadWithin(static_cast<std::uint64_t>(Entry(index).GetBlockList().GetAt(0).GetPackedSize()), bytes);
}

// Seeks the device by the block's own position without SeekRealDataOffset, and doesn't change
// volume.
Base::ResultWord OpenedArchive::ReadStreamBlock(std::uint32_t index, std::uint32_t block, Bytes& bytes)
{
    const Common::Helper::BlockInfo info = Entry(index).GetBlockList().GetAt(block);
    if (!Base::IsSuccess(device_.Seek(handle_, static_cast<std::uint64_t>(info.GetDataPosition()), 0, nullptr)))
        return 0x1000A00;
    bytes.clear();
    return ReadWithin(static_cast<std::uint64_t>(info.GetPackedSize()), bytes);
}

// Asks the plug-in before each read how much of the remainder may be taken now. For 10 bytes it
// might allow 6 and then 4; an answer of 0 while bytes are still owed is a failure.
Base::ResultWord OpenedArchive::ReadWithin(std::uint64_t left, Bytes& bytes)
{
    while (left) {
        std::uint64_t readable = 0;
        plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), left, &readable);
        if (readable == 0)
            return 0x1000A00;
        Bytes piece(static_cast<std::size_t>(readable));
        std::uint32_t done = 0;
        if (!Base::IsSuccess(device_.Read(handle_, piece.data(), static_cast<std::uint32_t>(piece.size()), &done)) ||
            done != piece.size())
            return 0x1000A00;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        left -= readable;
    }
    // Nothing of a trailer is offered as data.
    std::uint64_t more = 0;
    plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), 1, &more);
    return more == 0 ? 1 : 0x1000A00;
}

Base::ResultWord OpenedArchive::ReadAcrossVolumes(std::uint64_t left, Bytes& bytes)
{
    while (left) {
        std::uint64_t readable = 0;
        plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), left, &readable);
        if (readable == 0) {
            // Nothing readable means this volume is used up, so the next is requested and the
            // question repeated. With 100 bytes owed and 60 here, the loop reads 60, requests
            // item_ + 1 and reads the other 40. A refused request ends the loop.
            const Base::ResultWord next = plugin_.Linker().RequestOpenDisk(plugin_.Instance(), item_ + 1);
            if (!Base::IsSuccess(next))
                return next;
            continue;
        }
        Bytes piece(static_cast<std::size_t>(readable));
        std::uint32_t done = 0;
        const Base::ResultWord read =
            device_.Read(handle_, piece.data(), static_cast<std::uint32_t>(piece.size()), &done);
        if (!Base::IsSuccess(read) || done != piece.size())
            return 0x1000A00;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        left -= readable;
    }
    return 1;
}

ArchiveOutput::ArchiveOutput(Plugin& plugin, const std::vector<std::wstring>& paths)
    : plugin_(plugin), files_(paths), device_(*files_.Table())
{
    block_.device = files_.Table();
    block_.volumeItem = &item_;
    block_.volumeHandle = &handle_;
    block_.forReading = 0;
}

ArchiveOutput::~ArchiveOutput()
{
    Close();
}

// Must come before Open and Write, as it fills in the handle and item that they use.
Base::ResultWord ArchiveOutput::Create()
{
    const Base::ResultWord result = device_.Create(nullptr, 0, &handle_, &item_);
    created_ = result == 1;
    return result;
}

Base::ResultWord ArchiveOutput::Open(Common::Helper::ArchiveInfo& archive)
{
    const Base::ResultWord result = plugin_.Linker().OpenArchive(plugin_.Instance(), archive.GetRaw(), &block_);
    opened_ = Base::IsSuccess(result);
    return result;
}

Base::ResultWord ArchiveOutput::Write(const void* data, std::uint32_t count)
{
    return device_.Write(handle_, data, count, nullptr);
}

// Clearing the flags makes a second call harmless, so a test can close early to inspect the file
// and the destructor then does nothing.
void ArchiveOutput::Close()
{
    if (opened_)
        plugin_.Linker().CloseArchive(plugin_.Instance());
    opened_ = false;
    if (created_)
        device_.Close(handle_);
    created_ = false;
}

// Returns empty bytes if initialisation or the password check fails, and trailerMatched is then
// left as it was. One decryptor handles the blocks in sequence, so they must be passed in their
// original order.
Bytes DecryptBlocks(Common::Helper::FileInfo entry, const std::vector<Bytes>& blocks, const wchar_t* password,
                    bool* trailerMatched)
{
    const std::int32_t type = entry.GetCryptType();
    std::unique_ptr<Common::DeCryptor> decryptor;
    if (type == 1)
        decryptor = std::make_unique<Common::DeCryptorKeyBaseXor>();
    else if (type >= 2 && type <= 4)
        decryptor = std::make_unique<Common::DeCryptorAes>();
    else
        decryptor = std::make_unique<Common::DeCryptorLea>();
    decryptor->SetType(static_cast<std::uint32_t>(type));
    if (decryptor->InitWithPassword(password, static_cast<std::uint32_t>(wcslen(password)), entry.GetCheckValue(),
                                    entry.GetCryptHeader(), entry.GetCryptHeaderLength(),
                                    entry.GetCheckSource()) != 1 ||
        !decryptor->PasswordMatched(entry.GetCheckWord()))
        return Bytes();
    Bytes plain;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Works on a copy because Decrypt takes a writable buffer. It may also point out elsewhere
        // and return a different length, so the result is taken from out and length, not from
        // data. The last argument is true for the final block.
        Bytes data = blocks[b];
        std::uint8_t* out = data.data();
        const std::uint32_t length =
            decryptor->Decrypt(data.data(), static_cast<std::uint32_t>(data.size()), &out, b + 1 == blocks.size());
        plain.insert(plain.end(), out, out + length);
    }
    if (trailerMatched)
        *trailerMatched = entry.GetCryptTrailerLength() != 0 &&
                          decryptor->VerifyTrailer(entry.GetCryptTrailer(), entry.GetCryptTrailerLength()) != 0;
    return plain;
}

Bytes Concatenate(const std::vector<Bytes>& parts)
{
    Bytes whole;
    for (const Bytes& part : parts)
        whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

std::string WriteCaseName(const ::testing::TestParamInfo<WriteCase>& info)
{
    std::string name;
    // Stops at the first dot, so "one.two.x" becomes "one". Nothing is replaced here, so that part
    // must already be valid in a test name and unique among the cases.
    for (const wchar_t* c = info.param.file; *c && *c != L'.'; ++c)
        name.push_back(static_cast<char>(*c));
    return name;
}

}  // namespace FormatTest
