/*
 * Wraps a banner library loaded at run time and keeps a list of the windows that have an area in
 * it. Load binds the exports, initialises the library and then sets the loaded flag, which the
 * area calls test before they use a bound pointer. CreateArea and DeleteArea change the list only
 * when the library answers 1. Unload works through that list, finalises, and leaves it to Release
 * to drop the library and its pointers.
 */
#include "app/VyBanner.h"

#include "platform/ServiceSettings.h"

#include <algorithm>

namespace {

template <typename T>
void Bind(Base::DynamicLibraryIntf& library, T& target, const wchar_t* name)
{
    // T is deduced from the member passed in, so its declared signature must match the export;
    // nothing checks that here.
    target = reinterpret_cast<T>(reinterpret_cast<void*>(library.GetProc(name)));
}

// Services.ini names the cookie domains Cookie1 ... Cookie6.
constexpr int kCookieCount = 6;

} // namespace

VyBanner::~VyBanner()
{
    Unload();
}

void VyBanner::Release()
{
    library_.Free();
    loaded_ = false;
    areas_.clear();
    initialize_ = finalize_ = applyCookies_ = nullptr;
    createArea_ = nullptr;
    deleteArea_ = nullptr;
    setCookie_ = nullptr;
    addCookie_ = nullptr;
    setScale_ = nullptr;
}

int VyBanner::Load(const wchar_t* path)
{
    Unload();
    if (!library_.Load(path))
        return 1;
    Bind(library_, initialize_, L"VyBanner_Initialize");
    Bind(library_, finalize_, L"VyBanner_Finalize");
    Bind(library_, createArea_, L"VyBanner_CreateAreaEx");
    Bind(library_, deleteArea_, L"VyBanner_DeleteArea");
    Bind(library_, setCookie_, L"VyBanner_SetCookie");
    Bind(library_, addCookie_, L"VyBanner_AddCookie");
    Bind(library_, applyCookies_, L"VyBanner_ApplyCookies");
    Bind(library_, setScale_, L"VyBanner_SetScale");
    // Only these four exports are required; without addCookie_, applyCookies_ or setScale_ the
    // library still loads.
    if (!initialize_ || !finalize_ || !createArea_ || !deleteArea_) {
        Release();
        return 1;
    }
    if (initialize_() == 0) {
        finalize_();
        Release();
        return 1;
    }
    loaded_ = true;
    if (addCookie_ && applyCookies_) {
        for (int number = 1; number <= kCookieCount; ++number) {
            const std::wstring name = L"Cookie" + std::to_wstring(number);
            const std::wstring domain = GetServiceSetting(L"Banner", name.c_str());
            // Gaps are allowed: with only Cookie1 and Cookie3 set, two domains are added before
            // the single apply.
            if (!domain.empty())
                addCookie_(domain.c_str());
        }
        applyCookies_();
    }
    return 1;
}

int VyBanner::CreateArea(HWND key, int width, int height, const wchar_t* link1, const wchar_t* link2,
                         const wchar_t* link3, const wchar_t* picture, const wchar_t* adEvent)
{
    if (!loaded_ || std::find(areas_.begin(), areas_.end(), key) != areas_.end())
        return 0;
    const int answer = createArea_(key, width, height, link1, link2, link3, picture, adEvent);
    if (answer == 1)
        areas_.push_back(key);
    return answer;
}

int VyBanner::DeleteArea(HWND key)
{
    const auto found = std::find(areas_.begin(), areas_.end(), key);
    if (!loaded_ || found == areas_.end())
        return 0;
    const int answer = deleteArea_(key);
    // After any other answer the key stays listed, so Unload tries it again.
    if (answer == 1)
        areas_.erase(found);
    return answer;
}

int VyBanner::SetScale(HWND key, float scale)
{
    if (!loaded_ || !setScale_)
        return 0;
    return setScale_(key, scale);
}

void VyBanner::Unload()
{
    if (!loaded_)
        return;
    while (!areas_.empty()) {
        const HWND newest = areas_.back();
        deleteArea_(newest);
        // A refused deletion must not keep the loop going.
        areas_.pop_back();
    }
    // Finalising comes after the areas are gone and before Release, which frees the code finalize_
    // points to.
    finalize_();
    Release();
}
