// Mekto.exe exports these functions to the product family's other programs:
// wherever this file is linked, its definitions carry the export attribute.
#define MEKTO_TASKBAR_EXPORTS
#include "app/TaskControl.h"

#include <objbase.h>
#include <propkey.h>
#include <propsys.h>
#include <propvarutil.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

namespace {

constexpr std::size_t kIdCapacity = 260;
// Shared by the whole process without a lock: the functions belong to the
// caller's UI thread.
wchar_t g_applicationId[kIdCapacity] = {};

const PROPERTYKEY kAppUserModelId {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
const PROPERTYKEY kDestinationSeparator {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 6};
const PROPERTYKEY kTitle {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};

// Looks an export up by name and answers null when the library or the export is missing, which
// leaves the fallback to each caller. A library already in the process is used without taking
// another reference; one loaded here is never freed, so the returned pointer stays valid.
template <typename Function>
Function BindShell(const wchar_t* library, const char* name)
{
    HMODULE module = ::GetModuleHandleW(library);
    if (!module)
        module = ::LoadLibraryW(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// A full path keeps LoadLibraryW from searching other folders for the name. GetSystemDirectoryW
// answers 0 on failure and the needed size when the buffer is too small; in both cases the bare
// name is used.
std::wstring SystemLibrary(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return (length && length < MAX_PATH) ? std::wstring(folder) + L"\\" + name : std::wstring(name);
}

using InitFromString = HRESULT(WINAPI*)(const wchar_t*, PROPVARIANT*);
using InitFromBoolean = HRESULT(WINAPI*)(BOOL, PROPVARIANT*);

// The helpers of propsys.dll that make text and flag values; inline in the
// SDK, exported by Windows.
bool MakeTextValue(const wchar_t* text, PROPVARIANT& value)
{
    static const auto function =
        BindShell<InitFromString>(SystemLibrary(L"propsys.dll").c_str(), "InitPropVariantFromString");
    if (function)
        return SUCCEEDED(function(text, &value));
    // Older propsys libraries lack the export; the value is the same.
    const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    // PropVariantClear frees a VT_LPWSTR with the COM task allocator, so the text has to come from
    // that allocator.
    value.pwszVal = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
    if (!value.pwszVal)
        return false;
    memcpy(value.pwszVal, text, bytes);
    // The type is set only after the copy: when the allocation fails the value stays empty and
    // clearing it frees nothing.
    value.vt = VT_LPWSTR;
    return true;
}

bool MakeFlagValue(bool flag, PROPVARIANT& value)
{
    static const auto function =
        BindShell<InitFromBoolean>(SystemLibrary(L"propsys.dll").c_str(), "InitPropVariantFromBoolean");
    if (function)
        return SUCCEEDED(function(flag ? TRUE : FALSE, &value));
    value.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the flag is translated rather than cast.
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

// The shared guard of the five SetProgress functions that choose a state: a null control or a dead
// window is refused before the control records anything.
bool SetProgressStateOf(TaskControl* control, HWND window, TBPFLAG state)
{
    if (!control || !::IsWindow(window))
        return false;
    return control->SetProgressState(window, state);
}

// A shell link that `fill` sets up, with the one property it makes,
// committed and added to the user tasks.
template <class Fill>
bool AddTaskLink(TaskInfo* info, const PROPERTYKEY& key, Fill&& fill)
{
    if (!info || !info->tasks)
        return false;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return false;
    bool added = false;
    IPropertyStore* store = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)))) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        // The order matters: the property must be set and committed before the link joins the
        // collection. The first step that fails skips the rest, so a half-made link is never
        // added, while the clean-up below still runs.
        if (fill(link, value) && SUCCEEDED(store->SetValue(key, value)) && SUCCEEDED(store->Commit()))
            added = SUCCEEDED(info->tasks->AddObject(link));
        ::PropVariantClear(&value);
        store->Release();
    }
    // The collection holds its own reference to an added link, so this one is given up on success
    // and failure alike.
    link->Release();
    return added;
}

} // namespace

// The interface must be released while COM is still running, so CoUninitialize comes last. Because
// that call is per thread, the object should be destroyed on the thread that created it.
TaskControl::~TaskControl()
{
    if (list_)
        list_->Release();
    if (comStarted_)
        ::CoUninitialize();
}

// The count is recorded before the taskbar is asked, so GetLastDone reports it even when the call
// fails. A value makes the bar visible, so a recorded "no progress" becomes normal; a recorded
// error, paused or marquee state is left as it was.
bool TaskControl::SetProgressValue(HWND window, std::uint64_t done, std::uint64_t total)
{
    lastDone_ = done;
    if (lastState_ == TBPF_NOPROGRESS)
        lastState_ = TBPF_NORMAL;
    return list_ && window && SUCCEEDED(list_->SetProgressValue(window, done, total));
}

// Records the requested state, whether or not the taskbar accepts it.
bool TaskControl::SetProgressState(HWND window, TBPFLAG state)
{
    lastState_ = state;
    return list_ && window && SUCCEEDED(list_->SetProgressState(window, state));
}

