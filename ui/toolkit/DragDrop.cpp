/*
 * Moves files in and out of windows through OLE drag and drop. Coming in, a target's interface
 * method calls an overridable hook that sets the effect and the answer, then passes that effect to
 * the shell's drag-image helper; entering and dropping read the file names before the hook runs.
 * Going out, the source fills its data object and enters OLE's drag loop, which calls back on the
 * same source for feedback and for whether to go on. The data object forwards to the framework's
 * one and caches the formats that one refuses. A program-wide flag is set while the loop runs.
 */
#include "ui/toolkit/DragDrop.h"

#include <shellapi.h>

#include <cstring>

namespace {

// Set while a drag of this program runs.
BOOL g_dragInProgress = FALSE;

} // namespace

// ------------------------------------------------------------------ DataSource

DataSource::DataSource()
{
    SetDataObjectInterface(&m_xDataObj);
}

// The caller owns the returned block; null means the allocation failed. An empty list still yields
// a valid header and the final zero.
HGLOBAL MakeFileDropBlock(const std::vector<std::wstring>& names)
{
    // Sizes count bytes: for the single name C:\a this gives 20 for the header, 2 for the final
    // zero and 10 for four characters and their zero, 32 in all.
    SIZE_T size = sizeof(DROPFILES) + sizeof(wchar_t);
    for (const std::wstring& name : names)
        size += (name.size() + 1) * sizeof(wchar_t);
    // The zero fill supplies every terminator, since the loop below copies only the characters.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
    if (!block)
        return nullptr;
    auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
    // An offset in bytes from the start of the block, not a pointer, so it holds wherever the
    // block is locked.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES));
    for (const std::wstring& name : names) {
        std::memcpy(text, name.c_str(), name.size() * sizeof(wchar_t));
        text += name.size() + 1;
    }
    ::GlobalUnlock(block);
    return block;
}

void DataSource::CacheFileDrop(const std::vector<std::wstring>& names)
{
    // Drops what an earlier drag left, including private formats stored through SetData. If the
    // block cannot be made, the source stays empty.
    Empty();
    if (HGLOBAL block = MakeFileDropBlock(names))
        CacheGlobalData(CF_HDROP, block);
}

HRESULT DataSource::XDataObj::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DataSource::XDataObj::AddRef()
{
    // The wrapper is a member of its DataSource, so it keeps no count of its own and lends out the
    // framework object's.
    return Framework()->AddRef();
}

ULONG DataSource::XDataObj::Release()
{
    return Framework()->Release();
}

HRESULT DataSource::XDataObj::GetData(FORMATETC* formatEtc, STGMEDIUM* medium)
{
    return Framework()->GetData(formatEtc, medium);
}

HRESULT DataSource::XDataObj::GetDataHere(FORMATETC* formatEtc, STGMEDIUM* medium)
{
    return Framework()->GetDataHere(formatEtc, medium);
}

HRESULT DataSource::XDataObj::QueryGetData(FORMATETC* formatEtc)
{
    return Framework()->QueryGetData(formatEtc);
}

HRESULT DataSource::XDataObj::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out)
{
    return Framework()->GetCanonicalFormatEtc(in, out);
}

HRESULT DataSource::XDataObj::SetData(FORMATETC* formatEtc, STGMEDIUM* medium, BOOL release)
{
    const HRESULT result = Framework()->SetData(formatEtc, medium, release);
    // Only a refused format goes on to the cache; success and other errors go back unchanged.
    if (result != DV_E_FORMATETC)
        return result;
    // The shell's drag-image object keeps its private formats on the data it
    // is dragging: store whatever the framework would not take.
    if (release) {
        // With release set, the medium now belongs to this object, so it can be cached without a
        // copy.
        m_owner->CacheData(formatEtc->cfFormat, medium, formatEtc);
        return S_OK;
    }
    // Otherwise the caller keeps and later frees its medium, so the cache needs a duplicate.
    STGMEDIUM copy {};
    if (!AfxCopyStgMedium(formatEtc->cfFormat, &copy, medium))
        return DV_E_TYMED;
    m_owner->CacheData(formatEtc->cfFormat, &copy, formatEtc);
    return S_OK;
}

