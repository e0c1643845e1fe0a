// The configurable test format plug-in: the nine exports the engine
// requires, over the formats the test described last, and the reading
// exports, which hand a borrowing format's calls to its reader's instance.

#define MEKTO_FORMAT_PLUGIN
#include "plugin/ConfigurableFormat.h"

#include "common/FormatInfo.h"
#include "common/FormatModule.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Common::Helper::FormatInfo;
using Common::Helper::FormatPreset;

using Common::InstanceHandle;
namespace Format = Common::Format;

// The exports of a format library another format reads with.
struct Reader {
    // Null after a failed load as well, which is how LoadReader remembers that the path gave no
    // usable reader.
    HMODULE library = nullptr;
    // LoadReader insists on create, addRef and release. The other exports may stay null when the
    // library lacks them, and the forwarding functions test for that before calling.
    Format::CreateExport create = nullptr;
    Format::InstanceExport addRef = nullptr;
    Format::InstanceExport release = nullptr;
    Format::CheckHeaderExport checkHeader = nullptr;
    Format::OpenArchiveExport open = nullptr;
    Format::InstanceExport close = nullptr;
    Format::InstanceExport restore = nullptr;
    Format::InstanceValueExport seek = nullptr;
    Format::InstanceValueExport setCodePage = nullptr;
    Format::StepExport readHeader = nullptr;
    Format::StepExport writeHeader = nullptr;
    Format::ReadSpaceExport readSpace = nullptr;
    Format::WriteSpaceExport writeSpace = nullptr;
    Format::InstanceValueExport openDisk = nullptr;
    Format::InstanceValueExport newDisk = nullptr;
};

