/*
 * Keeps clipboard and drag-and-drop data as a list of format and medium pairs and serves it
 * through a nested IDataObject. CacheData takes media over; GetData looks an entry up with Find
 * and gives the caller its own copy, so the cache stays intact however often it is read.
 * References are counted in the owner but never destroy it, so the owner must outlive any use of
 * the interface.
 */
#include "compat/afx/AfxOle.h"

#include <shlobj.h>

#include <cstring>

COleDataSource::COleDataSource() = default;

COleDataSource::~COleDataSource()
{
    Empty();
}

void COleDataSource::Empty()
{
    for (CacheEntry& entry : m_cache) {
        ::ReleaseStgMedium(&entry.medium);
        if (entry.format.ptd)
            ::CoTaskMemFree(entry.format.ptd);
    }
    m_cache.clear();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL global, const FORMATETC* formatEtc)
{
    STGMEDIUM medium {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = global;
    CacheData(format, &medium, formatEtc);
}

void COleDataSource::CacheData(CLIPFORMAT format, STGMEDIUM* medium, const FORMATETC* formatEtc)
{
    // Without a description the defaults are the content aspect and all of the data (-1). The next
    // lines force the format and storage type to match the real medium and drop the target device
    // pointer, which the caller owns.
    FORMATETC key = formatEtc ? *formatEtc : FORMATETC {format, nullptr, DVASPECT_CONTENT, -1, medium->tymed};
    key.cfFormat = format;
    key.ptd = nullptr;
    key.tymed = medium->tymed;
    for (CacheEntry& entry : m_cache) {
        // Storage type is not compared, so caching a format as a stream replaces the same format
        // and aspect held as global memory.
        if (entry.format.cfFormat == format && entry.format.dwAspect == key.dwAspect) {
            ::ReleaseStgMedium(&entry.medium);
            entry.format = key;
            // A shallow copy: the handle or interface now belongs to the cache, and the caller
            // must not release it.
            entry.medium = *medium;
            return;
        }
    }
    m_cache.push_back({key, *medium});
}

IDataObject* COleDataSource::GetDataObject(BOOL addRef)
{
    IDataObject* object = m_replacement ? m_replacement : &m_xDataObject;
    if (addRef)
        object->AddRef();
    return object;
}

BOOL COleDataSource::OnSetData(const FORMATETC*, STGMEDIUM*, BOOL)
{
    return FALSE;
}

const COleDataSource::CacheEntry* COleDataSource::Find(const FORMATETC* formatEtc) const
{
    for (const CacheEntry& entry : m_cache) {
        // The requested tymed is a set of bits, so one shared bit is enough: asking for
        // TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4) finds an entry stored as either.
        if (entry.format.cfFormat == formatEtc->cfFormat && entry.format.dwAspect == formatEtc->dwAspect
            && (entry.format.tymed & formatEtc->tymed))
            return &entry;
    }
    return nullptr;
}

BOOL AfxCopyStgMedium(CLIPFORMAT, STGMEDIUM* destination, const STGMEDIUM* source)
{
    *destination = {};
    switch (source->tymed) {
    case TYMED_HGLOBAL: {
        const SIZE_T size = ::GlobalSize(source->hGlobal);
        // An empty block still gets one byte, because a movable allocation of 0 bytes yields a
        // discarded block that cannot be locked.
        HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
        if (!copy)
            return FALSE;
        const void* from = ::GlobalLock(source->hGlobal);
        void* to = ::GlobalLock(copy);
        if (from && to && size)
            std::memcpy(to, from, size);
        ::GlobalUnlock(copy);
        ::GlobalUnlock(source->hGlobal);
        destination->tymed = TYMED_HGLOBAL;
        destination->hGlobal = copy;
        return TRUE;
    }
    case TYMED_ISTREAM:
        *destination = *source;
        // With no pUnkForRelease, ReleaseStgMedium releases the stream itself, which pairs with
        // the AddRef below. Both media share one stream object and so one seek position.
        destination->pUnkForRelease = nullptr;
        destination->pstm->AddRef();
        return TRUE;
    case TYMED_ISTORAGE:
        *destination = *source;
        destination->pUnkForRelease = nullptr;
        destination->pstg->AddRef();
        return TRUE;
    default:
        return FALSE;
    }
}

HRESULT COleDataSource::XDataObject::QueryInterface(REFIID iid, void** object)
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

ULONG COleDataSource::XDataObject::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_owner->m_references));
}

ULONG COleDataSource::XDataObject::Release()
{
    const LONG left = ::InterlockedDecrement(&m_owner->m_references);
    // Only the reported count stops at 0; reaching it frees nothing.
    return static_cast<ULONG>(left > 0 ? left : 0);
}

HRESULT COleDataSource::XDataObject::GetData(FORMATETC* formatEtc, STGMEDIUM* medium)
{
    if (!formatEtc || !medium)
        return E_INVALIDARG;
    const CacheEntry* entry = m_owner->Find(formatEtc);
    if (!entry)
        return DV_E_FORMATETC;
    // A cached medium of a kind the copy does not support, such as a GDI bitmap, ends in
    // DV_E_TYMED.
    return AfxCopyStgMedium(formatEtc->cfFormat, medium, &entry->medium) ? S_OK : DV_E_TYMED;
}

HRESULT COleDataSource::XDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT COleDataSource::XDataObject::QueryGetData(FORMATETC* formatEtc)
{
    if (!formatEtc)
        return E_INVALIDARG;
    return m_owner->Find(formatEtc) ? S_OK : DV_E_FORMATETC;
}

HRESULT COleDataSource::XDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out)
{
    if (!out)
        return E_INVALIDARG;
    if (in)
        *out = *in;
    out->ptd = nullptr;
    // Tells the caller that this description yields the same data as the one passed in.
    return DATA_S_SAMEFORMATETC;
}

HRESULT COleDataSource::XDataObject::SetData(FORMATETC* formatEtc, STGMEDIUM* medium, BOOL release)
{
    if (!formatEtc || !medium)
        return E_INVALIDARG;
    // A refused medium stays with the caller.
    return m_owner->OnSetData(formatEtc, medium, release) ? S_OK : DV_E_FORMATETC;
}

HRESULT COleDataSource::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator)
{
    if (!enumerator)
        return E_INVALIDARG;
    *enumerator = nullptr;
    // Only formats that can be read are listed, in the order they were first cached.
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const CacheEntry& entry : m_owner->m_cache)
        formats.push_back(entry.format);
    return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), enumerator);
}

HRESULT COleDataSource::XDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT COleDataSource::XDataObject::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT COleDataSource::XDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}
