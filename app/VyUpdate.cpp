/*
 * Runs an update library for one product, whose narrow name is kept from Init until Release. Init
 * loads the library and keeps it only on the answer 1; UpdateProduct and Exit then look up their
 * export at each call, so no function pointer outlives the library.
 */
#include "app/VyUpdate.h"

#include "app/ProductKeys.h"
#include "platform/DebugTrace.h"
#include "platform/ProgramPaths.h"
#include "platform/TextFunctions.h"

#include <cwchar>

VyUpdate::~VyUpdate()
{
    Exit();
}

VyUpdate::ProductCall VyUpdate::Bind(const wchar_t* name)
{
    return reinterpret_cast<ProductCall>(reinterpret_cast<void*>(library_.GetProc(name)));
}

void VyUpdate::Release()
{
    library_.Free();
    loaded_ = false;
    product_.clear();
}

int VyUpdate::Init(const wchar_t* product)
{
    if (loaded_)
        return 1;
    std::wstring folder = folder_;
    if (folder.empty()) {
        GetModulePath(folder);
        // The backslash stays: "C:\Mekto\Mekto.exe" has its last one at 8, so erasing from 9
        // leaves "C:\Mekto\".
        folder.erase(folder.find_last_of(L'\\') + 1);
    } else if (folder.back() != L'\\') {
        folder += L'\\';
    }
    if (!library_.Load((folder + L"VyUpdate.dll").c_str()))
        return 0;
    product_.clear();
    Base::ToAnsiString(product_, product ? product : L"", static_cast<int>(std::wcslen(product ? product : L"")));
    int answer = 0;
    if (ProductCall init = Bind(L"VyUpdate_Init")) {
        Base::DebugTrace(kProductKey, L"VyUpdate::InitVyUpdate");
        answer = init(product_.c_str());
    }
    if (answer == 1) {
        loaded_ = true;
        return 1;
    }
    // A missing export also ends here, with answer still 0.
    Release();
    return answer;
}

int VyUpdate::UpdateProduct()
{
    if (!loaded_)
        return 0;
    ProductCall update = Bind(L"VyUpdate_UpdateProduct");
    return update ? update(product_.c_str()) : 0;
}

int VyUpdate::Exit()
{
    if (!loaded_)
        return 1;
    if (ProductCall exit = Bind(L"VyUpdate_Exit")) {
        Base::DebugTrace(kProductKey, L"VyUpdate::ExitVyUpdate");
        exit(product_.c_str());
    }
    Release();
    return 1;
}
