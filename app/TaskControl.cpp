#include "app/TaskControl.h"

#include <propsys.h>
#include <shellapi.h>

#include <string>

TaskControl::~TaskControl()
{
    if (list_)
        list_->Release();
    if (comInitialised_)
        ::CoUninitialize();
}

void TaskControl::SetProgressValue(HWND window, std::uint64_t done, std::uint64_t total)
{
    lastDone_ = done;
    if (lastState_ == TBPF_NOPROGRESS)
        lastState_ = TBPF_NORMAL;
    if (list_ && window)
        list_->SetProgressValue(window, done, total);
}

void TaskControl::SetProgressState(HWND window, TBPFLAG state)
{
    lastState_ = state;
    if (list_ && window)
        list_->SetProgressState(window, state);
}

std::unique_ptr<TaskControl> CreateTaskControl()
{
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskbarList3* list = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(&list))) ||
        FAILED(list->HrInit())) {
        if (list)
            list->Release();
        if (SUCCEEDED(initialised))
            ::CoUninitialize();
        return nullptr;
    }
    // The control's destructor undoes this initialisation when it counted.
    return std::make_unique<TaskControl>(list, SUCCEEDED(initialised));
}

void SetProgressValue(TaskControl* control, HWND window, std::uint64_t done, std::uint64_t total)
{
    if (control)
        control->SetProgressValue(window, done, total);
}

bool TaskbarButtonGroupingByWindow(const wchar_t* name, HWND window)
{
    IPropertyStore* store = nullptr;
    if (!window || FAILED(::SHGetPropertyStoreForWindow(window, IID_IPropertyStore, reinterpret_cast<void**>(&store))))
        return false;
    const std::wstring id = std::wstring(L"Quorbel.Sorvent.") + (name ? name : L"") + L".1";
    PROPVARIANT value {};
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<wchar_t*>(id.c_str());
    // PKEY_AppUserModel_ID.
    const PROPERTYKEY key {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
    const bool set = SUCCEEDED(store->SetValue(key, value));
    store->Release();
    return set;
}
