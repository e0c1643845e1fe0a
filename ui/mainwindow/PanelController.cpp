#include "ui/mainwindow/PanelController.h"

#include "app/MediatorUtilities.h"
#include "ui/controllers/GuiManager.h"

namespace {

// Forwards to the main-window controller; without one every call answers
// "no archive open" and changes nothing.
class ManagerForwarder final : public PanelController {
public:
    bool IsArchiveOpen() override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller && controller->IsArchiveOpen();
    }
    bool CanModifyArchive(std::uint32_t capability) override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller && controller->CanModifyArchive(capability);
    }
    bool AreThumbnailsAllowed() override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller && controller->AreThumbnailsAllowed();
    }
    Base::ResultWord RunEntries(int, int) override
    {
        // Running entries and dragging them out are the controller's
        // extraction operations; until they exist here the panels' requests
        // end with "not available".
        return kNotAvailable;
    }
    Base::ResultWord ExtractForDragOut(const PanelDragOut&) override { return kNotAvailable; }
    Base::ResultWord HandleDroppedFiles(const std::vector<std::wstring>& paths, int source) override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->HandleDroppedFiles(paths, source) : kNoController;
    }
    Base::ResultWord DeleteArchiveFile() override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->DeleteArchiveFile() : kNoController;
    }
    Base::ResultWord DeleteSelectedEntries(const std::vector<int>& rows) override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->DeleteSelectedEntries(rows) : kNoController;
    }
    Base::ResultWord RenameEntry(int row, const std::wstring& name) override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->RenameEntry(row, name) : kNoController;
    }
    Base::ResultWord ShowEntryProperties(int row) override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->ShowEntryProperties(row) : kNoController;
    }
    Base::ResultWord ShowArchiveProperties() override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->ShowArchiveProperties() : kNoController;
    }
    void OpenResource(UINT stringId) override
    {
        int taken = 0;
        OpenHelpResource(stringId, taken);
    }

private:
    static constexpr Base::ResultWord kNoController = 0x1000000;
    static constexpr Base::ResultWord kNotAvailable = 0x80004001;
};

ManagerForwarder g_forwarder;
PanelController* g_testController = nullptr;

} // namespace

PanelController& ThePanelController()
{
    return g_testController ? *g_testController : static_cast<PanelController&>(g_forwarder);
}

void SetPanelControllerForTesting(PanelController* controller)
{
    g_testController = controller;
}
