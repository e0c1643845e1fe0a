#include "ui/controllers/GuiArchiveDevice.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/ModeManager.h"

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// The base's open, whichever device asks.
ResultWord OpenPlain(ArchiveDevice& device, std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return device.ArchiveDevice::Open(item, mode, handle);
}

// The job that reads through the device: the archive manager's work space
// being filled, else the open one.
srnd::WorkSpace* RunningWorkSpace()
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    if (!archives)
        return nullptr;
    srnd::WorkSpace* space = archives->GetPendingWorkSpace();
    return space ? space : archives->GetCurrentWorkSpace();
}

} // namespace

ResultWord OpenAskingForMissingVolume(ArchiveDevice& device, std::uint32_t item, std::uint32_t mode,
                                      std::uint32_t* handle)
{
    std::uint32_t opened = 0;
    ResultWord result = OpenPlain(device, item, mode, &opened);
    if (Base::IsSuccess(result)) {
        Common::DeviceItemInfo info;
        info.mask = Common::DeviceInfoName;
        if (Base::IsSuccess(device.GetItemInfo(opened, &info)) && (info.attributes & 0x1u)) {
            device.Close(opened);
            return Result::NoOpenFile;
        }
        if (handle)
            *handle = opened;
        return result;
    }
    // While the format is still being recognised every format tries its own
    // volume names: a name that is not there is no volume to ask for.
    if (device.GetFirstOpen() != 0)
        return result;

    MissingVolumePrompt prompt;
    const wchar_t* path = device.GetItemPathString(item);
    prompt.shownPath = path ? path : L"";
    prompt.openPath = prompt.shownPath;
    Mediator* mediator = Mediator::GetInstance();
    HWND window = mediator ? mediator->GetMessageWindow() : nullptr;
    if (window)
        ::SendMessageW(window, WorkerMessage::MissingVolume, reinterpret_cast<WPARAM>(&prompt), 0);
    else
        prompt.cancelled = 1;
    if (prompt.cancelled) {
        if (srnd::WorkSpace* space = RunningWorkSpace())
            space->SetStopCode(static_cast<std::int32_t>(Result::FileNotFound));
        return Result::FileNotFound;
    }
    device.SetVolumePath(item, prompt.openPath);
    result = OpenPlain(device, item, mode, &opened);
    if (Base::IsSuccess(result) && handle)
        *handle = opened;
    return result;
}

GUIArchiveDevice::~GUIArchiveDevice() = default;

ResultWord GUIArchiveDevice::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return OpenAskingForMissingVolume(*this, item, mode, handle);
}
