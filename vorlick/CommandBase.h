#pragma once
// The base of every context-menu command: the shell's IExplorerCommand and
// IObjectWithSite over four operations each command gives (title, icon, flags,
// state). No exception leaves a COM method.

#include <windows.h>
#include <ocidl.h>
#include <shobjidl.h>

#include "compat/wrl/ComTemplates.h"

#include <string>

// {202BCE06-8A30-41E3-BACB-C0C050031CBA}
inline constexpr CLSID CLSID_VorlickCommands = {
    0x202bce06, 0x8a30, 0x41e3, {0xba, 0xcb, 0xc0, 0xc0, 0x50, 0x03, 0x1c, 0xba}};

class ICommandBase : public Wrl::RuntimeClass<IExplorerCommand, IObjectWithSite> {
public:
    // IExplorerCommand
    STDMETHODIMP GetTitle(IShellItemArray* items, LPWSTR* name) override;
    STDMETHODIMP GetIcon(IShellItemArray* items, LPWSTR* icon) override;
    STDMETHODIMP GetToolTip(IShellItemArray* items, LPWSTR* tip) override;
    STDMETHODIMP GetCanonicalName(GUID* name) override;
    STDMETHODIMP GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override;
    STDMETHODIMP GetFlags(EXPCMDFLAGS* flags) override;
    STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override;

    // IObjectWithSite
    STDMETHODIMP SetSite(IUnknown* site) override;
    STDMETHODIMP GetSite(REFIID iid, void** site) override;

    virtual std::wstring Title(IShellItemArray* items) = 0;
    virtual const wchar_t* Icon(IShellItemArray* items);
    virtual EXPCMDFLAGS Flags();
    virtual EXPCMDSTATE State(IShellItemArray* items) = 0;

    // The owner window for a started program: what the site's IOleWindow
    // gives, or null.
    HWND GetSiteWindow();

protected:
    static const wchar_t* DefaultIcon();

private:
    Wrl::ComPtr<IUnknown> site_;
};

// The extract commands: Invoke hands the request to Kestrix when fast
// extraction is on and every item is of a kind Kestrix extracts by itself,
// else to Mekto.
class IExtractCommand : public ICommandBase {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    virtual HRESULT FastExtract(IShellItemArray* items) = 0;
    virtual HRESULT ClassicExtract(IShellItemArray* items) = 0;
};

// The compress commands.
class IMakeCommand : public ICommandBase {};

// Whether choosing an extract command goes to Kestrix: UseFastExtraction is
// on and every item is fast-extractable; any failure means no.
bool IsFastExtractChosen(IShellItemArray* items) noexcept;

// The string-table text of a command title, built once for the life of the
// library; empty for an id without text.
const wchar_t* ResourceText(UINT id);
// ECS_ENABLED when visible, else ECS_HIDDEN.
EXPCMDSTATE Shown(bool visible);

// A copy of `text` in task memory, terminated; null when out of memory.
wchar_t* CopyToTaskMemory(const std::wstring& text);
