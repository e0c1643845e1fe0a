#include "support/ZipTestSupport.h"

#include "plugins/formats/Zip/ZipNames.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ZipTest {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.rfind(L'\\') + 1);
    return folder;
}

std::wstring FixturePath(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\zip-fixtures\\" + name;
}

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Plugin::Plugin()
{
    const std::wstring path = ProgramFolder() + L"Formats\\Zip.dll";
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
    self->open_[*handle] = {item, 0};
    return 1;
}

Base::ResultWord MemoryDevice::CloseItem(void* user, std::uint32_t handle)
{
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
    const std::vector<std::uint8_t>& bytes = self->items[found->second.item];
    const std::uint64_t position = found->second.position;
    const std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
    if (n)
        std::memcpy(buffer, bytes.data() + position, n);
    found->second.position += n;
    if (done)
        *done = n;
    return n || !count ? 1 : 0x1000C00;
}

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
    if (opened_)
        plugin_.Linker().CloseArchive(plugin_.Instance());
    if (itemOpen_)
        device_.Close(handle_);
}

Base::ResultWord OpenedArchive::Open(std::uint32_t codePage)
{
    block_.codePage = codePage;
    const Base::ResultWord result = plugin_.Linker().OpenArchive(plugin_.Instance(), archive_.GetRaw(), &block_);
    opened_ = Base::IsSuccess(result);
    return result;
}

Base::ResultWord OpenedArchive::Scan()
{
    for (;;) {
        const std::uint32_t count = archive_.GetFileList().GetCount();
        const Base::ResultWord step = plugin_.Linker().ReadHeader(plugin_.Instance(), 1, count);
        if (step != 0x2000501)
            return step;
    }
}

Base::ResultWord OpenedArchive::ReadStored(std::uint32_t index, std::vector<std::uint8_t>& bytes)
{
    const Base::ResultWord sought = plugin_.Linker().SeekRealDataOffset(plugin_.Instance(), index);
    if (!Base::IsSuccess(sought))
        return sought;
    Common::Helper::FileInfo entry = Entry(index);
    const Common::Helper::BlockInfo block = entry.GetBlockList().GetAt(0);
    std::uint64_t left = static_cast<std::uint64_t>(block.GetPackedSize());
    Common::DeviceHelper device(*block_.device);
    bytes.clear();
    // As the engine's reading converter does: what the volume holds, then the next volume.
    while (left) {
        std::uint64_t readable = 0;
        plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), left, &readable);
        if (readable == 0) {
            const Base::ResultWord next = plugin_.Linker().RequestOpenDisk(plugin_.Instance(), item_ + 1);
            if (!Base::IsSuccess(next))
                return next;
            continue;
        }
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(readable));
        std::uint32_t done = 0;
        const Base::ResultWord read =
            device.Read(handle_, piece.data(), static_cast<std::uint32_t>(piece.size()), &done);
        if (!Base::IsSuccess(read) || done != piece.size())
            return 0x1000A00;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        left -= readable;
    }
    return 1;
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

std::vector<ManifestEntry> ReadManifest(const std::wstring& archivePath)
{
    std::vector<ManifestEntry> entries;
    std::ifstream in((archivePath + L".manifest").c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string name, size, crc, time, folder;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, time, '\t');
        std::getline(fields, folder, '\t');
        ManifestEntry entry;
        entry.name = Zip::FromUtf8(name);
        entry.size = std::stoull(size);
        entry.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        entry.time = std::stoll(time);
        entry.folder = folder == "1";
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace ZipTest
