// The exports every test format plug-in answers the same way: the collection
// and format records, the instances, the signature check and the close. Each
// plug-in's own state comes from its ThePlugin().

#include "readjobs/TestFormatPlugin.h"

using namespace TestFormats;

extern "C" {

Base::ResultWord Format_QueryCollectionInfo(Common::RawHandle* record)
{
    *record = ThePlugin().collection.GetRaw();
    return 1;
}

// Make() starts the handle's count at 0, so the first Format_AddRef answers 1.
Base::ResultWord Format_Create(Common::InstanceHandle* instance, std::uint32_t formatIndex)
{
    if (formatIndex != 0)
        return 0x200;
    *instance = ThePlugin().instances.Make();
    return 1;
}

Base::ResultWord Format_AddRef(Common::InstanceHandle instance) { return ThePlugin().instances.AddRef(instance); }
Base::ResultWord Format_Release(Common::InstanceHandle instance) { return ThePlugin().instances.Release(instance); }

// A clone is only a fresh handle with its own count; the archive record and entries lie in
// ThePlugin() and are shared by all instances.
Base::ResultWord Format_Clone(Common::InstanceHandle, Common::InstanceHandle* clone)
{
    *clone = ThePlugin().instances.Make();
    return 1;
}

Base::ResultWord Format_QueryInfo(Common::InstanceHandle, Common::RawHandle* record)
{
    *record = ThePlugin().info.GetRaw();
    return 1;
}

Base::ResultWord Format_SetCodePage(Common::InstanceHandle, std::uint32_t) { return 1; }
Base::ResultWord Format_GetMBForDetect(Common::InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_CheckHeader(Common::InstanceHandle, const Common::DeviceCallbackTable* device, std::uint32_t,
                                    std::uint32_t)
{
    if (!device || !device->open)
        return 0x200;
    std::uint32_t handle = 0;
    // Success is the low bit of the word, the same test DeviceReader applies to its seeks and
    // reads.
    if (!(device->open(device->user, 0, 1, &handle) & 1))
        return 0x2000E00;
    DeviceReader reader(*device, handle);
    const bool found = ReadMagic(reader, ThePlugin().magic);
    // Closed before the answer is chosen, so a probe that finds no match leaves no item open
    // either. An archive shorter than 8 bytes fails the read and counts as no match.
    device->close(device->user, handle);
    return found ? 1 : 0x2000E00;
}

Base::ResultWord Format_CloseArchive(Common::InstanceHandle)
{
    // Only the archive record is reset; the entries read from the header stay in the state.
    ThePlugin().archive.Reset();
    return 1;
}

}  // extern "C"
