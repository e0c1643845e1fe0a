#pragma once
// Which interface language a test program was started under. Wine takes the
// user's interface language from the locale variables of the process, so a
// ctest entry <Suite>.<Case>.KoreanInterface (mekto_add_korean_cases in
// cmake/MektoTesting.cmake) runs a case once more with LANG=ko_KR.UTF-8 and
// announces it with MEKTO_TEST_INTERFACE_LANGUAGE=ko: the program's string
// tables and dialog templates then load in Korean, which SetThreadUILanguage
// does not bring about under Wine.

#include <windows.h>

#include <string>

namespace MektoTest {

// TRUE in the run ctest announced as Korean.
inline bool KoreanInterfaceRun()
{
    wchar_t language[8] = {};
    return ::GetEnvironmentVariableW(L"MEKTO_TEST_INTERFACE_LANGUAGE", language, 8) && std::wstring(language) == L"ko";
}

// TRUE when Windows (or Wine) reports the given primary interface language.
inline bool UserInterfaceLanguageIs(WORD primary)
{
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == primary;
}

} // namespace MektoTest
