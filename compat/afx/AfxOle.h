#pragma once

// The OLE data source: formats cached in memory and handed out through an
// IDataObject, for the clipboard and for drag and drop. The class library's
// interface maps are not stood in for; a derived class that must answer
// IDataObject itself gives its own interface with SetDataObjectInterface,
// and reaches the framework's own implementation through
// GetFrameworkDataObject.

#include "compat/afx/AfxWin.h"

#include <objidl.h>
#include <ole2.h>

#include <vector>

class COleDataSource : public CCmdTarget {
public:
    COleDataSource();
    ~COleDataSource() override;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Releases every cached medium.
    void Empty();
    // The medium is owned by the data source from here on; a format cached
    // again replaces the earlier medium.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL global, const FORMATETC* formatEtc = nullptr);
    void CacheData(CLIPFORMAT format, STGMEDIUM* medium, const FORMATETC* formatEtc = nullptr);

    // The data object OLE is given: the replacement interface when one was
    // set, else the framework's own; with addRef, one reference is added.
    IDataObject* GetDataObject(BOOL addRef = FALSE);
    IDataObject* GetFrameworkDataObject() { return &m_xDataObject; }
    void SetDataObjectInterface(IDataObject* replacement) { m_replacement = replacement; }

    // Formats a derived class renders when OLE hands them in; the framework
    // accepts none (OLE then hears DV_E_FORMATETC).
    virtual BOOL OnSetData(const FORMATETC* formatEtc, STGMEDIUM* medium, BOOL release);

    int CachedFormatCount() const { return static_cast<int>(m_cache.size()); }

private:
    struct CacheEntry {
        FORMATETC format;
        STGMEDIUM medium;
    };
    const CacheEntry* Find(const FORMATETC* formatEtc) const;

    // The framework's IDataObject: reads the cache. Its references never
    // delete the data source, whose owner keeps it alive.
    class XDataObject : public IDataObject {
    public:
        explicit XDataObject(COleDataSource* owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE GetData(FORMATETC* formatEtc, STGMEDIUM* medium) override;
        HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* formatEtc, STGMEDIUM* medium) override;
        HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* formatEtc) override;
        HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
        HRESULT STDMETHODCALLTYPE SetData(FORMATETC* formatEtc, STGMEDIUM* medium, BOOL release) override;
        HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
        HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
        HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
        HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

    private:
        COleDataSource* m_owner;
    };

    XDataObject m_xDataObject {this};
    IDataObject* m_replacement = nullptr;
    std::vector<CacheEntry> m_cache;
    LONG m_references = 1;
};

// A copy of a storage medium the caller may release on its own: global
// memory is duplicated, streams and storages get a reference. FALSE for a
// medium that cannot be copied.
BOOL AfxCopyStgMedium(CLIPFORMAT format, STGMEDIUM* destination, const STGMEDIUM* source);

// The application's OLE message filter: the two dialogs it would show while
// an OLE call waits on a busy or unresponsive server. The framework shows
// neither; the switches are kept for the program that sets them.
class COleMessageFilter {
public:
    void EnableBusyDialog(BOOL enable = TRUE) { m_bEnableBusy = enable; }
    void EnableNotRespondingDialog(BOOL enable = TRUE) { m_bEnableNotResponding = enable; }
    BOOL IsBusyDialogEnabled() const { return m_bEnableBusy; }
    BOOL IsNotRespondingDialogEnabled() const { return m_bEnableNotResponding; }

private:
    BOOL m_bEnableBusy = TRUE;
    BOOL m_bEnableNotResponding = TRUE;
};

// The filter of the process once AfxOleInit succeeded; null before.
COleMessageFilter* AfxOleGetMessageFilter();
