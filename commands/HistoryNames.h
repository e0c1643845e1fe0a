#pragma once

// Unicode normalisation of the names the history database stores in both
// forms, so that a name written on Windows (form C) and one that came from a
// macOS archive (form D) find each other.

#include <string>

enum class NameForm { C = 1, D = 2 };

// Sets `out` to `name` in the form asked for. A name already in that form, or
// a system without the normalisation library, gives the name unchanged; the
// answer is false only when the library refused the text.
bool NormalizeName(const std::wstring& name, NameForm form, std::wstring& out);
