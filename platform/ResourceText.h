#pragma once

// Texts of the program's string tables, loaded by id from the current
// resource module in the current resource language.

#include <string>
#include <windows.h>

namespace Base {

// The module whose string tables are read: the program itself unless a
// language library was made current. Null restores the program itself.
void SetResourceModule(HMODULE module);
HMODULE GetResourceModule();

// The language whose string table is preferred (for example
// MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)); 0 lets Windows choose by the
// user's interface language.
void SetResourceLanguage(LANGID language);
LANGID GetResourceLanguage();

// The string with the given id; empty when no table holds it.
std::wstring LoadResourceText(UINT id);

} // namespace Base
