/*
 * Gives the panels one way to reach the main-window controller. ThePanelController returns the
 * controller set for testing or else a process-wide forwarder, which holds no state and looks the
 * controller up again in each call. When the lookup gives null, questions are answered with false
 * and operations with kNoController. OpenResource needs no controller and goes straight to
 * OpenHelpResource.
 */
#include "ui/mainwindow/PanelController.h"

#include "app/MediatorUtilities.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ExtractRequests.h"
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
    Base::ResultWord RunEntries(int row, int runMode) override
    {
        GUI::Manager* controller = GUI::GetController();
        return controller ? controller->RunEntries(row, runMode) : kNoController;
    }
    Base::ResultWord ExtractForDragOut(const PanelDragOut& drag) override
    {
        GUI::Manager* controller = GUI::GetController();
        if (!controller)
            return kNoController;
        // The panel's request is translated here into the controller's own type, so the panels
        // need not know ExtractRequests.h.
        DragOutRequest request;
        request.rows = drag.rows;
        // Null when drag.node is null, as for rows of the list, or when the node is not an
        // ArchiveNameSpace.
        request.node = dynamic_cast<ArchiveNameSpace*>(drag.node);
        // Whatever is not kFromTree counts as the main list, the default source kind 0 included.
        request.sourceKind =
            drag.sourceKind == PanelDragOut::kFromTree ? DragOutRequest::kFolderTree : DragOutRequest::kMainList;
        request.dataSource = drag.dataSource;
        request.wholeArchive = drag.wholeArchive ? 1u : 0u;
        return controller->ExtractForDragOut(request);
    }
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
    // Differs from the 1 and 512 that the panel returns by itself, so a caller can tell that no
    // controller was there.
    static constexpr Base::ResultWord kNoController = 0x1000000;
};

ManagerForwarder g_forwarder;
// Not owned: whoever sets it must keep it alive until another one or null is set.
PanelController* g_testController = nullptr;

} // namespace

// A reference kept across SetPanelControllerForTesting still leads to the former controller, so
// fetch it anew for each operation.
PanelController& ThePanelController()
{
    return g_testController ? *g_testController : static_cast<PanelController&>(g_forwarder);
}

void SetPanelControllerForTesting(PanelController* controller)
{
    g_testController = controller;
}
