#pragma once
// Unicode normalisation form C through the system library Normaliz.dll, which
// is loaded once during static initialisation. Its absence is not an error:
// every text then counts as normalised and nothing is changed.

#include <string>

namespace Base {

// True when the text is in NFC, or when the library or its entry point is missing.
bool IsNfc(const wchar_t* text);

// Replaces `out` with the NFC form of `text` and returns the size the library
// reported for it. `out` is left unchanged when the library is missing or
// the conversion fails.
int NormalizeNfc(const wchar_t* text, std::wstring& out);

} // namespace Base