// The name "Viewer" gives "Quorbel.Sorvent.Viewer.1", and null counts as an empty name. The fixed
// parts take 18 of the 259 characters, so a name longer than 241 loses its end and some or all of
// the ".1".
const wchar_t* GetApplicationID(const wchar_t* name)
{
    // snwprintf cuts a longer identifier and, unlike swprintf, keeps what fits.
    _snwprintf(g_applicationId, kIdCapacity - 1, L"Quorbel.Sorvent.%ls.1", name ? name : L"");
    // _snwprintf writes no terminator when the text fills all 259 places; this line supplies it.
    g_applicationId[kIdCapacity - 1] = L'\0';
    return g_applicationId;
}

bool TaskbarButtonGroupingByProcess(const wchar_t* name)
{
    using SetAppId = HRESULT(WINAPI*)(const wchar_t*);
    const wchar_t* id = GetApplicationID(name);
    const auto function = BindShell<SetAppId>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    if (!function)
        return true;
    return SUCCEEDED(function(id));
}

// Gives a single window its own identifier through the window's property store. Unlike the
// process-wide version, it answers false when the shell function is missing.
bool TaskbarButtonGroupingByWindow(const wchar_t* name, HWND window)
{
    using GetStore = HRESULT(WINAPI*)(HWND, REFIID, void**);
    const wchar_t* id = GetApplicationID(name);
    PROPVARIANT value;
    ::PropVariantInit(&value);
    if (!MakeTextValue(id, value))
        return false;
    bool done = false;
    IPropertyStore* store = nullptr;
    const auto getStore = BindShell<GetStore>(L"shell32.dll", "SHGetPropertyStoreForWindow");
    if (getStore && window && SUCCEEDED(getStore(window, IID_IPropertyStore, reinterpret_cast<void**>(&store)))) {
        done = SUCCEEDED(store->SetValue(kAppUserModelId, value)) && SUCCEEDED(store->Commit());
        store->Release();
    }
    ::PropVariantClear(&value);
    return done;
}

// The answer is true on every path, so it does not tell whether the document was recorded. Without
// an identifier the plain path is passed; with one, the shell needs an item object made from the
// path.
bool AddToRecentDestination(const wchar_t*& path, const wchar_t* applicationId)
{
    using AddRecent = void(WINAPI*)(UINT, const void*);
    using CreateItem = HRESULT(WINAPI*)(const wchar_t*, IBindCtx*, REFIID, void**);
    const auto addRecent = BindShell<AddRecent>(L"shell32.dll", "SHAddToRecentDocs");
    if (!addRecent)
        return true;
    if (!applicationId) {
        addRecent(SHARD_PATHW, path);
        return true;
    }
    // CoInitialize also succeeds when COM already runs in the same mode, and each success needs
    // its own CoUninitialize. When it fails because the thread uses another mode, nothing may be
    // undone.
    const HRESULT com = ::CoInitialize(nullptr);
    const auto createItem = BindShell<CreateItem>(L"shell32.dll", "SHCreateItemFromParsingName");
    IShellItem* item = nullptr;
    if (createItem && SUCCEEDED(createItem(path, nullptr, IID_IShellItem, reinterpret_cast<void**>(&item)))) {
        // The record only borrows the item, which is therefore released after the call.
        SHARDAPPIDINFO record {item, applicationId};
        addRecent(SHARD_APPIDINFO, &record);
        item->Release();
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return true;
}

// Does not start COM itself, so the calling thread must have done so. The answer is true whether
// or not the list was cleared.
bool ClearRecentDestination()
{
    IApplicationDestinations* destinations = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ApplicationDestinations, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IApplicationDestinations, reinterpret_cast<void**>(&destinations)))) {
        destinations->RemoveAllDestinations();
        destinations->Release();
    }
    return true;
}

// Each step runs only if those before it succeeded. The identifier has to be set before BeginList,
// which opens the list for the Append functions; CommitToTask then publishes it. The caller ends
// with ReleaseTaskInfo in any case.
bool CreateTaskInfo(TaskInfo*& info, const wchar_t* applicationId)
{
    info = nullptr;
    const bool comStarted = SUCCEEDED(::CoInitialize(nullptr));
    TaskInfo* made = new TaskInfo;
    // Stored at once, so that ReleaseTaskInfo can undo the COM start from any later failure.
    made->comStarted = comStarted;
    UINT slots = 0;
    IObjectArray* removed = nullptr;
    bool ok = SUCCEEDED(::CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_ICustomDestinationList, reinterpret_cast<void**>(&made->list)));
    ok = ok && (!applicationId || SUCCEEDED(made->list->SetAppID(applicationId)));
    ok = ok && SUCCEEDED(made->list->BeginList(&slots, IID_IObjectArray, reinterpret_cast<void**>(&removed)));
    // BeginList hands over the entries the user removed; they are not consulted here, but the
    // reference must still be released.
    if (removed)
        removed->Release();
    ok = ok && SUCCEEDED(::CoCreateInstance(CLSID_EnumerableObjectCollection, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IObjectCollection, reinterpret_cast<void**>(&made->tasks)));
    if (!ok) {
        ReleaseTaskInfo(made);
        return false;
    }
    info = made;
    return true;
}