HRESULT DataSource::XDataObj::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator)
{
    return Framework()->EnumFormatEtc(direction, enumerator);
}

HRESULT DataSource::XDataObj::DAdvise(FORMATETC* f, DWORD flags, IAdviseSink* sink, DWORD* cookie)
{
    return Framework()->DAdvise(f, flags, sink, cookie);
}

HRESULT DataSource::XDataObj::DUnadvise(DWORD cookie)
{
    return Framework()->DUnadvise(cookie);
}

HRESULT DataSource::XDataObj::EnumDAdvise(IEnumSTATDATA** enumerator)
{
    return Framework()->EnumDAdvise(enumerator);
}

// ------------------------------------------------------------------ DropTarget

std::vector<std::wstring> ReadFileDropNames(HDROP drop)
{
    std::vector<std::wstring> names;
    // A drop of no names holds only the final zero; Wine's count reads on
    // past it.
    if (const auto* header = static_cast<const DROPFILES*>(::GlobalLock(drop))) {
        const BYTE* list = reinterpret_cast<const BYTE*>(header) + header->pFiles;
        const bool empty = header->fWide ? *reinterpret_cast<const wchar_t*>(list) == L'\0' : *list == 0;
        ::GlobalUnlock(drop);
        if (empty)
            return names;
    }
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Windows passes names longer than MAX_PATH in a drop: ask for the
        // length first so that none is cut to a text naming something else.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        // The length leaves out the terminator: a name of 5 characters gets a buffer of 6, and the
        // resize to the 5 read cuts the zero off again.
        std::wstring name(length + 1, L'\0');
        const UINT read = ::DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(read);
        names.push_back(name);
    }
    return names;
}

DropTarget::DropTarget()
{
    // The helper only draws the drag image; if it cannot be created, the hooks still run and drops
    // still work.
    if (FAILED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
            reinterpret_cast<void**>(&m_dropHelper))))
        m_dropHelper = nullptr;
}

DropTarget::~DropTarget()
{
    if (m_dropHelper)
        m_dropHelper->Release();
}

HRESULT DropTarget::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropTarget::AddRef()
{
    return ++m_references;
}

