#pragma once
// The program's debug trace: "[mekto] ..." lines to the debugger output,
// written only when a value named "debug" exists under the product key.

#include <atomic>

namespace Base {

// The process-wide on/off decision. It is made by the first call that can
// open the key and never changes afterwards; while the key cannot be opened
// each call tries again.
class DebugTraceSwitch {
public:
    // `key` is a sub-key of HKEY_CURRENT_USER.
    bool IsOn(const wchar_t* key);

private:
    static constexpr int kUndecided = -1;
    // Two threads deciding at once reach the same value, so no lock is needed.
    std::atomic<int> state_{kUndecided};
};

// Formats the message printf-style (Microsoft conventions, at most 1023
// characters) and writes it as "[mekto] %s\n" to OutputDebugStringW when the
// switch is on. `key` is the product key, `Software\Quorbel\Mekto\`.
void DebugTrace(const wchar_t* key, const wchar_t* format, ...);

} // namespace Base