bool AppendToRecentDestinationCategory(TaskInfo* info)
{
    return info && info->list && SUCCEEDED(info->list->AppendKnownCategory(KDC_FREQUENT));
}

bool AppendToFrequentDestinationCategory(TaskInfo* info)
{
    return info && info->list && SUCCEEDED(info->list->AppendKnownCategory(KDC_RECENT));
}

// The title travels as the link's property, while the rest is set on the link itself. The icon
// comes from the program file, and a null title, argument or description becomes empty text.
bool AppendToTask(TaskInfo* info, const wchar_t* title, const wchar_t* programPath, const wchar_t* arguments,
                  const wchar_t* description, int iconIndex)
{
    return AddTaskLink(info, kTitle, [&](IShellLinkW* link, PROPVARIANT& value) {
        return SUCCEEDED(link->SetPath(programPath)) && SUCCEEDED(link->SetArguments(arguments ? arguments : L"")) &&
            SUCCEEDED(link->SetIconLocation(programPath, iconIndex)) &&
            SUCCEEDED(link->SetDescription(description ? description : L"")) &&
            MakeTextValue(title ? title : L"", value);
    });
}

// The link stays blank: the flag property alone makes it a separator.
bool AppendToTaskSeperator(TaskInfo* info)
{
    return AddTaskLink(info, kDestinationSeparator,
                       [](IShellLinkW*, PROPVARIANT& value) { return MakeFlagValue(true, value); });
}

// Nothing shows in the jump list before CommitList, and a failure to add the tasks leaves the list
// uncommitted. The TaskInfo stays with the caller, who still has to release it.
bool CommitToTask(TaskInfo* info)
{
    if (!info || !info->list || !info->tasks)
        return false;
    IObjectArray* tasks = nullptr;
    if (FAILED(info->tasks->QueryInterface(IID_IObjectArray, reinterpret_cast<void**>(&tasks))))
        return false;
    const bool added = SUCCEEDED(info->list->AddUserTasks(tasks));
    tasks->Release();
    return added && SUCCEEDED(info->list->CommitList());
}

// Accepts null and a partly built TaskInfo, which is how CreateTaskInfo cleans up after a failure.
bool ReleaseTaskInfo(TaskInfo* info)
{
    if (!info)
        return true;
    if (info->tasks)
        info->tasks->Release();
    if (info->list)
        info->list->Release();
    // Copied out before the delete, because COM may end only after both interfaces are released.
    const bool comStarted = info->comStarted;
    delete info;
    if (comStarted)
        ::CoUninitialize();
    return true;
}

bool CreateTaskControl(TaskControl*& control)
{
    control = nullptr;
    const bool comStarted = SUCCEEDED(::CoInitialize(nullptr));
    ITaskbarList3* list = nullptr;
    // HrInit must succeed before other methods of the list are used. If the creation itself fails,
    // the list is still null and HrInit is skipped.
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(&list))) ||
        FAILED(list->HrInit())) {
        if (list)
            list->Release();
        if (comStarted)
            ::CoUninitialize();
        return false;
    }
    // The control takes over both the list reference and the duty to end COM.
    control = new TaskControl(list, comStarted);
    return true;
}

// A null icon removes the current overlay.
bool SetOverlayIcon(TaskControl*& control, HWND window, HICON icon, const wchar_t* description)
{
    if (!control || !::IsWindow(window))
        return false;
    return SUCCEEDED(control->GetList()->SetOverlayIcon(window, icon, description));
}

// A window that is gone is refused here, so the control's recorded count does not change.
bool SetProgressValue(TaskControl*& control, HWND window, std::uint64_t done, std::uint64_t total)
{
    if (!control || !::IsWindow(window))
        return false;
    return control->SetProgressValue(window, done, total);
}

bool SetProgressNothing(TaskControl*& control, HWND window)
{
    return SetProgressStateOf(control, window, TBPF_NOPROGRESS);
}

bool SetProgressGreenMarquee(TaskControl*& control, HWND window)
{
    return SetProgressStateOf(control, window, TBPF_INDETERMINATE);
}

bool SetProgressGreen(TaskControl*& control, HWND window)
{
    return SetProgressStateOf(control, window, TBPF_NORMAL);
}

bool SetProgressRed(TaskControl*& control, HWND window)
{
    return SetProgressStateOf(control, window, TBPF_ERROR);
}

bool SetProgressYellow(TaskControl*& control, HWND window)
{
    return SetProgressStateOf(control, window, TBPF_PAUSED);
}

// Null is accepted. The pointer is passed by value, so the caller's copy is not cleared and must
// not be used again.
bool ReleaseTaskControl(TaskControl* control)
{
    delete control;
    return true;
}