ULONG DropTarget::Release()
{
    // Kept in a local because the object may be gone when the count is returned.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Clearing first means that a drag without files, or a failed read, leaves an empty list rather
// than the names of the previous drag.
void DropTarget::CollectDroppedNames(IDataObject* data)
{
    m_droppedNames.clear();
    if (!data)
        return;
    FORMATETC format {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium {};
    if (FAILED(data->GetData(&format, &medium)))
        return;
    // The names are copied out before the medium, and the block in it, is released.
    m_droppedNames = ReadFileDropNames(static_cast<HDROP>(medium.hGlobal));
    ::ReleaseStgMedium(&medium);
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    *effect = DROPEFFECT_NONE;
    CollectDroppedNames(data);
    // The answer when an override leaves the result untouched.
    HRESULT result = E_FAIL;
    OnDragEnter(data, keyState, point.x, point.y, effect, &result);
    // Runs after the hook because the image has to reflect the effect the hook chose.
    if (m_dropHelper && GetDropWindow()) {
        POINT at {point.x, point.y};
        m_dropHelper->DragEnter(GetDropWindow(), data, &at, *effect);
    }
    return result;
}

// OLE passes no data object here, so the hook works with the names collected on entering.
HRESULT DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    *effect = DROPEFFECT_NONE;
    HRESULT result = E_FAIL;
    OnDragOver(keyState, point.x, point.y, effect, &result);
    if (m_dropHelper && GetDropWindow()) {
        POINT at {point.x, point.y};
        m_dropHelper->DragOver(&at, *effect);
    }
    return result;
}

HRESULT DropTarget::DragLeave()
{
    HRESULT result = E_FAIL;
    OnDragLeave(&result);
    if (m_dropHelper && GetDropWindow())
        m_dropHelper->DragLeave();
    return result;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    *effect = DROPEFFECT_NONE;
    // Read again, because a source may replace its data just before the drop, as OnDropping below
    // allows.
    CollectDroppedNames(data);
    HRESULT result = E_FAIL;
    OnDrop(data, keyState, point.x, point.y, effect, &result);
    if (m_dropHelper && GetDropWindow()) {
        POINT at {point.x, point.y};
        m_dropHelper->Drop(data, &at, *effect);
    }
    return result;
}

HWND DropTarget::GetDropWindow()
{
    return nullptr;
}

void DropTarget::OnDragEnter(IDataObject*, DWORD, int, int, DWORD*, HRESULT* result)
{
    *result = E_NOTIMPL;
}

void DropTarget::OnDragOver(DWORD, int, int, DWORD*, HRESULT* result)
{
    *result = E_NOTIMPL;
}

void DropTarget::OnDragLeave(HRESULT* result)
{
    *result = E_NOTIMPL;
}

void DropTarget::OnDrop(IDataObject*, DWORD, int, int, DWORD*, HRESULT* result)
{
    *result = E_NOTIMPL;
}

// ------------------------------------------------------------------ DropSource

DropSource::DropSource()
{
    g_dragInProgress = FALSE;
}

DropSource::~DropSource() = default;

BOOL DropSource::IsDragInProgress()
{
    return g_dragInProgress;
}

HRESULT DropSource::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
        *object = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropSource::AddRef()
{
    return ++m_references;
}

ULONG DropSource::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Escape is tested first, so it cancels even while a button is held.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (keyState & (MK_LBUTTON | MK_RBUTTON))
        return S_OK;
    // Both buttons are up. The target's last effect must share a bit with the allowed ones: copy
    // and move make 3, so none (0) or link (4) cancels.
    if (!(m_lastEffect & m_allowedEffects))
        return DRAGDROP_S_CANCEL;
    OnDropping(&m_dataSource);
    // Read after the hook, so an override that clears the flag there still turns the drop into a
    // cancel.
    return m_dropAllowed ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}

HRESULT DropSource::GiveFeedback(DWORD effect)
{
    // Remembers the target's latest answer for the decision made when the button is released.
    m_lastEffect = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// Blocks until the drag ends. The calling thread must have OLE initialized.
DWORD DropSource::DoDragDrop()
{
    if (!FillData(&m_dataSource))
        return 0;
    g_dragInProgress = TRUE;
    m_allowedEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Starts as acceptable, so a release before the first feedback call is not taken for a
    // refusal.
    m_lastEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    IDragSourceHelper* helper = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_ALL, IID_IDragSourceHelper,
            reinterpret_cast<void**>(&helper))))
        helper = nullptr;
    // Must come before the loop, since the helper stores the image on the data object. The result
    // is ignored: without an image the drag still runs.
    if (helper)
        InitDragImage(helper, &m_dataSource);
    DWORD effect = DROPEFFECT_NONE;
    if (FAILED(::DoDragDrop(m_dataSource.GetDataObject(), this, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect)))
        effect = DROPEFFECT_NONE;
    if (helper)
        helper->Release();
    g_dragInProgress = FALSE;
    return effect;
}

BOOL DropSource::InitDragImage(IDragSourceHelper*, DataSource*)
{
    return FALSE;
}

// Returning FALSE stops DoDragDrop at once, so a derived class must override this for a drag to
// start.
BOOL DropSource::FillData(DataSource*)
{
    return FALSE;
}

// Called on release over an accepting target, the last chance to put the real content into the
// data source.
void DropSource::OnDropping(DataSource*) {}