// GetProcAddress gives a generic function pointer; the step through void* lets it be cast to the
// export's real type. A missing name gives null, and nothing checks that the type matches the
// name, so each pair in LoadReader must be kept right by hand.
template <class Function>
Function Bound(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// The library is loaded once and stays for the life of the process, as the
// engine keeps its own format libraries.
const Reader* LoadReader(std::map<std::wstring, Reader>& readers, const std::wstring& path)
{
    // Failures are found here too, so a path that once failed is not tried again. The returned
    // pointer stays good while other readers are added, because std::map does not move its
    // elements.
    const auto known = readers.find(path);
    if (known != readers.end())
        return known->second.library ? &known->second : nullptr;
    // The entry is inserted before the load, so a failure leaves a record with a null library
    // behind.
    Reader& reader = readers[path];
    reader.library = ::LoadLibraryW(path.c_str());
    if (!reader.library)
        return nullptr;
    reader.create = Bound<Format::CreateExport>(reader.library, "Format_Create");
    reader.addRef = Bound<Format::InstanceExport>(reader.library, "Format_AddRef");
    reader.release = Bound<Format::InstanceExport>(reader.library, "Format_Release");
    reader.checkHeader = Bound<Format::CheckHeaderExport>(reader.library, "Format_CheckHeader");
    reader.open = Bound<Format::OpenArchiveExport>(reader.library, "Format_OpenArchive");
    reader.close = Bound<Format::InstanceExport>(reader.library, "Format_CloseArchive");
    reader.restore = Bound<Format::InstanceExport>(reader.library, "Format_Native_ReStoreArchive");
    reader.seek = Bound<Format::InstanceValueExport>(reader.library, "Format_Native_SeekRealDataOffset");
    reader.setCodePage = Bound<Format::InstanceValueExport>(reader.library, "Format_SetCodePage");
    reader.readHeader = Bound<Format::StepExport>(reader.library, "Format_Native_ReadHeader");
    reader.writeHeader = Bound<Format::StepExport>(reader.library, "Format_Native_WriteHeader");
    reader.readSpace = Bound<Format::ReadSpaceExport>(reader.library, "Format_Native_GetAvailReadSpaceInfo");
    reader.writeSpace = Bound<Format::WriteSpaceExport>(reader.library, "Format_Native_GetAvailWriteSpaceInfo");
    reader.openDisk = Bound<Format::InstanceValueExport>(reader.library, "Format_Native_RequestOpenDisk");
    reader.newDisk = Bound<Format::InstanceValueExport>(reader.library, "Format_Native_RequestNewDisk");
    // MakeInstance and Format_Release call these three without testing them, so a library that
    // lacks one cannot serve as a reader.
    if (!reader.create || !reader.addRef || !reader.release) {
        ::FreeLibrary(reader.library);
        // Marks the entry as failed for later lookups. The pointers bound above now lead into a
        // freed library, and the null here keeps LoadReader from handing them out.
        reader.library = nullptr;
        return nullptr;
    }
    return &reader;
}

// One instance: the format it is, its reference count and, for a borrowing
// format, the reader's instance it hands its calls to.
struct Instance {
    // The index into Plugin::formats and the vectors beside it, not the position within a
    // configuration. An instance therefore keeps its own format after the test configures others.
    std::size_t format = 0;
    // Starts at zero: creating an instance does not count as a reference, so the creator calls
    // Format_AddRef to hold it.
    long references = 0;
    // Points into Plugin::readers, whose entries are never erased; null for a format that reads
    // with no other library.
    const Reader* reader = nullptr;
    InstanceHandle borrowed = 0;
};

// The state all exports share. The vectors run parallel: slot n of each describes the same format,
// so a configuration must append to all of them together.
struct Plugin {
    // Guards everything below. It is held while a reader's create, addRef and release run, but not
    // during the calls forwarded through Borrowed. As std::mutex is not recursive, those three
    // must not call back into this plug-in on the same thread.
    std::mutex lock;
    // Every format ever described; a configuration adds to the end.
    std::vector<FormatInfo> formats;
    std::vector<std::uint32_t> opensForWriting;
    std::vector<Base::ResultWord> detectionResults;
    std::vector<std::wstring> readerLibraries;
    std::map<std::wstring, Reader> readers;
    // Where the last configuration starts, and how many it has.
    std::size_t first = 0;
    std::size_t count = 0;
    // What Format_QueryCollectionInfo answers; until the first configuration that is 1, with a
    // count of zero.
    Base::ResultWord startResult = 1;
    Common::Helper::FormatCollectionInfo collection;
    // Instances by handle: the format each one is, and its reference count.
    std::map<Common::InstanceHandle, Instance> instances;
    // Begins at 1 because 0 stands for no instance. Handles are not reused, so a stale one is not
    // found instead of reaching a newer instance.
    Common::InstanceHandle next = 1;
};

// Built on the first call, whichever export makes it; C++ guarantees that concurrent first calls
// construct it once.
Plugin& ThePlugin()
{
    static Plugin plugin;
    return plugin;
}

// Turns the test's plain settings into the property record the engine reads. The number is the
// format's position within its configuration, starting again at 0 each time, unlike
// Instance::format.
FormatInfo Describe(const ConfigurableFormatSettings& settings, std::size_t number)
{
    FormatInfo info;
    info.Create();
    info.SetInt(FormatInfo::kNumber, static_cast<std::int32_t>(number));
    info.SetString(FormatInfo::kName, settings.name);
    info.SetInt(FormatInfo::kKind, 0);
    info.SetString(FormatInfo::kDisplayName, settings.shortName);
    info.SetString(FormatInfo::kExtensions, settings.extensions);
    info.SetUInt(FormatInfo::kCapabilities, settings.capabilities);
    info.SetOrder(FormatInfo::kOrder, settings.order ? settings.order : Common::Variant::kDefaultOrder);
    // For this and the four limits that follow, zero means the property is not set at all, rather
    // than set to zero.
    if (settings.maxEntries)
        info.SetUInt(FormatInfo::kMaxEntries, settings.maxEntries);
    if (settings.maxNameLength)
        info.SetUInt(FormatInfo::kMaxNameLength, settings.maxNameLength);
    if (settings.maxArchiveSize)
        info.SetInt64(FormatInfo::kMaxArchiveSize, settings.maxArchiveSize);
    if (settings.maxVolumeSize)
        info.SetInt64(FormatInfo::kMaxVolumeSize, settings.maxVolumeSize);
    if (settings.minVolumeSize)
        info.SetUInt(FormatInfo::kMinVolumeSize, settings.minVolumeSize);
    for (std::uint32_t i = 0; i < settings.presetCount; ++i) {
        FormatPreset preset;
        preset.Create();
        const std::int32_t kind = settings.presets[i].kind;
        // A kind of -1 numbers the preset by its position, any other kind is the number itself:
        // the third preset gets 2 with kind -1, but 7 with kind 7.
        preset.SetInt(FormatPreset::kNumber, kind == -1 ? static_cast<std::int32_t>(i) : kind);
        preset.SetString(FormatPreset::kMethodName, settings.presets[i].method);
        preset.SetInt(FormatPreset::kCoderParam0, settings.presets[i].level);
        preset.SetInt(FormatPreset::kCoderParam2, settings.presets[i].level);
        preset.SetInt(FormatPreset::kBufferMode, settings.presets[i].bufferMode);
        if (settings.presets[i].solidRefused)
            preset.SetInt(FormatPreset::kPerExtension, settings.presets[i].solidRefused);
        info.GetPropertyArray(FormatInfo::kPresets).Append(preset);
    }
    // Without presets a default would refer to nothing, so the property is left out.
    if (settings.presetCount)
        info.SetInt(FormatInfo::kDefaultPreset, settings.defaultPreset);
    // The marker for none is -1 here, since 0 can be a preset's number.
    if (settings.solidPreset != -1)
        info.SetInt(FormatInfo::kSolidPreset, settings.solidPreset);
    // Each set bit of the mask adds one method whose type is the bit's position: a mask of 5 gives
    // types 0 and 2. The unsigned 1u keeps the shift by 31 well defined.
    for (std::int32_t type = 0; type < 32; ++type) {
        if ((settings.cryptTypes & (1u << type)) == 0)
            continue;
        Common::Helper::CryptInfo crypt;
        crypt.Create();
        crypt.SetType(type);
        info.GetPropertyArray(FormatInfo::kCryptMethods).Append(crypt);
    }
    return info;
}

// A new instance of the format; 0 when its reader has none to lend.
Common::InstanceHandle MakeInstance(Plugin& plugin, std::size_t format)
{
    // The caller must hold the plug-in's lock and pass an index into the whole format list. On
    // failure nothing is stored and no handle is used up.
    Instance instance;
    instance.format = format;
    const std::wstring& library = plugin.readerLibraries[format];
    if (!library.empty()) {
        instance.reader = LoadReader(plugin.readers, library);
        // Borrows from the first format the reader offers, index 0. Both the result 1 and a handle
        // other than 0 are required.
        if (!instance.reader || instance.reader->create(&instance.borrowed, 0) != 1 || !instance.borrowed)
            return 0;
        // This is the one reference the instance holds on the reader's side; Format_Release gives
        // it back when the instance goes.
        instance.reader->addRef(instance.borrowed);
    }
    const Common::InstanceHandle handle = plugin.next++;
    plugin.instances[handle] = instance;
    return handle;
}

// The reader's instance a borrowing format's instance hands its call to:
// the export bound, or none.
template <class Function>
std::pair<Function, InstanceHandle> Borrowed(InstanceHandle handle, Function Reader::*function)
{
    // The lock ends with this function, so the reader's export runs without it. No reference is
    // added to the borrowed instance, so the caller must not release its own until the call
    // returns. The function comes back null for an unknown handle, a format without a reader, or
    // an export the reader lacks.
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(handle);
    if (found == plugin.instances.end() || !found->second.reader)
        return {nullptr, 0};
    return {found->second.reader->*function, found->second.borrowed};
}

} // namespace

