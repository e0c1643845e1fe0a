#pragma once
// Messages from string-table templates with numbered placeholders such as
// "{1s}" (a text) and "{2d}" (a number in decimal). The k-th placeholder in
// the template reads the k-th argument with its own kind; the placeholder
// numbered n then shows what the n-th placeholder read. Translations of a
// message may therefore reorder placeholders of one kind freely.

#include <cstdarg>
#include <string>
#include <vector>

// Arguments: one per placeholder that has a kind, in template order: a
// zero-terminated wide text for "s"/"S", a signed 32-bit int for any other
// letter. A placeholder numbered 0, without digits or above the number of
// "}" gives the empty text.
std::wstring FormatMessageArgs(const wchar_t* messageTemplate, ...);

// The two passes: one entry per "}" in order of appearance, then the result.
std::vector<std::wstring> CollectMessageArgs(const wchar_t* messageTemplate, va_list arguments);
std::wstring SubstituteMessageArgs(const wchar_t* messageTemplate, const std::vector<std::wstring>& entries);
