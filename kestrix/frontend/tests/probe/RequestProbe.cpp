// A stand-in for the elevated Kestrix instance: parses its own command line
// as Kestrix does and writes what it read to the file named by
// MEKTO_PROBE_OUT, as UTF-8 lines: "ok" or "fail <error>", then "file=<path>"
// for each file and "<name>=<value>" for each option.

#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/KestrixSettings.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[2048] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 2048);
    return length && length < 2048 ? std::wstring(buffer, length) : std::wstring();
}

} // namespace

int wmain()
{
    const std::wstring productKey = Environment(L"MEKTO_TEST_PRODUCT_KEY");
    if (!productKey.empty())
        SetProductKeyPath(productKey);
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    CommandLineOptions request;
    const BOOL parsed = request.Parse(argc, argv);
    const DWORD error = ::GetLastError();
    std::string text = parsed ? "ok\n" : "fail " + std::to_string(error) + "\n";
    for (const std::wstring& file : request.GetFiles())
        text += "file=" + Utf8(file) + "\n";
    for (const auto& option : request.GetOptions())
        text += Utf8(option.first) + "=" + Utf8(option.second) + "\n";
    const HANDLE out = ::CreateFileW(Environment(L"MEKTO_PROBE_OUT").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(out);
    }
    return parsed ? 0 : 1;
}
