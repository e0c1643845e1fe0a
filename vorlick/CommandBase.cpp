/*
 * Carries the COM side shared by the menu commands, so that a command supplies plain C++ answers.
 * The interface methods check their out pointers, call the virtual Title, Icon, Flags and State,
 * and turn exceptions from text and state building into result codes or a hidden command. The site
 * stored by SetSite is what GetSiteWindow later asks for an owner window. IExtractCommand::Invoke
 * chooses between the two extraction paths.
 */
#include "vorlick/CommandBase.h"

#include "vorlick/Module.h"
#include "vorlick/RegInfo.h"
#include "vorlick/Selection.h"
#include "vorlick/StringIds.h"

#include <oleidl.h>

#include <cstring>

const wchar_t* ResourceText(UINT id)
{
    // One text per id for the life of the library, built on first use.
    switch (id) {
// The braces give each case its own static, so one id's text cannot stand in for another's. The
// returned pointer stays valid because the static owns the text.
#define VORLICK_TEXT(ID)                                                                                               \
    case ID: {                                                                                                         \
        static const auto text = Module::MakeResourceString(ID);                                                       \
        return text->Text();                                                                                           \
    }
        VORLICK_TEXT(IDS_VORLICK_ROOT)
        VORLICK_TEXT(IDS_PROGRAM_NOT_STARTED)
        VORLICK_TEXT(IDS_EXTRACT_MEKTO)
        VORLICK_TEXT(IDS_EXTRACT_HERE)
        VORLICK_TEXT(IDS_EXTRACT_SAFE_FOLDER)
        VORLICK_TEXT(IDS_EXTRACT_TO_NAME)
        VORLICK_TEXT(IDS_EXTRACT_EACH)
        VORLICK_TEXT(IDS_ADD_MEKTO)
        VORLICK_TEXT(IDS_COMPRESS_ADMIN)
        VORLICK_TEXT(IDS_COMPRESS_TO_NAME)
        VORLICK_TEXT(IDS_COMPRESS_EACH_FOLDER)
        VORLICK_TEXT(IDS_COMPRESS_EACH_FILE)
        VORLICK_TEXT(IDS_SMART_EXTRACT)
        VORLICK_TEXT(IDS_EMAIL)
        VORLICK_TEXT(IDS_COMPRESS_AND_EMAIL)
        VORLICK_TEXT(IDS_CONVERT_EXE)
        VORLICK_TEXT(IDS_MOUNT_IMAGE)
#undef VORLICK_TEXT
    default:
        // A new title id must join the list above, or its command gets an empty title.
        return L"";
    }
}

EXPCMDSTATE Shown(bool visible)
{
    return visible ? ECS_ENABLED : ECS_HIDDEN;
}

// The shell frees returned strings with CoTaskMemFree, so they must come from the matching
// allocator.
wchar_t* CopyToTaskMemory(const std::wstring& text)
{
    // The terminator is counted too: "zip" takes (3 + 1) * 2 = 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
    if (copy)
        std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

STDMETHODIMP ICommandBase::GetTitle(IShellItemArray* items, LPWSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // An empty title still succeeds, as a string holding just its terminator; a null pointer means
    // the allocation failed.
    try {
        *name = CopyToTaskMemory(Title(items));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ICommandBase::GetIcon(IShellItemArray* items, LPWSTR* icon)
{
    if (!icon)
        return E_POINTER;
    *icon = nullptr;
    try {
        // A command may return null for no icon; the shell then gets an empty string.
        const wchar_t* text = Icon(items);
        *icon = CopyToTaskMemory(text ? text : L"");
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return *icon ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ICommandBase::GetToolTip(IShellItemArray*, LPWSTR* tip)
{
    if (tip)
        *tip = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ICommandBase::GetCanonicalName(GUID* name)
{
    if (!name)
        return E_POINTER;
    *name = GUID_NULL;
    return S_OK;
}

STDMETHODIMP ICommandBase::GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state)
{
    if (!state)
        return E_POINTER;
    // Every state needs the registry and the file system.
    if (!okToBeSlow) {
        *state = ECS_HIDDEN;
        return S_OK;
    }
    // A command whose state cannot be worked out is hidden rather than reported as an error.
    try {
        *state = State(items);
    } catch (...) {
        *state = ECS_HIDDEN;
    }
    return S_OK;
}

STDMETHODIMP ICommandBase::GetFlags(EXPCMDFLAGS* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = Flags();
    return S_OK;
}

STDMETHODIMP ICommandBase::EnumSubCommands(IEnumExplorerCommand** commands)
{
    if (commands)
        *commands = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ICommandBase::SetSite(IUnknown* site)
{
    // The smart pointer takes its own reference and drops the previous one; a null site therefore
    // clears the old one.
    site_ = site;
    return S_OK;
}

STDMETHODIMP ICommandBase::GetSite(REFIID iid, void** site)
{
    if (!site)
        return E_POINTER;
    *site = nullptr;
    if (!site_)
        return E_FAIL;
    // QueryInterface adds the reference that the caller must release.
    return site_->QueryInterface(iid, site);
}

const wchar_t* ICommandBase::Icon(IShellItemArray*)
{
    return DefaultIcon();
}

EXPCMDFLAGS ICommandBase::Flags()
{
    return ECF_DEFAULT;
}

const wchar_t* ICommandBase::DefaultIcon()
{
    static const auto icon = Module::MakeIconString(Module::GetExtractionProgramModule(), 1028);
    return icon->Text();
}

HWND ICommandBase::GetSiteWindow()
{
    // A null result at any step is acceptable to callers, which pass it on as the owner of the
    // started program.
    if (!site_)
        return nullptr;
    Wrl::ComPtr<IOleWindow> window;
    if (FAILED(site_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(window.ReleaseAndGetAddressOf()))))
        return nullptr;
    HWND handle = nullptr;
    if (FAILED(window->GetWindow(&handle)))
        return nullptr;
    return handle;
}

bool IsFastExtractChosen(IShellItemArray* items) noexcept
{
    try {
        // The option is read first, so the items are not examined while fast extraction is off.
        return Vorlick::GetConfigDword(L"UseFastExtraction") != 0 && Vorlick::AreAllFastExtractable(items);
    } catch (...) {
        return false;
    }
}

STDMETHODIMP IExtractCommand::Invoke(IShellItemArray* items, IBindCtx*)
{
    try {
        // The chosen path's result reaches the shell unchanged; an exception, by contrast, is
        // reported as S_OK.
        return IsFastExtractChosen(items) ? FastExtract(items) : ClassicExtract(items);
    } catch (...) {
        return S_OK;
    }
}
