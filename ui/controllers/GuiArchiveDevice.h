#pragma once
// The archive devices of the two modes: when a volume of a split archive
// cannot be opened they ask the user where it is (through the mediator's
// window) and try the file chosen; a cancel stops the job with 0x1000200.

#include "commands/ArchiveDevice.h"

// The item open both devices share: folders are refused with 0x1000000, a
// missing volume is asked for once the format is known.
Base::ResultWord OpenAskingForMissingVolume(ArchiveDevice& device, std::uint32_t item, std::uint32_t mode,
                                            std::uint32_t* handle);

class GUIArchiveDevice : public ArchiveDevice {
public:
    GUIArchiveDevice() = default;
    ~GUIArchiveDevice() override;

    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
};