extern "C" {

__declspec(dllexport) Base::ResultWord __cdecl TestFormat_Configure(const ConfigurableFormatSettings* formats,
                                                                     std::uint32_t count,
                                                                     Base::ResultWord startResult)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    // Earlier formats stay in place for instances that still use them. After a configuration of
    // three formats and then one of two, first is 3 and count is 2, so the engine's index 1 means
    // slot 4.
    plugin.first = plugin.formats.size();
    // A null list leaves no formats on offer, whatever count says.
    plugin.count = formats ? count : 0;
    for (std::uint32_t i = 0; i < plugin.count; ++i) {
        plugin.formats.push_back(Describe(formats[i], i));
        plugin.opensForWriting.push_back(formats[i].opensForWriting);
        plugin.detectionResults.push_back(formats[i].detectionResult);
        // A std::wstring cannot be built from a null pointer, hence the test.
        plugin.readerLibraries.push_back(formats[i].readerLibrary ? formats[i].readerLibrary : L"");
    }
    plugin.startResult = startResult;
    return 1;
}

Base::ResultWord Format_QueryCollectionInfo(Common::RawHandle* record)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    // Rebuilt for each query so the count follows the last configuration. It is a member rather
    // than a local, so it outlives the call that hands out its raw handle.
    plugin.collection = Common::Helper::FormatCollectionInfo();
    plugin.collection.Create();
    plugin.collection.SetCount(static_cast<std::uint32_t>(plugin.count));
    *record = plugin.collection.GetRaw();
    // The record is filled in whatever the result, so a test can pair a failing start with a
    // complete record.
    return plugin.startResult;
}

