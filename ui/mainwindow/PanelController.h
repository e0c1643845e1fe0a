#pragma once
// What the main window's panels hand over to the main-window controller: the
// rows to open, delete or rename, the entries dragged out, the files dropped
// in. The panels reach the controller only through this face, so that a test
// program can stand a recording one in its place.

#include "platform/ResultWords.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class BaseNameSpace;
class DataSource;

// Rows of the list (source kind 1) or a folder of the tree (source kind 2)
// dragged out and dropped outside the program.
struct PanelDragOut {
    static constexpr int kFromList = 1;
    static constexpr int kFromTree = 2;

    std::vector<int> rows;
    BaseNameSpace* node = nullptr;
    int sourceKind = 0;
    DataSource* dataSource = nullptr;
    BOOL wholeArchive = FALSE;
};

class PanelController {
public:
    // Run modes of RunEntries.
    static constexpr int kRunRegistered = 1;
    static constexpr int kRunChosenProgram = 2;
    static constexpr int kRunRegisteredOrDefault = 3;
    // Capability bits of CanModifyArchive.
    static constexpr std::uint32_t kCanDelete = 32;
    static constexpr std::uint32_t kCanRename = 64;

    virtual ~PanelController() = default;

    virtual bool IsArchiveOpen() = 0;
    virtual bool CanModifyArchive(std::uint32_t capability) = 0;
    virtual bool AreThumbnailsAllowed() = 0;
    virtual Base::ResultWord RunEntries(int row, int mode) = 0;
    virtual Base::ResultWord ExtractForDragOut(const PanelDragOut& request) = 0;
    virtual Base::ResultWord HandleDroppedFiles(const std::vector<std::wstring>& paths, int source) = 0;
    virtual Base::ResultWord DeleteArchiveFile() = 0;
    virtual Base::ResultWord DeleteSelectedEntries(const std::vector<int>& rows) = 0;
    virtual Base::ResultWord RenameEntry(int row, const std::wstring& name) = 0;
    virtual Base::ResultWord ShowEntryProperties(int row) = 0;
    virtual Base::ResultWord ShowArchiveProperties() = 0;
    // Opens what the string names (a web page, a help topic).
    virtual void OpenResource(UINT stringId) = 0;
};

// The panels' controller: the one a test set, else the forwarder to the
// main-window controller of the process.
PanelController& ThePanelController();
// Null restores the forwarder.
void SetPanelControllerForTesting(PanelController* controller);
