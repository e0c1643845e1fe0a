// The main of every test program: GoogleTest's, after putting back what runs
// that were killed half-way left changed in the prefix's registry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/tests/RestoredValue.h"

namespace {

// The put-back's own test starts its program with MEKTO_TEST_HOLD_VALUE
// ("<key below HKEY_CURRENT_USER>|<value name>|<text>") to get a holder it
// then kills: the value is changed, the event named by MEKTO_TEST_HOLD_READY
// set, and the program waits to be killed.
int HoldValueUntilKilled(const std::wstring& request)
{
    const std::size_t first = request.find(L'|');
    const std::size_t last = request.rfind(L'|');
    const wchar_t* ready = _wgetenv(L"MEKTO_TEST_HOLD_READY");
    if (first == std::wstring::npos || first == last || !ready)
        return 2;
    const std::wstring key = request.substr(0, first);
    const std::wstring name = request.substr(first + 1, last - first - 1);
    const MektoTest::RestoredValue held(key.c_str(), name.c_str());
    held.SetString(request.substr(last + 1));
    Base::UniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready));
    if (!event || !::SetEvent(event.get()))
        return 3;
    ::Sleep(INFINITE);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const wchar_t* hold = _wgetenv(L"MEKTO_TEST_HOLD_VALUE"))
        return HoldValueUntilKilled(hold);
    MektoTest::PutBackValuesOfEndedRuns();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