Base::ResultWord Format_Create(Common::InstanceHandle* instance, std::uint32_t formatIndex)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    // The index counts from the start of the last configuration; formats of earlier ones can no
    // longer be created through it.
    if (!instance || formatIndex >= plugin.count)
        return 0x200;
    *instance = MakeInstance(plugin, plugin.first + formatIndex);
    return *instance ? 1 : 0x200;
}

// Returns the new count, or 0 for a handle that is not known.
Base::ResultWord Format_AddRef(Common::InstanceHandle instance)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    return found == plugin.instances.end() ? 0 : static_cast<Base::ResultWord>(++found->second.references);
}

Base::ResultWord Format_Release(Common::InstanceHandle instance)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (found == plugin.instances.end())
        return 0;
    // After one Format_AddRef this goes from 1 to 0 and the instance ends. Releasing an instance
    // that was never referenced gives -1, which ends it as well and is reported as 0.
    const long count = --found->second.references;
    if (count <= 0) {
        // The reader's instance must be released first, as erasing the entry destroys the borrowed
        // handle and the reader pointer.
        if (found->second.reader)
            found->second.reader->release(found->second.borrowed);
        plugin.instances.erase(found);
    }
    return static_cast<Base::ResultWord>(count < 0 ? 0 : count);
}

// The clone is a fresh instance of the same format with zero references and, for a borrowing
// format, a new reader's instance. An archive opened or a code page set on the original is not
// passed on.
Base::ResultWord Format_Clone(Common::InstanceHandle instance, Common::InstanceHandle* clone)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (!clone || found == plugin.instances.end())
        return 0x200;
    *clone = MakeInstance(plugin, found->second.format);
    return *clone ? 1 : 0x200;
}

Base::ResultWord Format_QueryInfo(Common::InstanceHandle instance, Common::RawHandle* record)
{
    // The record is chosen by the instance's own format, so an instance made before the last
    // configuration still describes itself correctly.
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (!record || found == plugin.instances.end())
        return 0x200;
    *record = plugin.formats[found->second.format].GetRaw();
    return 1;
}

Base::ResultWord Format_OpenArchive(Common::InstanceHandle instance, Common::RawHandle archive,
                                    Common::Format::OpenBlock* block)
{
    // When the reader has this export its answer is final, even a failure; the configured answer
    // below serves the other cases.
    if (const auto [open, borrowed] = Borrowed(instance, &Reader::open); open)
        return open(borrowed, archive, block);
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (found == plugin.instances.end() || found->second.format >= plugin.opensForWriting.size())
        return 256;
    // Neither the archive nor the block is touched: the test's setting alone decides between 1 and
    // 256.
    return plugin.opensForWriting[found->second.format] ? 1 : 256;
}

