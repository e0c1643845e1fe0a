// The configurable test format plug-in: only the nine exports the engine
// requires, over the formats the test described last.

#define MEKTO_FORMAT_PLUGIN
#include "plugin/ConfigurableFormat.h"

#include "common/FormatInfo.h"
#include "common/FormatModule.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

using Common::Helper::FormatInfo;
using Common::Helper::FormatPreset;

struct Plugin {
    std::mutex lock;
    // Every format ever described; a configuration adds to the end.
    std::vector<FormatInfo> formats;
    std::vector<std::uint32_t> opensForWriting;
    std::vector<Base::ResultWord> detectionResults;
    // Where the last configuration starts, and how many it has.
    std::size_t first = 0;
    std::size_t count = 0;
    Base::ResultWord startResult = 1;
    Common::Helper::FormatCollectionInfo collection;
    // Instances by handle: the format each one is, and its reference count.
    std::map<Common::InstanceHandle, std::pair<std::size_t, long>> instances;
    Common::InstanceHandle next = 1;
};

Plugin& ThePlugin()
{
    static Plugin plugin;
    return plugin;
}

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
        preset.SetInt(FormatPreset::kNumber, kind == -1 ? static_cast<std::int32_t>(i) : kind);
        preset.SetString(FormatPreset::kMethodName, settings.presets[i].method);
        preset.SetInt(FormatPreset::kCoderParam0, settings.presets[i].level);
        preset.SetInt(FormatPreset::kCoderParam2, settings.presets[i].level);
        preset.SetInt(FormatPreset::kBufferMode, settings.presets[i].bufferMode);
        if (settings.presets[i].solidRefused)
            preset.SetInt(FormatPreset::kPerExtension, settings.presets[i].solidRefused);
        info.GetPropertyArray(FormatInfo::kPresets).Append(preset);
    }
    if (settings.presetCount)
        info.SetInt(FormatInfo::kDefaultPreset, settings.defaultPreset);
    if (settings.solidPreset != -1)
        info.SetInt(FormatInfo::kSolidPreset, settings.solidPreset);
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

Common::InstanceHandle MakeInstance(Plugin& plugin, std::size_t format)
{
    const Common::InstanceHandle handle = plugin.next++;
    plugin.instances[handle] = {format, 0};
    return handle;
}

} // namespace

extern "C" {

__declspec(dllexport) Base::ResultWord __cdecl TestFormat_Configure(const ConfigurableFormatSettings* formats,
                                                                     std::uint32_t count,
                                                                     Base::ResultWord startResult)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    plugin.first = plugin.formats.size();
    plugin.count = formats ? count : 0;
    for (std::uint32_t i = 0; i < plugin.count; ++i) {
        plugin.formats.push_back(Describe(formats[i], i));
        plugin.opensForWriting.push_back(formats[i].opensForWriting);
        plugin.detectionResults.push_back(formats[i].detectionResult);
    }
    plugin.startResult = startResult;
    return 1;
}

Base::ResultWord Format_QueryCollectionInfo(Common::RawHandle* record)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    plugin.collection = Common::Helper::FormatCollectionInfo();
    plugin.collection.Create();
    plugin.collection.SetCount(static_cast<std::uint32_t>(plugin.count));
    *record = plugin.collection.GetRaw();
    return plugin.startResult;
}

Base::ResultWord Format_Create(Common::InstanceHandle* instance, std::uint32_t formatIndex)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    if (!instance || formatIndex >= plugin.count)
        return 0x200;
    *instance = MakeInstance(plugin, plugin.first + formatIndex);
    return 1;
}

Base::ResultWord Format_AddRef(Common::InstanceHandle instance)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    return found == plugin.instances.end() ? 0 : static_cast<Base::ResultWord>(++found->second.second);
}

Base::ResultWord Format_Release(Common::InstanceHandle instance)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (found == plugin.instances.end())
        return 0;
    const long count = --found->second.second;
    if (count <= 0)
        plugin.instances.erase(found);
    return static_cast<Base::ResultWord>(count < 0 ? 0 : count);
}

Base::ResultWord Format_Clone(Common::InstanceHandle instance, Common::InstanceHandle* clone)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (!clone || found == plugin.instances.end())
        return 0x200;
    *clone = MakeInstance(plugin, found->second.first);
    return 1;
}

Base::ResultWord Format_QueryInfo(Common::InstanceHandle instance, Common::RawHandle* record)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (!record || found == plugin.instances.end())
        return 0x200;
    *record = plugin.formats[found->second.first].GetRaw();
    return 1;
}

Base::ResultWord Format_OpenArchive(Common::InstanceHandle instance, Common::RawHandle, Common::Format::OpenBlock*)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (found == plugin.instances.end() || found->second.first >= plugin.opensForWriting.size())
        return 256;
    return plugin.opensForWriting[found->second.first] ? 1 : 256;
}

Base::ResultWord Format_SetCodePage(Common::InstanceHandle, std::uint32_t) { return 1; }
Base::ResultWord Format_GetMBForDetect(Common::InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_CheckHeader(Common::InstanceHandle instance, const Common::DeviceCallbackTable*,
                                    std::uint32_t, std::uint32_t)
{
    Plugin& plugin = ThePlugin();
    std::lock_guard<std::mutex> guard(plugin.lock);
    const auto found = plugin.instances.find(instance);
    if (found == plugin.instances.end() || found->second.first >= plugin.detectionResults.size())
        return 0x2000E00;
    return plugin.detectionResults[found->second.first];
}

} // extern "C"
