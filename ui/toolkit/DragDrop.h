#pragma once

// OLE drag and drop for the lists and the folder tree: a drop target that
// collects the dropped file names and hands the drag to hooks, a drop source
// with a data object of its own, and that data object, which also keeps the
// private formats the shell's drag-image object stores on it.
//
// A control embeds one DropTarget and one DropSource as base parts and adds
// one reference to each, so that OLE's releases never delete them; it tells
// its parent about drops by the messages below.

#include "compat/afx/Afx.h"

#include <shlobj.h>

#include <string>
#include <vector>

// Sent to the parent with the dragging control's DataSource (lParam) just
// before a drag out drops: the parent fills in the real files.
constexpr UINT WM_DRAG_DROPPING = WM_APP + 3;
// Posted to the parent after files were dropped on a control; wParam names
// the control: 0 explorer list, 1 folder tree, 2 main list.
constexpr UINT WM_FILES_DROPPED = WM_APP + 4;

// The data object that is dragged.
class DataSource : public COleDataSource {
public:
    DataSource();

    // Empties the data source and caches a CF_HDROP block of the names as its
    // only format.
    void CacheFileDrop(const std::vector<std::wstring>& names);

    // The data object OLE sees: the framework's own, except that SetData of a
    // format the framework does not accept is cached and answered S_OK.
    class XDataObj : public IDataObject {
    public:
        explicit XDataObj(DataSource* owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE GetData(FORMATETC* formatEtc, STGMEDIUM* medium) override;
        HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* formatEtc, STGMEDIUM* medium) override;
        HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* formatEtc) override;
        HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
        HRESULT STDMETHODCALLTYPE SetData(FORMATETC* formatEtc, STGMEDIUM* medium, BOOL release) override;
        HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
        HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* f, DWORD flags, IAdviseSink* sink, DWORD* cookie) override;
        HRESULT STDMETHODCALLTYPE DUnadvise(DWORD cookie) override;
        HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override;

    private:
        IDataObject* Framework() const { return m_owner->GetFrameworkDataObject(); }
        DataSource* m_owner;
    };

private:
    XDataObj m_xDataObj {this};
};

// The CF_HDROP block of a list of names: a DROPFILES header, each name in
// UTF-16 with its zero, and a final zero.
HGLOBAL MakeFileDropBlock(const std::vector<std::wstring>& names);

// Every name of a file drop, each read at its full length.
std::vector<std::wstring> ReadFileDropNames(HDROP drop);

class DropTarget : public IDropTarget {
public:
    DropTarget();
    virtual ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // The control's window; without one the drag images are not shown.
    virtual HWND GetDropWindow();
    // The hooks: each sets *result, which the interface method answers.
    virtual void OnDragEnter(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result);
    virtual void OnDragOver(DWORD keyState, int x, int y, DWORD* effect, HRESULT* result);
    virtual void OnDragLeave(HRESULT* result);
    virtual void OnDrop(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result);

    // Full paths of the last entered or dropped file drop.
    const std::vector<std::wstring>& DroppedNames() const { return m_droppedNames; }
    BOOL HasDropImages() const { return m_dropHelper != nullptr; }

protected:
    void CollectDroppedNames(IDataObject* data);

    std::vector<std::wstring> m_droppedNames;
    IDropTargetHelper* m_dropHelper = nullptr;
    ULONG m_references = 0;
};

class DropSource : public IDropSource {
public:
    DropSource();
    virtual ~DropSource();
    DropSource(const DropSource&) = delete;
    DropSource& operator=(const DropSource&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

    // Runs a drag of what FillData puts into the data source; the final drop
    // effect, 0 when nothing was dropped.
    DWORD DoDragDrop();

    virtual BOOL InitDragImage(IDragSourceHelper* helper, DataSource* data);
    virtual BOOL FillData(DataSource* data);
    virtual void OnDropping(DataSource* data);

    DataSource& Data() { return m_dataSource; }

    // TRUE while a drag started by any drop source of the program runs: the
    // program's own drop targets refuse drops meanwhile.
    static BOOL IsDragInProgress();

protected:
    ULONG m_references = 0;
    DataSource m_dataSource;
    DWORD m_lastEffect = DROPEFFECT_NONE;
    DWORD m_allowedEffects = DROPEFFECT_NONE;
    BOOL m_dropAllowed = TRUE;
};
