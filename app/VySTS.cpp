/*
 * Sends usage tags through a library bound at run time. Load accepts the library only with all
 * three exports and an initialise answer of 1; the recording calls build a narrow tag and pass it
 * to Send, which does nothing until then. Unload also cleans up after a failed Load.
 */
#include "app/VySTS.h"

#include "platform/TextFunctions.h"

#include <cstdio>
#include <cwchar>

namespace {

template <typename T>
T Bind(Base::DynamicLibraryIntf& library, const wchar_t* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(library.GetProc(name)));
}

} // namespace

VySTS::~VySTS()
{
    Unload();
}

void VySTS::Unload()
{
    if (loaded_ && finalize_)
        finalize_();
    loaded_ = false;
    initialize_ = nullptr;
    finalize_ = nullptr;
    executeAction_ = nullptr;
    library_.Free();
}

int VySTS::Load(const wchar_t* path)
{
    Unload();
    if (!library_.Load(path))
        return kLibraryMissing;
    initialize_ = Bind<InitializeFunction>(library_, L"VySTS_Initialize");
    finalize_ = Bind<FinalizeFunction>(library_, L"VySTS_Finalize");
    executeAction_ = Bind<ActionFunction>(library_, L"VySTS_ExecuteAction");
    // loaded_ is still false here, so Unload frees the library without calling finalize_.
    if (!initialize_ || !finalize_ || !executeAction_) {
        Unload();
        return kLibraryMissing;
    }
    const int answer = initialize_("Mekto");
    if (answer != 1) {
        // Not initialised: nothing to finalise.
        finalize_ = nullptr;
        Unload();
        return answer;
    }
    loaded_ = true;
    return answer;
}

int VySTS::Send(const std::string& tag)
{
    if (!loaded_)
        return 0;
    return executeAction_(tag.c_str());
}

int VySTS::RecordEvent(int number, const char* code)
{
    char tag[256] = {};
    // Number 7 with code "Ab" gives "QvtAb_007", and 1234 keeps its four digits. snprintf cuts a
    // longer tag to 255 characters and its terminator.
    std::snprintf(tag, sizeof tag, "Qvt%s_%03d", code ? code : "", number);
    return Send(tag);
}

int VySTS::RecordEventText(const char* text, const char* code)
{
    char tag[256] = {};
    std::snprintf(tag, sizeof tag, "Qvt%s_%s", code ? code : "", text ? text : "");
    return Send(tag);
}

int VySTS::ExecuteAction(const wchar_t* text)
{
    if (!loaded_ || !text)
        return 0;
    std::string narrow;
    Base::ToAnsiString(narrow, text, static_cast<int>(std::wcslen(text)));
    return Send(narrow);
}
