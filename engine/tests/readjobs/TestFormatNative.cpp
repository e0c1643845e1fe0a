// The native-road exports the native test format plug-ins (SolidTest,
// SolidPack) answer the same way: one volume, no restore, every byte asked for
// readable.

#include "readjobs/TestFormatPlugin.h"

extern "C" {

Base::ResultWord Format_Native_ReStoreArchive(Common::InstanceHandle) { return 256; }
Base::ResultWord Format_Native_SeekRealDataOffset(Common::InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_Native_GetAvailReadSpaceInfo(Common::InstanceHandle, std::uint64_t amount,
                                                     Common::Format::ReadSpaceAnswer* answer)
{
    answer->readableBytes = amount;
    answer->reserved = 0;
    return 1;
}

Base::ResultWord Format_Native_RequestOpenDisk(Common::InstanceHandle, std::uint32_t) { return 1; }

}  // extern "C"