Base::ResultWord Format_SetCodePage(Common::InstanceHandle instance, std::uint32_t codePage)
{
    // Without a reader's export to call, the code page is accepted and dropped, and the handle is
    // not checked.
    if (const auto [setCodePage, borrowed] = Borrowed(instance, &Reader::setCodePage); setCodePage)
        return setCodePage(borrowed, codePage);
    return 1;
}
Base::ResultWord Format_GetMBForDetect(Common::InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_CheckHeader(Common::InstanceHandle instance, const Common::DeviceCallbackTable* device,
                                    std::uint32_t firstTry, std::uint32_t window)
{
    if (const auto [checkHeader, borrowed] = Borrowed(instance, &Reader::checkHeader); checkHeader)
        return checkHeader(borrowed, device, firstTry, window);
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (found == plugin.instances.end() || found->second.format >= plugin.detectionResults.size())
        return 0x2000E00;
    // The answer the test configured for this format; the device is not read.
    return plugin.detectionResults[found->second.format];
}

// The reading side: a format without a reader handles none of it, as if the
// exports were missing.
Base::ResultWord Format_CloseArchive(Common::InstanceHandle instance)
{
    // The result 256 covers an unknown handle, a format without a reader and a reader without this
    // export alike. The forwarding functions below follow the same pattern.
    const auto [close, borrowed] = Borrowed(instance, &Reader::close);
    return close ? close(borrowed) : 256;
}

Base::ResultWord Format_Native_ReStoreArchive(Common::InstanceHandle instance)
{
    const auto [restore, borrowed] = Borrowed(instance, &Reader::restore);
    return restore ? restore(borrowed) : 256;
}

Base::ResultWord Format_Native_SeekRealDataOffset(Common::InstanceHandle instance, std::uint32_t entry)
{
    const auto [seek, borrowed] = Borrowed(instance, &Reader::seek);
    return seek ? seek(borrowed, entry) : 256;
}

Base::ResultWord Format_Native_ReadHeader(Common::InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    const auto [readHeader, borrowed] = Borrowed(instance, &Reader::readHeader);
    return readHeader ? readHeader(borrowed, step, entry) : 256;
}

Base::ResultWord Format_Native_WriteHeader(Common::InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    const auto [writeHeader, borrowed] = Borrowed(instance, &Reader::writeHeader);
    return writeHeader ? writeHeader(borrowed, step, entry) : 256;
}

Base::ResultWord Format_Native_GetAvailReadSpaceInfo(Common::InstanceHandle instance, std::uint64_t amount,
                                                     Common::Format::ReadSpaceAnswer* answer)
{
    // With 256 the answer block is left as the caller passed it, so its fields mean nothing then.
    const auto [readSpace, borrowed] = Borrowed(instance, &Reader::readSpace);
    return readSpace ? readSpace(borrowed, amount, answer) : 256;
}

Base::ResultWord Format_Native_GetAvailWriteSpaceInfo(Common::InstanceHandle instance,
                                                      Common::Format::WriteSpaceAnswer* answer)
{
    const auto [writeSpace, borrowed] = Borrowed(instance, &Reader::writeSpace);
    return writeSpace ? writeSpace(borrowed, answer) : 256;
}

Base::ResultWord Format_Native_RequestOpenDisk(Common::InstanceHandle instance, std::uint32_t volume)
{
    const auto [openDisk, borrowed] = Borrowed(instance, &Reader::openDisk);
    return openDisk ? openDisk(borrowed, volume) : 256;
}

Base::ResultWord Format_Native_RequestNewDisk(Common::InstanceHandle instance, std::uint32_t volume)
{
    const auto [newDisk, borrowed] = Borrowed(instance, &Reader::newDisk);
    return newDisk ? newDisk(borrowed, volume) : 256;
}

} // extern "C"
