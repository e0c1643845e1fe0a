#pragma once
// The shell-command mode's archive device; it asks for a missing volume as
// the main window's does.

#include "ui/controllers/GuiArchiveDevice.h"

class ContextArchiveDevice : public ArchiveDevice {
public:
    ContextArchiveDevice() = default;
    ~ContextArchiveDevice() override;

    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
};
