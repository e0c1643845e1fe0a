/*
 * Implements a reference-counted COM filter whose count starts at one for the caller of Create and
 * whose Release deletes it at zero. GetEnumFlags limits the enumeration to folders, and ShouldShow
 * then hides those that are also streams.
 */
#include "ui/controllers/FolderFilter.h"

IFolderFilter* FolderFilter::Create()
{
    return new FolderFilter();
}

HRESULT FolderFilter::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFolderFilter)) {
        *object = static_cast<IFolderFilter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FolderFilter::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
}

ULONG FolderFilter::Release()
{
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT FolderFilter::ShouldShow(IShellFolder* folder, PCIDLIST_ABSOLUTE, PCUITEMID_CHILD item)
{
    if (!folder || !item)
        return S_OK;
    // The value goes in as the attributes asked about and comes back as those the item has; an
    // item whose query fails is shown.
    SFGAOF attributes = SFGAO_STREAM;
    if (SUCCEEDED(folder->GetAttributesOf(1, &item, &attributes)) && (attributes & SFGAO_STREAM))
        return S_FALSE;
    return S_OK;
}

HRESULT FolderFilter::GetEnumFlags(IShellFolder*, PCIDLIST_ABSOLUTE, HWND*, DWORD* flags)
{
    if (flags)
        *flags = SHCONTF_FOLDERS;
    return S_OK;
}
