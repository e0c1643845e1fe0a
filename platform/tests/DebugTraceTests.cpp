#include "platform/DebugTrace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RegistryTestKey.h"

namespace {

#ifndef DBG_PRINTEXCEPTION_WIDE_C
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif

// OutputDebugString raises a printing exception that a debugger would take;
// a vectored handler sees it first and lets it go on unhandled. Windows raises
// a wide one and then a narrow copy of the same line; Wine only the narrow one.
std::vector<std::wstring> g_wideLines;
std::vector<std::wstring> g_narrowLines;

LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        g_wideLines.emplace_back(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
    } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        g_narrowLines.emplace_back(text, text + std::strlen(text));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

const std::vector<std::wstring>& CapturedLines()
{
    return g_wideLines.empty() ? g_narrowLines : g_wideLines;
}

class DebugOutputCapture {
public:
    DebugOutputCapture() : handler_(::AddVectoredExceptionHandler(1, CaptureDebugOutput)) 
    {
        g_wideLines.clear();
        g_narrowLines.clear();
    }
    ~DebugOutputCapture() { ::RemoveVectoredExceptionHandler(handler_); }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

private:
    void* handler_;
};

TEST(DebugTraceSwitchTest, MissingKeyPostponesTheDecision)
{
    RegistryTest::ScratchKey scratch(L"TraceMissing");
    const std::wstring key = scratch.Path() + L"\\Product\\";
    Base::DebugTraceSwitch traceSwitch;

    EXPECT_FALSE(traceSwitch.IsOn(key.c_str()));
    // The key appears later with the value: the next call decides on.
    ASSERT_TRUE(RegistryTest::WriteRawString(HKEY_CURRENT_USER, key, L"debug", L""));
    EXPECT_TRUE(traceSwitch.IsOn(key.c_str()));
    // Decided once: removing the value changes nothing for this process.
    ASSERT_TRUE(RegistryTest::DeleteRawValue(HKEY_CURRENT_USER, key, L"debug"));
    EXPECT_TRUE(traceSwitch.IsOn(key.c_str()));
}

TEST(DebugTraceSwitchTest, KeyWithoutTheValueDecidesOffForGood)
{
    RegistryTest::ScratchKey scratch(L"TraceOff");
    const std::wstring key = scratch.Path() + L"\\";
    Base::DebugTraceSwitch traceSwitch;

    EXPECT_FALSE(traceSwitch.IsOn(key.c_str()));
    ASSERT_TRUE(RegistryTest::WriteRawDword(HKEY_CURRENT_USER, scratch.Path(), L"debug", 1));
    EXPECT_FALSE(traceSwitch.IsOn(key.c_str()));
}

TEST(DebugTraceSwitchTest, AnyTypeAndDataOfTheValueSwitchesOn)
{
    RegistryTest::ScratchKey scratch(L"TraceZero");
    ASSERT_TRUE(RegistryTest::WriteRawDword(HKEY_CURRENT_USER, scratch.Path(), L"debug", 0));
    Base::DebugTraceSwitch traceSwitch;
    EXPECT_TRUE(traceSwitch.IsOn(scratch.Path().c_str()));
}

// The process-wide switch is decided once, so this is the only test that uses it.
TEST(DebugTraceTest, WritesPrefixedLinesCutToTheirBuffers)
{
    RegistryTest::ScratchKey scratch(L"TraceOn");
    ASSERT_TRUE(RegistryTest::WriteRawString(HKEY_CURRENT_USER, scratch.Path(), L"debug", L"1"));
    const std::wstring key = scratch.Path() + L"\\";

    DebugOutputCapture capture;
    Base::DebugTrace(key.c_str(), L"Mediator::Initialize [%d] %s", 3, L"wide");
    const std::wstring longText(1500, L'z');
    Base::DebugTrace(key.c_str(), L"%s", longText.c_str());

    const std::vector<std::wstring>& lines = CapturedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"[mekto] Mediator::Initialize [3] wide\n");
    // The message keeps 1023 characters, then the whole line is cut to 1023.
    EXPECT_EQ(lines[1], L"[mekto] " + std::wstring(1015, L'z'));
}

} // namespace
