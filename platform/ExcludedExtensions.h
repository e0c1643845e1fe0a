#pragma once
// The "do not extract" list of both programs (the ExceptExtractExtensions
// setting): patterns such as "*.exe" that the user keeps apart with ';', ','
// '|' or blanks.

#include <string>

// True when "*." followed by the extension of the path's last component equals
// one pattern of the list, without regard to case. Patterns are compared whole,
// so "*.exe" does not exclude "x.ex"; a name without an extension is never
// excluded.
bool IsExcludedExtension(const std::wstring& list, const std::wstring& itemPath);
