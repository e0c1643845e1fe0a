/*
 * Sends formatted messages to the debugger when a registry value switches tracing on. DebugTrace
 * asks the shared switch first, so a call with tracing off formats nothing.
 */
#include "platform/DebugTrace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "platform/RegistryHelper.h"

namespace Base {
namespace {

constexpr size_t kTraceBufferChars = 1024;

DebugTraceSwitch g_traceSwitch;

} // namespace

bool DebugTraceSwitch::IsOn(const wchar_t* key)
{
    // Relaxed order is enough, because the state guards no other data.
    int state = state_.load(std::memory_order_relaxed);
    if (state != kUndecided)
        return state == 1;

    RegistryHelper registry;
    registry.SetRoot(HKEY_CURRENT_USER);
    registry.SetAccess(KEY_READ);
    if (!registry.Open(key, false))
        return false;
    state = registry.ValueExists(L"debug") ? 1 : 0;
    state_.store(state, std::memory_order_relaxed);
    return state == 1;
}

void DebugTrace(const wchar_t* key, const wchar_t* format, ...)
{
    if (!g_traceSwitch.IsOn(key) || !format)
        return;

    // _vsnwprintf and _snwprintf leave a cut result unterminated, hence the last slot.
    wchar_t message[kTraceBufferChars] = {};
    va_list arguments;
    va_start(arguments, format);
    _vsnwprintf(message, kTraceBufferChars - 1, format, arguments);
    va_end(arguments);

    wchar_t line[kTraceBufferChars] = {};
    // The prefix takes 8 characters and the newline one, which leaves 1014 of the 1023 for the
    // message; a longer one is cut.
    _snwprintf(line, kTraceBufferChars - 1, L"[mekto] %s\n", message);
    ::OutputDebugStringW(line);
}

} // namespace Base
