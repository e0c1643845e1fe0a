#pragma once
// A drop target that takes file drops as File Explorer would, for tests that
// run a drag out of the program's controls: register it on a window under the
// cursor and the drag ends on it.

#include "ui/toolkit/DragDrop.h"

#include <string>
#include <vector>

class ExplorerStandIn : public DropTarget {
public:
    std::vector<std::wstring> dropped;
    void OnDragEnter(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result) override
    {
        *effect = DROPEFFECT_COPY;
        *result = S_OK;
    }
    void OnDragOver(DWORD, int, int, DWORD* effect, HRESULT* result) override
    {
        *effect = DROPEFFECT_COPY;
        *result = S_OK;
    }
    void OnDrop(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result) override
    {
        dropped = DroppedNames();
        *effect = DROPEFFECT_COPY;
        *result = S_OK;
    }
};
