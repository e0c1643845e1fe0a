#pragma once
// The filter of the folder browser: folders only, and no stream items, so
// that compressed folders such as ZIP files are not offered as targets.

#include <shlobj.h>
#include <shobjidl.h>

class FolderFilter : public IFolderFilter {
public:
    // A new filter with one reference.
    static IFolderFilter* Create();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder* folder, PCIDLIST_ABSOLUTE parent, PCUITEMID_CHILD item) override;
    HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder* folder, PCIDLIST_ABSOLUTE parent, HWND* window,
                                           DWORD* flags) override;

private:
    FolderFilter() = default;
    virtual ~FolderFilter() = default;
    LONG references_ = 1;
};
